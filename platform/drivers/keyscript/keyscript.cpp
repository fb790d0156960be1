#include "platform/drivers/keyscript/keyscript.h"
#include "platform/drivers/shared/keys.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <utility>

namespace drivers::keyscript {
namespace {

namespace fs = std::filesystem;

// Script text as it appears in a message: control bytes written as \xNN so
// the message stays on one readable line.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      constexpr std::string_view kHex = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

// A word as it appears in a message: escaped, in double quotes.
std::string Quoted(std::string_view word) {
  return '"' + Escaped(word) + '"';
}

std::string QuotesOnlyForSnap(std::string_view word) {
  return "double quotes are only for snap file names, got " + Quoted(word);
}

struct Word {
  std::string_view text;
  bool quoted = false;
};

// Reports faults of one script line.
class LineContext {
 public:
  LineContext(const fs::path& script, std::size_t line) : script_(script), line_(line) {}

  [[noreturn]] void Fail(const std::string& what) const {
    throw KeyScriptError(script_.string() + ":" + std::to_string(line_) + ": " + what);
  }

  std::size_t Line() const { return line_; }

 private:
  const fs::path& script_;
  std::size_t line_;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Splits a line into words: blanks and tabs separate them, '#' starts a
// comment, and "..." makes one word that may hold blanks and '#'. The words
// replace what `words` held; one vector serves every line.
void SplitWords(std::string_view line, const LineContext& context, std::vector<Word>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos)
        context.Fail("double quote not closed: " + Escaped(line.substr(i)));
      const std::size_t after = close + 1;
      if (after < line.size() && !IsBlank(line[after]) && line[after] != '#')
        context.Fail("expected a blank after the closing double quote: " +
                     Escaped(line.substr(i, line.find_first_of(" \t#", after) - i)));
      words.push_back({line.substr(i + 1, close - i - 1), true});
      i = after;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i]) && line[i] != '#') {
      if (line[i] == '"')
        context.Fail("double quote inside a word: " +
                     Escaped(line.substr(start, line.find_first_of(" \t#", i) - start)) +
                     " (quotes go around a whole file name)");
      ++i;
    }
    words.push_back({line.substr(start, i - start), false});
  }
}

// A whole-word decimal number in 64 bits, or nothing for junk, a sign
// other than '-', or a value beyond 64 bits.
std::optional<std::int64_t> ParseInteger(std::string_view word) {
  std::int64_t value = 0;
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, value);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

// Words of digits, with an optional leading '-', are scan codes.
bool IsNumber(std::string_view word) {
  if (!word.empty() && word.front() == '-') word.remove_prefix(1);
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::uint8_t ParseKey(std::string_view word, const LineContext& context) {
  if (IsNumber(word)) {
    const std::optional<std::int64_t> code = ParseInteger(word);
    const bool belowOne = code ? *code < 1 : word.front() == '-';
    if (belowOne) context.Fail("scan code " + std::string(word) + " is below 1");
    if (!code || *code > 255) context.Fail("scan code " + std::string(word) + " is above 255");
    return static_cast<std::uint8_t>(*code);
  }
  const std::optional<std::uint8_t> code = KeyCodeFromName(word);
  if (!code) context.Fail("unknown key " + Quoted(word));
  return *code;
}

void RefuseQuotes(std::span<const Word> words, const LineContext& context) {
  for (const Word& word : words)
    if (word.quoted) context.Fail(QuotesOnlyForSnap(word.text));
}

HoldStep ParseHold(std::span<const Word> args, const LineContext& context) {
  RefuseQuotes(args, context);
  constexpr std::int64_t kMaxPolls = std::numeric_limits<std::int32_t>::max();
  const std::string wanted = "hold needs a count from 1 to " + std::to_string(kMaxPolls);
  if (args.empty()) context.Fail(wanted + ", got nothing");
  const std::optional<std::int64_t> polls = ParseInteger(args.front().text);
  if (!polls || *polls < 1 || *polls > kMaxPolls)
    context.Fail(wanted + ", got " + Quoted(args.front().text));

  HoldStep hold;
  hold.polls = static_cast<std::int32_t>(*polls);
  hold.line = context.Line();
  for (const Word& key : args.subspan(1)) hold.keys.set(ParseKey(key.text, context));
  return hold;
}

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// Checks snap names against the file system as the parser meets them. A
// script often names one folder, or one file, over and over; a check that
// repeats the last one found good is skipped, so such a script costs no
// system call per line.
class SnapChecker {
 public:
  explicit SnapChecker(const fs::path& scriptPath) : scriptFolder_(scriptPath.parent_path()) {}

  // The snap's file name as written.
  std::string_view Check(std::span<const Word> args, const LineContext& context) {
    if (args.empty()) context.Fail("snap needs one file name, got nothing");
    if (args.size() > 1)
      context.Fail("snap needs one file name, got " + std::to_string(args.size()) +
                   " words (write a name with blanks in double quotes)");
    const std::string_view name = args.front().text;
    if (name.empty()) context.Fail("snap needs one file name, got an empty one");
    // The system cuts a name at a NUL, and other control bytes make names
    // nobody can type or see.
    const auto control = std::find_if(name.begin(), name.end(), IsControl);
    if (control != name.end())
      context.Fail("snap file name " + Quoted(name) +
                   (*control == '\0'
                        ? std::string(" contains a NUL byte")
                        : " contains the control byte " + Escaped(std::string_view(&*control, 1))));
    if (name == lastName_) return name;

    const fs::path file = scriptFolder_ / fs::path(name);
    if (file.filename().empty())
      context.Fail("snap file " + Quoted(name) + " names a folder, not a file");
    std::error_code error;
    if (fs::is_directory(file, error))
      context.Fail("snap file " + Quoted(file.string()) + " is a folder");
    CheckFolder(file.parent_path(), context);
    lastName_ = name;
    return name;
  }

 private:
  void CheckFolder(const fs::path& folder, const LineContext& context) {
    if (folder.empty() || folder.native() == lastFolder_) return;  // empty: the current folder
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    switch (status.type()) {
      case fs::file_type::directory:
        lastFolder_ = folder.native();
        return;
      case fs::file_type::not_found:
        context.Fail("snap folder " + Quoted(folder.string()) + " does not exist");
      case fs::file_type::none:
        context.Fail("snap folder " + Quoted(folder.string()) +
                     " cannot be checked: " + error.message());
      default:
        context.Fail("snap folder " + Quoted(folder.string()) + " is not a folder");
    }
  }

  fs::path scriptFolder_;
  std::string lastName_;
  std::string lastFolder_;
};

// Lines that are not blank or a comment: each is a step, or the script
// fails to parse.
std::size_t CountDirectiveLines(std::string_view text) {
  std::size_t count = 0;
  bool counted = false;  // the current line is counted
  for (const char c : text) {
    if (c == '\n')
      counted = false;
    else if (!counted && !IsBlank(c) && c != '\r') {
      counted = true;
      if (c != '#') ++count;
    }
  }
  return count;
}

// A key script is a short text: a file longer than this is not one, and a device such as
// /dev/zero would otherwise be read until memory runs out.
constexpr std::size_t kMaxScriptBytes = 16 * 1024 * 1024;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string SystemReason() {
  return std::error_code(errno, std::generic_category()).message();
}

[[noreturn]] void Fail(const fs::path& script, const std::string& why) {
  throw KeyScriptError(script.string() + ": cannot read key script: " + why);
}

}  // namespace

std::optional<std::uint8_t> KeyCodeFromName(std::string_view name) {
  const std::uint8_t code = keys::ScanCodeOfName(name);
  if (code == 0) return std::nullopt;
  return code;
}

KeyScript ParseKeyScript(std::string_view text, const std::filesystem::path& scriptPath) {
  // Lines and offsets are stored in 32 bits.
  if (text.size() > kMaxScriptBytes) Fail(scriptPath, "larger than 16 MiB");
  try {
    KeyScript script;
    script.source_ = scriptPath;
    script.steps_.reserve(CountDirectiveLines(text));
    SnapChecker snaps(scriptPath);
    std::vector<Word> words;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
      const std::size_t newline = text.find('\n');
      std::string_view line = text.substr(0, newline);
      text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
      ++lineNumber;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

      const LineContext context(scriptPath, lineNumber);
      SplitWords(line, context, words);
      if (words.empty()) continue;
      const Word& directive = words.front();
      const std::span<const Word> args = std::span(words).subspan(1);
      const auto storedLine = static_cast<std::uint32_t>(lineNumber);
      if (directive.quoted) {
        context.Fail(QuotesOnlyForSnap(directive.text));
      } else if (keys::SameIgnoringCase(directive.text, "hold")) {
        const HoldStep hold = ParseHold(args, context);
        script.steps_.push_back(
            {storedLine, hold.polls, static_cast<std::uint32_t>(script.keys_.size())});
        script.keys_.push_back(static_cast<std::uint8_t>(hold.keys.count()));
        for (std::size_t code = 1; code < hold.keys.size(); ++code)
          if (hold.keys.test(code)) script.keys_.push_back(static_cast<std::uint8_t>(code));
      } else if (keys::SameIgnoringCase(directive.text, "snap")) {
        const std::string_view name = snaps.Check(args, context);
        script.steps_.push_back({storedLine, 0, static_cast<std::uint32_t>(script.names_.size())});
        script.names_.append(name);
        script.names_.push_back('\0');
        script.hasSnaps_ = true;
      } else {
        context.Fail("unknown word " + Quoted(directive.text) + " (a line is hold or snap)");
      }
    }
    return script;
  } catch (const std::bad_alloc&) {
    // What the parse held is freed by now, so the message can be made.
    Fail(scriptPath, "out of memory");
  }
}

KeyScript LoadKeyScript(const std::filesystem::path& scriptPath) {
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(scriptPath.c_str(), "rb"));
  if (!file)
    throw KeyScriptError(scriptPath.string() + ": cannot open key script: " + SystemReason());
  std::string text;
  try {
    // A file's size, where it has one, sizes the text at once instead of by doubling.
    struct stat info {};
    if (::fstat(::fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode))
      text.reserve(std::min(static_cast<std::size_t>(info.st_size), kMaxScriptBytes + 1));
    std::array<char, 4096> buffer;
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
      text.append(buffer.data(), got);
      if (text.size() > kMaxScriptBytes) Fail(scriptPath, "larger than 16 MiB");
    }
  } catch (const std::bad_alloc&) {
    std::string().swap(text);  // frees the part read, for the message
    Fail(scriptPath, "out of memory");
  }
  if (std::ferror(file.get())) Fail(scriptPath, SystemReason());
  return ParseKeyScript(text, scriptPath);
}

}  // namespace drivers::keyscript
