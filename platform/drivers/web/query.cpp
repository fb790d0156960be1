#include "platform/drivers/web/query.h"

#include <emscripten.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/environment/environment.h"

// How often the page's query string gives a parameter, and its first value (the count and
// size in bytes without a NUL, the value written only when it fits).
EM_JS(int, OrvaneQueryCount, (const char* name),
      { return orvanePage.query.getAll(UTF8ToString(name)).length; });
EM_JS(int, OrvaneQueryValue, (const char* name, char* out, int size), {
  const value = orvanePage.query.get(UTF8ToString(name));
  const bytes = lengthBytesUTF8(value);
  if (bytes < size) stringToUTF8(value, out, size);
  return bytes;
});
// The first parameter whose name is not one of `known` (names between blanks), or "".
EM_JS(int, OrvaneUnknownQueryName, (const char* known, char* out, int size), {
  const names = UTF8ToString(known).split(' ');
  for (const name of orvanePage.query.keys()) {
    if (names.includes(name)) continue;
    const bytes = lengthBytesUTF8(name);
    if (bytes < size) stringToUTF8(name, out, size);
    return bytes;
  }
  return 0;
});

namespace drivers::web {
namespace {

// Asks the page for a string, growing the buffer until it fits.
template <class Ask>
std::string Read(Ask ask) {
  std::string text(64, '\0');
  int bytes = ask(text.data(), static_cast<int>(text.size()));
  if (static_cast<std::size_t>(bytes) >= text.size()) {
    text.resize(static_cast<std::size_t>(bytes) + 1);
    bytes = ask(text.data(), static_cast<int>(text.size()));
  }
  text.resize(static_cast<std::size_t>(bytes));
  return text;
}

std::optional<std::string> Parameter(const char* name) {
  const int count = OrvaneQueryCount(name);
  if (count == 0) return std::nullopt;
  if (count > 1)
    throw environment::BadEnvironment(std::string("page parameter ") + name + " is given " +
                                      std::to_string(count) + " times; give it once");
  return Read([&](char* out, int size) { return OrvaneQueryValue(name, out, size); });
}

// The parameters, read and checked once, at the first look-up.
struct Query {
  std::optional<std::string> keys;
  std::optional<std::string> trace;
  std::optional<std::string> failpoints;
};

Query ReadQuery() {
  const std::string unknown = Read([](char* out, int size) {
    return OrvaneUnknownQueryName("keys trace failpoints", out, size);
  });
  if (!unknown.empty())
    throw environment::BadEnvironment("page parameter \"" + unknown +
                                      "\" is unknown; use keys, trace or failpoints");
  Query query{Parameter("keys"), Parameter("trace"), Parameter("failpoints")};
  // The page has no files to write a trace into: it goes to the console, or nowhere.
  if (query.trace && *query.trace != "0" && *query.trace != "1")
    throw environment::BadEnvironment("ORVANE_TRACE: page parameter trace=\"" + *query.trace +
                                      "\" is not 0 or 1 (1: the trace goes to the console)");
  query.trace = query.trace == "1" ? std::optional<std::string>("-") : std::nullopt;
  return query;
}

const char* Value(const std::optional<std::string>& value) {
  return value ? value->c_str() : nullptr;
}

}  // namespace

const char* QueryValue(const char* name) {
  static const Query query = ReadQuery();
  const std::string_view wanted = name;
  if (wanted == "ORVANE_VIDEO") return "web";
  if (wanted == "ORVANE_KEYS") return Value(query.keys);
  if (wanted == "ORVANE_TRACE") return Value(query.trace);
  if (wanted == "ORVANE_FAILPOINTS") return Value(query.failpoints);
  return nullptr;  // the page decides how the display is placed
}

}  // namespace drivers::web
