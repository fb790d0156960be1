/*
 * Tests for the key-script parser and player. ParseKeyScript turns text into hold and snap steps,
 * each with its 1-based line number; it resolves snap names beside the script and throws
 * KeyScriptError as "script:line: reason". LoadKeyScript reads the file first and adds open, read,
 * size and memory failures, which carry no line. ScriptedKeys then plays the steps: each Poll
 * writes 0x80 or 0 for every one of 256 codes, and a callback receives each snap's path before the
 * next hold begins. Finish writes the snaps after the last hold and lists the ones it skipped.
 * Parse tests run in a per-test scratch folder, and the memory test loads a maximal script in a
 * forked child under an address-space limit.
 */
#include "platform/drivers/keyscript/keyscript.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>

// AddressSanitizer reserves terabytes of address space up front: under it an address-space
// limit stops everything.
#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Compilers that do not define __SANITIZE_ADDRESS__ can still report the sanitizer through
// __has_feature, so both are checked.
#define ORVANE_ADDRESS_SANITIZER 1
#endif
#endif

namespace drivers::keyscript {

// Readable failure output for steps.
void PrintTo(const HoldStep& hold, std::ostream* out) {
  *out << "hold " << hold.polls << " [";
  for (std::size_t code = 0; code < hold.keys.size(); ++code)
    if (hold.keys.test(code)) *out << ' ' << code;
  *out << " ] line " << hold.line;
}

void PrintTo(const SnapStep& snap, std::ostream* out) {
  *out << "snap " << snap.file << " line " << snap.line;
}

// googletest finds these overloads by argument-dependent lookup, which is why they sit in the
// steps' own namespace rather than the anonymous one. The variant overload hands each alternative
// to its matching printer.
void PrintTo(const KeyScriptStep& step, std::ostream* out) {
  std::visit([out](const auto& s) { PrintTo(s, out); }, step);
}

}  // namespace drivers::keyscript

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using drivers::keyscript::HoldStep;
using drivers::keyscript::KeyScript;
using drivers::keyscript::KeyScriptError;
using drivers::keyscript::KeyScriptStep;
using drivers::keyscript::KeySet;
using drivers::keyscript::LoadKeyScript;
using drivers::keyscript::ParseKeyScript;
using drivers::keyscript::ScriptedKeys;
using drivers::keyscript::SnapStep;

// Builds an expected hold by setting one bit per code, so listing a code twice gives the same step
// the parser makes from duplicate keys.
HoldStep Hold(std::int32_t polls, std::initializer_list<int> codes, std::size_t line) {
  HoldStep hold;
  hold.polls = polls;
  for (const int code : codes) hold.keys.set(static_cast<std::size_t>(code));
  hold.line = line;
  return hold;
}

// Keeps the path exactly as given. ScriptedKeys tests pass bare names because their script path
// "keys.txt" has no folder to resolve against.
SnapStep Snap(const fs::path& file, std::size_t line) {
  return SnapStep{file, line};
}

// Copies the steps out through Step(i), so that a whole parsed script compares with an expected
// vector in one EXPECT_EQ.
std::vector<KeyScriptStep> Steps(const KeyScript& script) {
  std::vector<KeyScriptStep> steps;
  for (std::size_t i = 0; i < script.StepCount(); ++i) steps.push_back(script.Step(i));
  return steps;
}

// The message of the KeyScriptError that parsing throws, or "" if none.
std::string ParseError(std::string_view text, const fs::path& script) {
  // A script that parses returns "", so a case that expects an error fails with the empty message
  // shown beside the expected one.
  try {
    ParseKeyScript(text, script);
  } catch (const KeyScriptError& error) {
    return error.what();
  }
  return "";
}

// A scratch folder holding the script, with an "out" folder for snaps and a
// plain file "plain".
class KeyScriptParseTest : public ::testing::Test {
 protected:
  // The process id plus the test name keep this folder apart from other runs and other tests.
  // remove_all clears anything left by an earlier run that crashed before TearDown.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orvane-keyscript-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    // "out" is the existing folder that good snap names point into.
    fs::create_directories(dir_ / "out");
    // "plain" is a regular file, used where a snap name needs a folder but finds a file.
    std::ofstream(dir_ / "plain") << "not a folder\n";
    // The parse tests never create keys.txt: ParseKeyScript only uses the path to report errors
    // and to resolve snap names against its folder.
    script_ = dir_ / "keys.txt";
  }
  // Unlike the PNG tests, the folder goes whether or not the test failed.
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  fs::path script_;
};

TEST_F(KeyScriptParseTest, GoodLines) {
  const fs::path absolute = dir_ / "out" / "abs.png";
  // Each case gives the steps expected, with line numbers that count every line. Snap names
  // without a leading slash resolve against dir_, an absolute name is kept, and a quoted name may
  // hold blanks and '#'.
  const struct {
    const char* name;
    std::string text;
    std::vector<KeyScriptStep> steps;
  } cases[] = {
      {"empty script", "", {}},
      {"only comments and blank lines", "# a comment\n\n   \t\n#another\n", {}},
      {"hold without keys", "hold 3\n", {Hold(3, {}, 1)}},
      {"key names in any case",
       "hold 1 esc Up LEFT right Down i O\n",
       {Hold(1, {1, 200, 203, 205, 208, 23, 24}, 1)}},
      {"more key names",
       "hold 1 F1 F10 F11 F12 KP8 KP4 KP6 KP2 HOME PGDN RCTRL RALT LSHIFT ENTER RETURN SPACE Q M",
       {Hold(1, {59, 68, 87, 88, 72, 75, 77, 80, 199, 209, 157, 184, 42, 28, 57, 16, 50}, 1)}},
      {"scan codes at both ends and with leading zeros",
       "hold 2 1 255 007",
       {Hold(2, {1, 255, 7}, 1)}},
      {"duplicate keys are harmless", "hold 1 UP up 200", {Hold(1, {200}, 1)}},
      {"largest count", "hold 2147483647 SPACE", {Hold(2147483647, {57}, 1)}},
      {"tabs, comments after directives and CRLF line ends",
       "\thold\t4\tA # walk\r\nhold 1 B#comment without a blank\r\n",
       {Hold(4, {30}, 1), Hold(1, {48}, 2)}},
      {"line numbers count blank and comment lines",
       "# head\n\nhold 1\n\n# x\nsnap out/a.png\n",
       {Hold(1, {}, 3), Snap(dir_ / "out" / "a.png", 6)}},
      {"directives in any case, last line without a line end",
       "HOLD 1 W\nSnap x.png",
       {Hold(1, {17}, 1), Snap(dir_ / "x.png", 2)}},
      {"absolute snap path stays as it is", "snap " + absolute.string(), {Snap(absolute, 1)}},
      {"quoted snap name with blanks and '#'",
       "snap \"out/my #1 shot.png\" # comment",
       {Snap(dir_ / "out" / "my #1 shot.png", 1)}},
      {"quoted snap name right before a comment",
       "snap \"b.png\"#comment",
       {Snap(dir_ / "b.png", 1)}},
      {"snap names repeated and folders changing",
       "snap out/a.png\nsnap out/a.png\nsnap a.png\nsnap out/b.png\nsnap out/a.png",
       {Snap(dir_ / "out" / "a.png", 1), Snap(dir_ / "out" / "a.png", 2), Snap(dir_ / "a.png", 3),
        Snap(dir_ / "out" / "b.png", 4), Snap(dir_ / "out" / "a.png", 5)}},
      {"bytes beyond ASCII in a snap name are kept",
       "snap \"out/caf\xc3\xa9 \xff.png\"",
       {Snap(dir_ / "out" / "caf\xc3\xa9 \xff.png", 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Every case runs in its own try, so one failing case still lets the remaining cases run and
      // report.
      const KeyScript script = ParseKeyScript(c.text, script_);
      // Source must give back the path passed in, unchanged.
      EXPECT_EQ(script.Source(), script_);
      EXPECT_EQ(Steps(script), c.steps);
      // HasSnaps must agree with the steps: for example, false for "hold 3" and true as soon as
      // one snap is present.
      EXPECT_EQ(script.HasSnaps(), std::ranges::any_of(c.steps, [](const KeyScriptStep& step) {
                  return std::holds_alternative<SnapStep>(step);
                }));
    } catch (const KeyScriptError& error) {
      // A parse error on a good script becomes a failure carrying its message, instead of ending
      // the loop.
      ADD_FAILURE() << error.what();
    }
  }
}

TEST_F(KeyScriptParseTest, BadLinesNameFileLineAndFault) {
  // The count range is 1 to 2147483647, the largest value of the std::int32_t that HoldStep::polls
  // holds. Anything else, including nothing at all, is reported as given.
  const std::string counts = "hold needs a count from 1 to 2147483647, got ";
  const struct {
    const char* name;
    std::string text;
    std::string message;  // after "<script>:"
  } cases[] = {
      {"unknown word", "jump 3", "1: unknown word \"jump\" (a line is hold or snap)"},
      {"hold without count", "hold", "1: " + counts + "nothing"},
      {"hold with a comment only", "hold # 3", "1: " + counts + "nothing"},
      {"zero count", "hold 0 UP", "1: " + counts + "\"0\""},
      {"negative count", "hold -1", "1: " + counts + "\"-1\""},
      {"count just too big", "hold 2147483648", "1: " + counts + "\"2147483648\""},
      {"count beyond 64 bits", "hold 99999999999999999999999",
       "1: " + counts + "\"99999999999999999999999\""},
      {"junk after the count", "hold 5x", "1: " + counts + "\"5x\""},
      {"plus sign", "hold +5", "1: " + counts + "\"+5\""},
      {"key instead of a count", "hold ESC", "1: " + counts + "\"ESC\""},
      {"unknown key", "hold 1 FOO", "1: unknown key \"FOO\""},
      {"junk after a code is a name", "hold 1 5x", "1: unknown key \"5x\""},
      {"control byte shown escaped", std::string("hold 1 A\x01"), "1: unknown key \"A\\x01\""},
      {"code above 255", "hold 1 300", "1: scan code 300 is above 255"},
      {"code 256", "hold 1 256", "1: scan code 256 is above 255"},
      {"code beyond 64 bits", "hold 1 99999999999999999999",
       "1: scan code 99999999999999999999 is above 255"},
      {"code 0", "hold 1 0", "1: scan code 0 is below 1"},
      {"negative code", "hold 1 -3", "1: scan code -3 is below 1"},
      {"negative code beyond 64 bits", "hold 1 -99999999999999999999",
       "1: scan code -99999999999999999999 is below 1"},
      {"quoted key", "hold 1 \"UP\"", "1: double quotes are only for snap file names, got \"UP\""},
      {"quoted directive", "\"hold\" 1",
       "1: double quotes are only for snap file names, got \"hold\""},
      {"fault on a later line", "hold 1\n# c\n\r\nhold 2 UP\r\nhold 1 NOPE\r\n",
       "5: unknown key \"NOPE\""},
      {"snap without name", "snap", "1: snap needs one file name, got nothing"},
      {"snap with a comment only", "snap # a.png", "1: snap needs one file name, got nothing"},
      {"snap with two words", "snap a b.png",
       "1: snap needs one file name, got 2 words (write a name with blanks in double quotes)"},
      {"snap with empty quotes", "snap \"\"", "1: snap needs one file name, got an empty one"},
      {"quote not closed", "snap \"a b.png", "1: double quote not closed: \"a b.png"},
      {"junk after the closing quote", "snap \"a\"b c",
       "1: expected a blank after the closing double quote: \"a\"b"},
      {"quote inside a word", "snap a\"b.png",
       "1: double quote inside a word: a\"b.png (quotes go around a whole file name)"},
      {"snap folder missing", "snap nosuch/a.png",
       "1: snap folder \"" + (dir_ / "nosuch").string() + "\" does not exist"},
      {"snap folder is a file", "snap plain/a.png",
       "1: snap folder \"" + (dir_ / "plain").string() + "\" is not a folder"},
      {"snap file is a folder", "snap out",
       "1: snap file \"" + (dir_ / "out").string() + "\" is a folder"},
      {"snap name ends in a slash", "snap out/",
       "1: snap file \"out/\" names a folder, not a file"},
      {"a missing folder after good snaps", "snap out/a.png\nsnap out/a.png\nsnap nosuch/a.png",
       "3: snap folder \"" + (dir_ / "nosuch").string() + "\" does not exist"},
      {"a folder named after a snap in the same folder", "snap a.png\nsnap out",
       "2: snap file \"" + (dir_ / "out").string() + "\" is a folder"},
      {"NUL in a quoted snap name", "snap \"x\0y\""s,
       "1: snap file name \"x\\x00y\" contains a NUL byte"},
      {"NUL in a snap name without quotes", "hold 1\nsnap x.png\0"s,
       "2: snap file name \"x.png\\x00\" contains a NUL byte"},
      {"tab in a quoted snap name", "snap \"a\tb.png\"",
       "1: snap file name \"a\\x09b.png\" contains the control byte \\x09"},
      {"carriage return inside a line", "snap a\rb.png\r\n",
       "1: snap file name \"a\\x0db.png\" contains the control byte \\x0d"},
      {"delete byte in a snap name", "snap a\x7f.png",
       "1: snap file name \"a\\x7f.png\" contains the control byte \\x7f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every message must be the script path, a colon, the line number and the reason, with nothing
    // before or after.
    EXPECT_EQ(ParseError(c.text, script_), script_.string() + ":" + c.message);
  }
}

TEST_F(KeyScriptParseTest, LoadReadsTheFileAndResolvesSnapsBesideIt) {
  // The script is written to disk so that LoadKeyScript reads it; its snap then resolves beside
  // it, in dir_/out.
  std::ofstream(script_) << "hold 2 UP\nsnap out/a.png\n";
  const KeyScript script = LoadKeyScript(script_);
  EXPECT_EQ(script.Source(), script_);
  EXPECT_EQ(Steps(script),
            (std::vector<KeyScriptStep>{Hold(2, {200}, 1), Snap(dir_ / "out" / "a.png", 2)}));
}

TEST_F(KeyScriptParseTest, LoadRefusesFilesItCannotReadOrParse) {
  std::ofstream(script_) << "hold 1\nhold 1 FOO\n";
  // One byte over the 16 MiB cap and made only of '#', so it would otherwise be one long comment:
  // only the size can be refused.
  const std::string tooLong(16 * 1024 * 1024 + 1, '#');
  std::ofstream(dir_ / "long.txt") << tooLong;
  const struct {
    const char* name;
    fs::path file;
    // A missing file fails at opening, while a folder gets as far as reading and fails there with
    // "Is a directory", so the two messages differ.
    std::string message;
  } cases[] = {
      {"missing file", dir_ / "missing.txt",
       (dir_ / "missing.txt").string() + ": cannot open key script: No such file or directory"},
      {"folder", dir_ / "out",
       (dir_ / "out").string() + ": cannot read key script: Is a directory"},
      {"bad line", script_, script_.string() + ":2: unknown key \"FOO\""},
      {"longer than 16 MiB", dir_ / "long.txt",
       (dir_ / "long.txt").string() + ": cannot read key script: larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      LoadKeyScript(c.file);
      // Reached only if loading succeeded; every case here must throw.
      ADD_FAILURE() << "no error";
    } catch (const KeyScriptError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
  // Text handed straight to ParseKeyScript meets the same 16 MiB cap, and the error carries no
  // line number.
  EXPECT_EQ(ParseError(tooLong, script_),
            script_.string() + ": cannot read key script: larger than 16 MiB");
}

// A legal script as large as scripts may be: 16 MiB of the shortest snap line there is, in a
// child process whose address space may grow by only so much (RLIMIT_AS). A step must be kept
// in a few bytes, and when memory runs out all the same the error says so.
class KeyScriptMemoryTest : public KeyScriptParseTest {
 protected:
  // "snap a\n" is 7 bytes, so 16777216 / 7 gives 2396745 lines and 16777215 bytes, one byte under
  // the cap.
  static constexpr std::size_t kLines = 16 * 1024 * 1024 / 7;

  void SetUp() override {
    KeyScriptParseTest::SetUp();
#ifdef ORVANE_ADDRESS_SANITIZER
    // Skipping in SetUp means the 16 MiB file is never written and the test body does not run.
    GTEST_SKIP() << "an address-space limit does not work under AddressSanitizer";
#endif
    // The file is rewritten for every test, so its size never depends on an earlier run.
    std::ofstream out(script_, std::ios::binary);
    const std::string line = "snap a\n";
    for (std::size_t i = 0; i < kLines; ++i) out << line;
  }

  // What loading the script says in a child allowed `room` more bytes of address space than it
  // has at the start: "N steps", the KeyScriptError's message, or how the child ended.
  std::string LoadWithRoom(std::size_t room) const {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    // The limit is set in a forked child so that it never constrains the test program itself.
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      long pages = 0;
      // The first field of /proc/self/statm is the process's whole virtual size in pages, the base
      // the room is added to.
      std::ifstream("/proc/self/statm") >> pages;
      rlimit limit{};
      // getrlimit fills in the hard limit, which setrlimit then receives unchanged; only the soft
      // limit moves.
      getrlimit(RLIMIT_AS, &limit);
      // For example, 10000 pages of 4096 bytes plus 24 MiB gives a limit of 40960000 + 25165824 =
      // 66125824 bytes.
      limit.rlim_cur =
          static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
      setrlimit(RLIMIT_AS, &limit);
      std::string said;
      try {
        // Success is reported as the step count, which must equal kLines.
        said = std::to_string(LoadKeyScript(script_).StepCount()) + " steps";
      } catch (const KeyScriptError& error) {
        said = error.what();
      } catch (const std::exception& error) {
        // Nothing may leave the child, which would go on as a copy of the test program.
        said = std::string("unexpected exception: ") + error.what();
      }
      // A short write ends the child with status 1, which the parent appends to the text it read.
      const bool written =
          write(fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
      // _exit skips the destructors and atexit handlers the child shares with its copy of the test
      // program.
      _exit(written ? 0 : 1);
    }
    // The parent must close its own write end, otherwise read would never see end of file after
    // the child exits.
    close(fds[1]);
    std::string said;
    std::array<char, 4096> buffer;
    ssize_t got = 0;
    // The text is read in pieces until end of file, so a message longer than one buffer still
    // arrives whole.
    while ((got = read(fds[0], buffer.data(), buffer.size())) > 0)
      said.append(buffer.data(), static_cast<std::size_t>(got));
    close(fds[0]);
    int status = 0;
    // Waiting reaps the child and gives the status that the lines below turn into text.
    waitpid(child, &status, 0);
    // A crash or an unexpected exit becomes part of the compared string, so it fails the test
    // visibly instead of passing silently.
    if (WIFSIGNALED(status)) said += "(killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      said += "(exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return said;
  }
};

TEST_F(KeyScriptMemoryTest, LargestScriptFitsInALittleMemoryAndBeyondItIsAClearError) {
  constexpr std::size_t kMiB = 1024 * 1024;
  // 128 MiB over 2396745 steps is about 56 bytes a step for everything the load needs, so steps
  // must be stored compactly.
  EXPECT_EQ(LoadWithRoom(128 * kMiB), std::to_string(kLines) + " steps");
  // With only 24 MiB the load cannot fit, and the expected outcome is a KeyScriptError saying so,
  // not a killed child.
  EXPECT_EQ(LoadWithRoom(24 * kMiB), script_.string() + ": cannot read key script: out of memory");
}

// Drives a ScriptedKeys and records the snaps it asks for.
class ScriptedKeysTest : public ::testing::Test {
 protected:
  // Snap names resolve against "keys.txt", which has no folder, so the callback records bare names
  // such as "start.png". The lambda captures this, and the fixture outlives every ScriptedKeys it
  // makes.
  ScriptedKeys Make(std::string_view text) {
    return ScriptedKeys(ParseKeyScript(text, "keys.txt"),
                        [this](const fs::path& file) { snaps_.push_back(file.string()); });
  }

  // Polls once into a state full of junk and returns the codes seen down;
  // every byte must be exactly 0x80 or 0.
  std::vector<int> PollDown(ScriptedKeys& keys) {
    std::array<std::uint8_t, 256> state;
    // 0x55 is neither 0x80 nor 0, so any byte that Poll leaves untouched fails the check below.
    state.fill(0x55);
    keys.Poll(state);
    std::vector<int> down;
    // Codes at 0x80 count as down; anything other than 0 or 0x80 is a failure.
    for (std::size_t code = 0; code < state.size(); ++code) {
      if (state[code] == 0x80)
        down.push_back(static_cast<int>(code));
      else
        EXPECT_EQ(state[code], 0) << "code " << code;
    }
    return down;
  }

  std::vector<std::string> snaps_;
};

TEST_F(ScriptedKeysTest, HoldsLastTheirPollsAndSnapsComeBeforeTheNextHold) {
  ScriptedKeys keys = Make(
      "snap start.png\n"
      "hold 2 ESC\n"
      "hold 1\n"
      "snap mid1.png\n"
      "snap mid2.png\n"
      "hold 3 UP LEFT 255\n"
      "snap end.png\n");
  using Snaps = std::vector<std::string>;
  // Trace: start.png is written at poll 1, before ESC's two polls. Poll 3 holds nothing, mid1 and
  // mid2 come before poll 4, and UP, LEFT and 255 last polls 4 to 6. end.png comes at poll 7, once
  // the last hold is over, and afterwards nothing is down.
  const struct {
    std::vector<int> down;
    Snaps snaps;  // all snaps written up to and including this poll
  } polls[] = {
      {{1}, {"start.png"}},
      {{1}, {"start.png"}},
      {{}, {"start.png"}},
      {{200, 203, 255}, {"start.png", "mid1.png", "mid2.png"}},
      {{200, 203, 255}, {"start.png", "mid1.png", "mid2.png"}},
      {{200, 203, 255}, {"start.png", "mid1.png", "mid2.png"}},
      {{}, {"start.png", "mid1.png", "mid2.png", "end.png"}},
      {{}, {"start.png", "mid1.png", "mid2.png", "end.png"}},
      {{}, {"start.png", "mid1.png", "mid2.png", "end.png"}},
  };
  for (std::size_t i = 0; i < std::size(polls); ++i) {
    SCOPED_TRACE("poll " + std::to_string(i + 1));
    // Checks both what is down and every snap written so far after each poll.
    EXPECT_EQ(PollDown(keys), polls[i].down);
    EXPECT_EQ(snaps_, polls[i].snaps);
  }
  // Every step has already run, so Finish must write nothing more and skip nothing.
  keys.Finish();
  EXPECT_EQ(snaps_.size(), 4u) << "Finish wrote a snap again";
  EXPECT_TRUE(keys.SkippedSnaps().empty());
}

TEST_F(ScriptedKeysTest, FinishWritesTheSnapsAfterTheLastHoldOnce) {
  // Only one of the two polls of A is taken, so the hold is still running when Finish is called.
  ScriptedKeys keys = Make("hold 2 A\nsnap x.png\nsnap y.png\n");
  EXPECT_EQ(PollDown(keys), std::vector<int>{30});
  EXPECT_TRUE(snaps_.empty());
  // Finish writes the snaps after the last hold, even though that hold had not run out.
  keys.Finish();
  EXPECT_EQ(snaps_, (std::vector<std::string>{"x.png", "y.png"}));
  // A second Finish writes nothing.
  keys.Finish();
  EXPECT_EQ(snaps_.size(), 2u);
  // After Finish, Poll reports every key up and takes no more snaps.
  EXPECT_EQ(PollDown(keys), std::vector<int>{}) << "a key is down after Finish";
  EXPECT_EQ(snaps_.size(), 2u);
}

TEST_F(ScriptedKeysTest, FinishSkipsSnapsOfHoldsNeverReachedAndListsThem) {
  // One poll ends the only poll of A, but hold B never starts.
  ScriptedKeys keys = Make("hold 1 A\nsnap between.png\nhold 1 B\nsnap end.png\n");
  PollDown(keys);
  keys.Finish();
  // end.png follows the last hold and is written, while between.png, which waits for B, is not.
  EXPECT_EQ(snaps_, std::vector<std::string>{"end.png"});
  // The skipped snap is listed with its resolved path and line number.
  EXPECT_EQ(keys.SkippedSnaps(), std::vector<SnapStep>{Snap("between.png", 2)});
}

TEST_F(ScriptedKeysTest, ScriptsWithoutHolds) {
  ScriptedKeys empty = Make("");
  // An empty script leaves every key up.
  EXPECT_EQ(PollDown(empty), std::vector<int>{});
  empty.Finish();

  ScriptedKeys onlySnaps = Make("snap a.png\nsnap b.png\n");
  // Snaps before the first hold, here with no hold at all, are written at the first poll.
  EXPECT_EQ(PollDown(onlySnaps), std::vector<int>{});
  EXPECT_EQ(snaps_, (std::vector<std::string>{"a.png", "b.png"}));
  onlySnaps.Finish();
  // Finish does not write them a second time.
  EXPECT_EQ(snaps_.size(), 2u);
}

TEST_F(ScriptedKeysTest, FailedSnapIsNotRepeated) {
  ScriptedKeys keys(ParseKeyScript("snap bad.png\nsnap good.png\nhold 1 A\n", "keys.txt"),
                    [this](const fs::path& file) {
                      // The callback throws for bad.png only, so the exception escapes from the
                      // Poll that tries to write it.
                      if (file == "bad.png") throw std::runtime_error("disk full");
                      snaps_.push_back(file.string());
                    });
  // Zeroed only so the first, throwing Poll has valid storage; its contents are not checked.
  std::array<std::uint8_t, 256> state{};
  EXPECT_THROW(keys.Poll(state), std::runtime_error);
  // The next poll goes on with good.png and hold A instead of trying bad.png again.
  EXPECT_EQ(PollDown(keys), std::vector<int>{30});
  EXPECT_EQ(snaps_, std::vector<std::string>{"good.png"});
}

}  // namespace
