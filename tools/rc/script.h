// The resource compiler's script and table: parsing a resource script, with every file it names
// read through a reader the caller gives, checking each bitmap, and writing the C++ source of the
// table that is linked into a program.
//
// Script lines: NAME TYPE LANGUAGE FILE, where TYPE is BITMAP (2) or a number, LANGUAGE a number
// and FILE a path relative to the script; '#' starts a comment.
//
// Called by: the orvane_rc tool (files from disk) and the parser's fuzz target (made-up files).
// Guarantees: any fault throws a Fault whose message is one line, "SCRIPT:LINE: what" for a
// fault of a line or of the file it names. A file a line names holds 1 to kMaxFileBytes bytes;
// nothing more is ever read from it. WriteTable replaces its output whole or leaves it as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rc {

struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The most a file named by the script may hold: far beyond a frame bitmap (under 5 KiB), small
// enough that the table's source (up to four characters a byte) stays quick to compile.
inline constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;
// The most a script may hold.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{1} << 20;

struct Entry {
  std::string name;
  unsigned type;
  unsigned language;
  std::vector<std::uint8_t> packed;  // a bitmap without its file header; other types as they are
};

// Reads one file the script names. `where` ("SCRIPT:LINE: ") begins the message of any Fault.
using FileReader =
    std::function<std::vector<std::uint8_t>(const std::filesystem::path&, const std::string&)>;

// Reads a file from disk, at most kMaxFileBytes + 1 bytes (ParseScript refuses a file that
// large); a file that cannot be opened or read, or a folder, is a Fault.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path, const std::string& where);

// Parses a script's text. `script` names it in messages and is the folder FILEs are relative to.
// A file that is empty or larger than kMaxFileBytes is a Fault of the line that names it.
std::vector<Entry> ParseScript(std::string_view text, const std::filesystem::path& script,
                               const FileReader& read);

// Reads the script from disk (a Fault beyond kMaxScriptBytes) and parses it, reading the files
// it names with ReadFile.
std::vector<Entry> ReadScript(const std::filesystem::path& script);

// Writes the table's C++ source to a new file beside `output` and renames it to `output` once it
// is whole. A Fault when it cannot be written, or when `output` exists and is not a regular file
// (a folder, a device); then `output` is as it was and the new file is gone. Only that new file
// is ever removed.
void WriteTable(const std::vector<Entry>& entries, const std::filesystem::path& output);

}  // namespace rc
