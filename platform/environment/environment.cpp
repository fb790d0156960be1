/*
 * Reads each ORVANE_* variable through a lookup function into one Environment record, refusing any
 * unusable value with a BadEnvironment whose message starts with the variable's name. Failpoint
 * text is split on semicolons, and each part is resolved against the trace operation table. Values
 * quoted in messages pass through Quote, so a message stays one line. Once every value is read,
 * the key script, trace and record paths are compared pairwise, so that writing one never empties
 * another.
 */
#include "platform/environment/environment.h"

#include <sys/stat.h>

#include <charconv>
#include <filesystem>

namespace environment {
namespace {

// Wraps text in double quotes, putting a backslash before quotes and backslashes and turning
// control bytes below 32 into '?', so that a value holding a newline cannot split the message;
// e.g. a"b becomes "a\"b".
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<unsigned char>(c) < 32 ? '?' : c;
  }
  return out + "\"";
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The operation named "Interface.Operation", or Op::Count for none.
trace::Op OperationNamed(std::string_view name) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(trace::Op::Count); ++i) {
    const trace::OpName& n = trace::NameOf(static_cast<trace::Op>(i));
    // The length check makes the prefix and suffix tests exact: for interface "Ab" and operation
    // "Cd", only "Ab.Cd" (length 5) matches, not "Ab.xCd" or "Ab.Cd.Cd".
    if (name.size() == n.interface.size() + 1 + n.operation.size() &&
        name.starts_with(n.interface) && name[n.interface.size()] == '.' &&
        name.ends_with(n.operation)) {
      return static_cast<trace::Op>(i);
    }
  }
  return trace::Op::Count;
}

// Whether two paths name one file (a file opened for writing would empty the other): one that
// exists, or one that does not exist yet by the same way to it.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // When both paths exist, device and inode decide, so a link and a differently spelled path to
  // one file still match.
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  // Otherwise, with one or both missing, the paths are compared as absolute names with their
  // existing parts resolved; any filesystem error counts as not the same file.
  std::error_code error;
  const auto where = [&error](const std::string& path) {
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  };
  const std::filesystem::path left = where(a);
  const std::filesystem::path right = where(b);
  return !error && left == right;
}

}  // namespace

std::vector<trace::Failpoint> ParseFailpoints(std::string_view text) {
  std::vector<trace::Failpoint> result;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view part = Trimmed(text.substr(0, end));
    // A part with no ';' is the last one: the rest becomes empty and the loop ends after it, so
    // "A.B@1;" and "A.B@1" give the same single point.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (part.empty()) continue;

    const std::size_t at = part.find('@');
    if (at == std::string_view::npos) {
      throw BadEnvironment("ORVANE_FAILPOINTS: " + Quote(part) +
                           " needs a call number: Interface.Operation@N or @N+");
    }
    const std::string_view name = part.substr(0, at);
    std::string_view number = part.substr(at + 1);
    trace::Failpoint point{OperationNamed(name), 0, false};
    if (point.op == trace::Op::Count) {
      throw BadEnvironment("ORVANE_FAILPOINTS: unknown operation " + Quote(name));
    }
    if (!trace::NameOf(point.op).failable) {
      throw BadEnvironment("ORVANE_FAILPOINTS: " + Quote(name) + " cannot fail");
    }
    // A trailing '+' sets andLater and is cut off; e.g. in "A.B@3+" the number becomes "3" with
    // andLater set, and "A.B@+" leaves an empty number.
    if (!number.empty() && number.back() == '+') {
      point.andLater = true;
      number.remove_suffix(1);
    }
    const char* last = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(number.data(), last, point.call);
    // An empty number, trailing text such as "2x", a value too large for call, and 0 are all
    // refused, since call numbers start at 1.
    if (number.empty() || ec != std::errc{} || ptr != last || point.call == 0) {
      throw BadEnvironment("ORVANE_FAILPOINTS: " + Quote(part) +
                           " needs a call number from 1 up after '@', got " + Quote(number));
    }
    result.push_back(point);
  }
  return result;
}

Environment Read(Lookup lookup) {
  Environment e;
  if (const char* value = lookup("ORVANE_VIDEO")) e.video = value;
  if (const char* value = lookup("ORVANE_KEYS")) {
    // The script is only named here, not opened; an empty value names no file.
    if (*value == '\0') throw BadEnvironment("ORVANE_KEYS: empty; give a key script's path");
    e.keys = value;
  }
  if (const char* value = lookup("ORVANE_TRACE")) {
    if (*value == '\0') throw BadEnvironment("ORVANE_TRACE: empty; give a file path or -");
    e.trace = value;
  }
  if (const char* value = lookup("ORVANE_RECORD")) {
    if (*value == '\0') throw BadEnvironment("ORVANE_RECORD: empty; give a file path");
    e.record = value;
  }
  if (const char* value = lookup("ORVANE_FAILPOINTS")) e.failpoints = ParseFailpoints(value);
  if (const char* value = lookup("ORVANE_WINDOWED")) {
    const std::string_view text = value;
    if (text != "0" && text != "1") {
      throw BadEnvironment("ORVANE_WINDOWED: " + Quote(text) + " is not 0 or 1");
    }
    e.windowed = text == "1";
  }
  if (const char* value = lookup("ORVANE_SCALE")) {
    const std::string_view text = value;
    if (text != "fit" && text != "integer") {
      throw BadEnvironment("ORVANE_SCALE: " + Quote(text) + " is not fit or integer");
    }
    e.scale = text == "integer" ? Scale::Integer : Scale::Fit;
  }
  // A trace of "-" goes to standard error, not a file, so it is left out of the path comparisons.
  if (e.keys && e.trace && *e.trace != "-" && SameFile(*e.keys, *e.trace)) {
    throw BadEnvironment("ORVANE_TRACE: " + Quote(*e.trace) +
                         " is the key script ORVANE_KEYS names; writing the trace would empty it");
  }
  // Unlike the trace, the record path gets no "-" exception: it is compared whatever it holds.
  if (e.record && e.keys && SameFile(*e.record, *e.keys)) {
    throw BadEnvironment("ORVANE_RECORD: " + Quote(*e.record) +
                         " is the key script ORVANE_KEYS names; recording would empty it");
  }
  if (e.record && e.trace && *e.trace != "-" && SameFile(*e.record, *e.trace)) {
    throw BadEnvironment("ORVANE_RECORD: " + Quote(*e.record) +
                         " is the trace file ORVANE_TRACE names; both cannot be written there");
  }
  return e;
}

}  // namespace environment
