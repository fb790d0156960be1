// The platform environment: every ORVANE_* value read into one record, or refused with one line
// that names the variable.
#include "platform/environment/environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

// The values a case's lookup answers with; a name not in it is unset.
std::map<std::string, std::string> values;

// Answers from values instead of the process environment and returns nullptr for a name not in it;
// the pointer it returns stays valid until values is next replaced.
const char* Lookup(const char* name) {
  const auto found = values.find(name);
  return found == values.end() ? nullptr : found->second.c_str();
}

// Replaces the whole map, so a variable set by an earlier case cannot carry over into this read.
environment::Environment ReadWith(std::map<std::string, std::string> set) {
  values = std::move(set);
  return environment::Read(&Lookup);
}

TEST(Environment, NothingSetGivesTheDefaults) {
  // With nothing set, video falls back to "sdl", the three file paths stay unset, and the
  // failpoint list is empty.
  const environment::Environment e = ReadWith({});
  EXPECT_EQ(e.video, "sdl");
  EXPECT_FALSE(e.keys);
  EXPECT_FALSE(e.trace);
  EXPECT_FALSE(e.record);
  EXPECT_TRUE(e.failpoints.empty());
  EXPECT_FALSE(e.windowed);
  EXPECT_EQ(e.scale, environment::Scale::Fit);
}

TEST(Environment, GoodValuesAreKept) {
  const environment::Environment e = ReadWith({{"ORVANE_VIDEO", "headless"},
                                               {"ORVANE_KEYS", "keys.txt"},
                                               {"ORVANE_TRACE", "-"},
                                               {"ORVANE_RECORD", "record.txt"},
                                               {"ORVANE_FAILPOINTS", "DirectDrawSurface7.Flip@3+"},
                                               {"ORVANE_WINDOWED", "1"},
                                               {"ORVANE_SCALE", "integer"}});
  EXPECT_EQ(e.video, "headless");
  EXPECT_EQ(e.keys.value_or(""), "keys.txt");
  EXPECT_EQ(e.trace.value_or(""), "-");
  EXPECT_EQ(e.record.value_or(""), "record.txt");
  ASSERT_EQ(e.failpoints.size(), 1u);
  EXPECT_EQ(e.failpoints[0].op, trace::Op::SurfaceFlip);
  EXPECT_TRUE(e.windowed);
  EXPECT_EQ(e.scale, environment::Scale::Integer);
  // "0" reads as false, and a lower-case "fit" is accepted.
  EXPECT_FALSE(ReadWith({{"ORVANE_WINDOWED", "0"}, {"ORVANE_SCALE", "fit"}}).windowed);
}

TEST(Environment, BadValuesAreRefusedNamingTheVariable) {
  const struct {
    const char* variable;
    const char* value;
    const char* says;
  } cases[] = {
      {"ORVANE_WINDOWED", "yes", "\"yes\" is not 0 or 1"},
      {"ORVANE_WINDOWED", "", "\"\" is not 0 or 1"},
      {"ORVANE_WINDOWED", "2", "is not 0 or 1"},
      {"ORVANE_SCALE", "stretch", "\"stretch\" is not fit or integer"},
      {"ORVANE_SCALE", "FIT", "is not fit or integer"},
      {"ORVANE_SCALE", "", "is not fit or integer"},
      {"ORVANE_KEYS", "", "empty"},
      {"ORVANE_TRACE", "", "empty"},
      {"ORVANE_RECORD", "", "empty"},
      {"ORVANE_FAILPOINTS", "Nothing.Here@1", "unknown operation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=\"" + c.value + "\"");
    try {
      ReadWith({{c.variable, c.value}});
      ADD_FAILURE() << "accepted";
    } catch (const environment::BadEnvironment& e) {
      const std::string message = e.what();
      // rfind with position 0 tests only the start, so the message must begin with the variable's
      // name followed by ": ".
      EXPECT_EQ(message.rfind(std::string(c.variable) + ": ", 0), 0u) << message;
      // The reason may appear anywhere after that prefix.
      EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
  }
}

// A trace opened for writing would empty the script before it is read.
TEST(Environment, TraceAndKeysNamingOneFileAreRefused) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orvane-environment-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path script = folder / "keys.txt";
  // The script is written before the check, so it exists on disk when it is compared with the
  // trace path.
  std::ofstream(script) << "hold 1 ESC\n";
  // The link's target is the script, so the third case can only be caught by resolving links.
  std::filesystem::create_symlink(script, folder / "link.txt");
  const struct {
    const char* name;
    std::string trace;
  } cases[] = {{"the same path", script.string()},
               {"another path to it", (folder / "." / "keys.txt").string()},
               {"a link to it", (folder / "link.txt").string()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadWith({{"ORVANE_KEYS", script.string()}, {"ORVANE_TRACE", c.trace}});
      ADD_FAILURE() << "accepted";
    } catch (const environment::BadEnvironment& e) {
      // The refusal names ORVANE_TRACE, not ORVANE_KEYS.
      EXPECT_EQ(std::string(e.what()).rfind("ORVANE_TRACE: ", 0), 0u) << e.what();
    }
  }
  // A trace of "-" names no file, so it sits alongside any key script.
  EXPECT_NO_THROW(ReadWith({{"ORVANE_KEYS", script.string()}, {"ORVANE_TRACE", "-"}}));
  // A different file in the same folder is accepted.
  EXPECT_NO_THROW(ReadWith(
      {{"ORVANE_KEYS", script.string()}, {"ORVANE_TRACE", (folder / "trace.txt").string()}}));
  std::filesystem::remove_all(folder);
}

// A recording opened for writing would empty the script, or write over the trace (or it over the
// recording), also when neither file exists yet.
TEST(Environment, ARecordingNamingTheScriptOrTheTraceIsRefused) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orvane-record-env-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path script = folder / "keys.txt";
  std::ofstream(script) << "hold 1 ESC\n";
  // fresh is never created, so these checks can only compare the path text, not files that exist.
  const std::string fresh = (folder / "new.txt").string();
  const struct {
    const char* name;
    std::map<std::string, std::string> values;
  } refused[] = {
      {"the key script", {{"ORVANE_KEYS", script.string()}, {"ORVANE_RECORD", script.string()}}},
      {"the key script by another path",
       {{"ORVANE_KEYS", script.string()}, {"ORVANE_RECORD", (folder / "." / "keys.txt").string()}}},
      {"the trace, not made yet", {{"ORVANE_TRACE", fresh}, {"ORVANE_RECORD", fresh}}},
      {"the trace by another path, not made yet",
       {{"ORVANE_TRACE", fresh}, {"ORVANE_RECORD", (folder / "sub" / ".." / "new.txt").string()}}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    try {
      ReadWith(c.values);
      ADD_FAILURE() << "accepted";
    } catch (const environment::BadEnvironment& e) {
      // In every refused case the message begins with ORVANE_RECORD.
      EXPECT_EQ(std::string(e.what()).rfind("ORVANE_RECORD: ", 0), 0u) << e.what();
    }
  }
  // A recording into a new file is accepted next to a trace of "-" and next to a separate trace
  // file.
  EXPECT_NO_THROW(ReadWith({{"ORVANE_TRACE", "-"}, {"ORVANE_RECORD", fresh}}));
  EXPECT_NO_THROW(ReadWith({{"ORVANE_KEYS", script.string()},
                            {"ORVANE_TRACE", (folder / "trace.txt").string()},
                            {"ORVANE_RECORD", fresh}}));
  std::filesystem::remove_all(folder);
}

}  // namespace
