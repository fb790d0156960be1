#include "tools/rc/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/resources/resources.h"

namespace rc {
namespace {

unsigned Number(const std::string& word, const char* what, const std::string& where) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc{} || end != word.data() + word.size() || value > 65535) {
    throw Fault(where + what + " must be a number from 0 to 65535, not \"" + word + "\"");
  }
  return value;
}

// A bitmap file: the 14-byte file header, then the packed bitmap.
std::vector<std::uint8_t> PackedBitmap(const std::vector<std::uint8_t>& file,
                                       const std::string& where) {
  if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') {
    throw Fault(where + "not a bitmap file (no \"BM\" header)");
  }
  const std::uint32_t size =
      file[2] | file[3] << 8 | file[4] << 16 | static_cast<std::uint32_t>(file[5]) << 24;
  if (size != file.size()) {
    throw Fault(where + "the file header gives " + std::to_string(size) + " bytes, the file has " +
                std::to_string(file.size()));
  }
  std::vector<std::uint8_t> packed(file.begin() + 14, file.end());
  resources::Bitmap bitmap;
  const std::string why = resources::DecodeBitmap(packed, bitmap);
  if (!why.empty()) throw Fault(where + "bad bitmap: " + why);
  return packed;
}

// A stream opened on a folder reads as empty: a folder is refused before it is opened.
void RefuseFolder(const std::filesystem::path& path, const std::string& prefix) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw Fault(prefix + std::strerror(EISDIR));
  }
}

// At most `limit` bytes of a stream (a device such as /dev/zero never ends).
std::string ReadAtMost(std::istream& in, std::size_t limit) {
  std::string bytes;
  char block[65536];
  while (bytes.size() < limit && in) {
    in.read(block, static_cast<std::streamsize>(std::min(sizeof block, limit - bytes.size())));
    bytes.append(block, static_cast<std::size_t>(in.gcount()));
  }
  return bytes;
}

std::string MiB(std::size_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

// A new file of our own in `folder`, named after `name`, readable as any file we create is.
struct NewFile {
  std::filesystem::path path;
  bool keep = false;

  NewFile(const std::filesystem::path& folder, const std::string& name, const std::string& prefix) {
    std::string pattern = (folder / ("." + name + ".XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw Fault(prefix + std::strerror(errno));
    path = pattern;
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);  // mkstemp's 0600 would hide a generated source from others
    close(fd);
  }
  ~NewFile() {
    std::error_code ignored;
    if (!keep) std::filesystem::remove(path, ignored);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
};

}  // namespace

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path, const std::string& where) {
  const std::string prefix = where + "cannot read \"" + path.string() + "\": ";
  RefuseFolder(path, prefix);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Fault(prefix + std::strerror(errno));
  const std::string bytes = ReadAtMost(in, kMaxFileBytes + 1);
  if (in.bad()) throw Fault(prefix + std::strerror(errno));
  return {bytes.begin(), bytes.end()};
}

std::vector<Entry> ParseScript(std::string_view text, const std::filesystem::path& script,
                               const FileReader& read) {
  std::istringstream in{std::string(text)};
  std::vector<Entry> entries;
  std::set<std::pair<unsigned, std::string>> seen;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = script.string() + ":" + std::to_string(number) + ": ";
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.empty()) continue;
    if (w.size() != 4) throw Fault(where + "expected NAME TYPE LANGUAGE FILE");
    for (char c : w[0]) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
        throw Fault(where + "a name has letters, digits and '_' only: \"" + w[0] + "\"");
      }
    }
    Entry entry{w[0],
                w[1] == "BITMAP" ? resources::RT_BITMAP : Number(w[1], "TYPE", where),
                Number(w[2], "LANGUAGE", where),
                {}};
    std::string upper;
    for (char c : entry.name)
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!seen.insert({entry.type, upper}).second) {
      throw Fault(where + "\"" + entry.name + "\" is named twice");
    }
    const auto file = read(script.parent_path() / w[3], where);
    if (file.empty()) throw Fault(where + w[3] + ": the file is empty");
    if (file.size() > kMaxFileBytes) {
      throw Fault(where + w[3] + ": the file is larger than " + MiB(kMaxFileBytes) +
                  ", the most a resource may hold");
    }
    entry.packed =
        entry.type == resources::RT_BITMAP ? PackedBitmap(file, where + w[3] + ": ") : file;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<Entry> ReadScript(const std::filesystem::path& script) {
  const std::string prefix = script.string() + ": cannot read the script: ";
  RefuseFolder(script, prefix);
  std::ifstream in(script);
  if (!in) throw Fault(prefix + std::strerror(errno));
  const std::string text = ReadAtMost(in, kMaxScriptBytes + 1);
  if (in.bad()) throw Fault(prefix + std::strerror(errno));
  if (text.size() > kMaxScriptBytes) {
    throw Fault(script.string() + ": the script is larger than " + MiB(kMaxScriptBytes));
  }
  return ParseScript(text, script, ReadFile);
}

void WriteTable(const std::vector<Entry>& entries, const std::filesystem::path& output) {
  const std::string prefix = output.string() + ": cannot write the table: ";
  // A symbolic link keeps pointing where it did: the file it names is replaced.
  std::error_code error;
  std::filesystem::path target = output;
  if (std::filesystem::is_symlink(output, error)) {
    target = std::filesystem::canonical(output, error);
    if (error) throw Fault(prefix + error.message());
  }
  const auto status = std::filesystem::status(target, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    throw Fault(prefix + "it exists and is not a regular file");
  }
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  NewFile table(folder, target.filename().string(), prefix);

  errno = 0;
  std::ofstream out(table.path, std::ios::binary | std::ios::trunc);
  out << "// Generated by orvane_rc from the resource script. Do not edit.\n"
         "#include \"platform/resources/resources.h\"\n\nnamespace {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out << "const std::uint8_t kData" << i << "[] = {";
    for (std::size_t b = 0; b < entries[i].packed.size(); ++b) {
      out << (b % 24 == 0 ? "\n" : "") << static_cast<unsigned>(entries[i].packed[b]) << ',';
    }
    out << "};\n";
  }
  out << "const resources::Resource kEntries[] = {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out << "    {" << entries[i].type << ", \"" << entries[i].name << "\", " << entries[i].language
        << ", kData" << i << "},\n";
  }
  if (entries.empty()) out << "    {0, \"\", 0, {}},\n";
  out << "};\n}  // namespace\n\nnamespace resources {\nconst std::span<const Resource> kTable{"
      << "kEntries, " << entries.size() << "};\n}  // namespace resources\n";
  out.close();
  if (!out) throw Fault(prefix + std::strerror(errno != 0 ? errno : EIO));
  if (std::rename(table.path.c_str(), target.c_str()) != 0) {
    throw Fault(prefix + std::strerror(errno));
  }
  table.keep = true;
}

}  // namespace rc
