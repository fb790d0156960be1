// Hostile input to the real executables: a bad platform environment or key script, and broken
// resource scripts and bitmaps given to the resource compiler. Each is refused with one line
// that names what was wrong, the right exit status and nothing else: no operation runs, no
// output file is left behind, nothing crashes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/program_run.h"
#include "tools/rc/script.h"

extern char** environ;

// AddressSanitizer reserves terabytes of address space up front: under it an address-space
// limit stops everything.
#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using orvane_test::ProgramRun;
using orvane_test::RunOptions;
using orvane_test::RunProgram;
using orvane_test::TestFolder;

// True when text is exactly one line ending in a line break.
bool OneLine(const std::string& text) {
  // The empty check is needed because find gives npos on an empty string, and size() - 1 wraps to
  // npos too, so "" would pass. For "a\n", find gives 1 and size() - 1 is 1, so it passes;
  // "a\nb\n" gives 1 against 3 and fails.
  return !text.empty() && text.find('\n') == text.size() - 1;
}

// Gives text with every occurrence of from replaced by to; callers here always pass "$DIR" as
// from. Example: "$DIR/t.txt" with "/tmp/x" becomes "/tmp/x/t.txt".
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    // The search resumes after the inserted text, so a replacement that itself contains from is
    // not replaced again.
    at += to.size();
  }
  return text;
}

// ---- The platform environment ----------------------------------------------------------------

// $DIR in a value or a script stands for a fresh folder holding a plain file "plain".
struct EnvironmentCase {
  // Also the test's printed name, through PrintTo and the naming lambda of the instantiation.
  const char* name;
  // Variable and value pairs given to the run; values may hold $DIR.
  std::vector<std::pair<std::string, std::string>> environment;
  const char* keys;      // the key script's text, or "" for none
  const char* variable;  // the variable the message names
  const char* says;      // what the message says is wrong
  int scriptLine;        // the key script's line the message names, or 0
};

// Lets a failing case print as its name instead of a dump of the struct's bytes.
void PrintTo(const EnvironmentCase& c, std::ostream* os) {
  *os << c.name;
}

class BadEnvironment : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(BadEnvironment, IsRefusedBeforeAnythingRunsWithOneLineNamingIt) {
  const EnvironmentCase& c = GetParam();
  // Each case gets its own folder, so $DIR differs between cases and no case sees another's files.
  const std::string folder = TestFolder(std::string("environment-") + c.name);
  // The plain file lets a case name a path under a file, as $DIR/plain/shot.png does.
  std::ofstream(fs::path(folder) / "plain") << "a file, not a folder\n";
  RunOptions options;
  // Cases that test the key script put its text here and leave the environment list empty.
  options.keys = Replaced(c.keys, "$DIR", folder);
  for (const auto& [variable, value] : c.environment) {
    options.environment.emplace_back(variable, Replaced(value, "$DIR", folder));
  }
  // Both executables must refuse each case in the same way.
  for (const char* program : {"orvane", "orvane2"}) {
    SCOPED_TRACE(program);
    const ProgramRun run = RunProgram(program, options);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(OneLine(run.error)) << run.error;
    // The message names the variable followed by ": ", for example "ORVANE_KEYS: ".
    EXPECT_NE(run.error.find(std::string(c.variable) + ": "), std::string::npos) << run.error;
    EXPECT_NE(run.error.find(c.says), std::string::npos) << run.error;
    if (c.scriptLine > 0) {
      // A script fault must also point at the script line, written as keys.txt:N: before the text.
      EXPECT_NE(run.error.find("keys.txt:" + std::to_string(c.scriptLine) + ": "),
                std::string::npos)
          << run.error;
    }
    // The streamed message is built only when the check fails, so front() is reached only when the
    // trace holds at least one line.
    EXPECT_TRUE(run.trace.empty()) << "no operation runs; first line: " << run.trace.front();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refused, BadEnvironment,
    testing::Values(
        EnvironmentCase{"VideoUnknown",
                        {{"ORVANE_VIDEO", "vga"}},
                        "",
                        "ORVANE_VIDEO",
                        "unknown driver \"vga\"",
                        0},
        EnvironmentCase{
            "VideoEmpty", {{"ORVANE_VIDEO", ""}}, "", "ORVANE_VIDEO", "unknown driver \"\"", 0},
        EnvironmentCase{"TraceEmpty", {{"ORVANE_TRACE", ""}}, "", "ORVANE_TRACE", "empty", 0},
        EnvironmentCase{"TraceInMissingFolder",
                        {{"ORVANE_TRACE", "$DIR/no-such-folder/t.txt"}},
                        "",
                        "ORVANE_TRACE",
                        "No such file or directory",
                        0},
        EnvironmentCase{
            "TraceIsAFolder", {{"ORVANE_TRACE", "$DIR"}}, "", "ORVANE_TRACE", "Is a directory", 0},
        EnvironmentCase{"FailpointUnknown",
                        {{"ORVANE_FAILPOINTS", "DirectDraw7.Explode@1"}},
                        "",
                        "ORVANE_FAILPOINTS",
                        "unknown operation \"DirectDraw7.Explode\"",
                        0},
        EnvironmentCase{"FailpointWithoutCall",
                        {{"ORVANE_FAILPOINTS", "DirectDrawSurface7.Flip"}},
                        "",
                        "ORVANE_FAILPOINTS",
                        "needs a call number",
                        0},
        EnvironmentCase{"FailpointCallZero",
                        {{"ORVANE_FAILPOINTS", "DirectDrawSurface7.Flip@0"}},
                        "",
                        "ORVANE_FAILPOINTS",
                        "from 1 up",
                        0},
        EnvironmentCase{"FailpointCallJunk",
                        {{"ORVANE_FAILPOINTS", "Runtime.DoEvents@1;DirectDrawSurface7.Flip@3x"}},
                        "",
                        "ORVANE_FAILPOINTS",
                        "got \"3x\"",
                        0},
        EnvironmentCase{"FailpointCallBeyond64Bits",
                        {{"ORVANE_FAILPOINTS", "DirectDrawSurface7.Flip@99999999999999999999"}},
                        "",
                        "ORVANE_FAILPOINTS",
                        "from 1 up",
                        0},
        EnvironmentCase{"FailpointOnEnd",
                        {{"ORVANE_FAILPOINTS", "Runtime.End@1"}},
                        "",
                        "ORVANE_FAILPOINTS",
                        "cannot fail",
                        0},
        EnvironmentCase{"FailpointOnRelease",
                        {{"ORVANE_FAILPOINTS", "DirectDrawSurface7.Release@1+"}},
                        "",
                        "ORVANE_FAILPOINTS",
                        "cannot fail",
                        0},
        EnvironmentCase{"KeysEmpty", {{"ORVANE_KEYS", ""}}, "", "ORVANE_KEYS", "empty", 0},
        EnvironmentCase{"KeysFileMissing",
                        {{"ORVANE_KEYS", "$DIR/missing.txt"}},
                        "",
                        "ORVANE_KEYS",
                        "missing.txt: cannot open key script",
                        0},
        EnvironmentCase{"KeysIsAFolder",
                        {{"ORVANE_KEYS", "$DIR"}},
                        "",
                        "ORVANE_KEYS",
                        "cannot read key script: Is a directory",
                        0},
        EnvironmentCase{"KeysUnknownWord",
                        {},
                        "hold 2 RIGHT\nwait 3\n",
                        "ORVANE_KEYS",
                        "unknown word \"wait\"",
                        2},
        EnvironmentCase{"KeysUnknownKey",
                        {},
                        "# turn\nhold 2 RIGHT FOO\n",
                        "ORVANE_KEYS",
                        "unknown key \"FOO\"",
                        2},
        EnvironmentCase{"KeysCountNotANumber",
                        {},
                        "hold x RIGHT\n",
                        "ORVANE_KEYS",
                        "hold needs a count from 1 to 2147483647, got \"x\"",
                        1},
        EnvironmentCase{"KeysCountHuge",
                        {},
                        "hold 1 UP\nhold 2147483648 UP\n",
                        "ORVANE_KEYS",
                        "got \"2147483648\"",
                        2},
        EnvironmentCase{"KeysCountBeyond64Bits",
                        {},
                        "hold 99999999999999999999\n",
                        "ORVANE_KEYS",
                        "got \"99999999999999999999\"",
                        1},
        EnvironmentCase{"KeysCountNegative", {}, "hold -3 LEFT\n", "ORVANE_KEYS", "got \"-3\"", 1},
        EnvironmentCase{"KeysCountZero", {}, "hold 0\n", "ORVANE_KEYS", "got \"0\"", 1},
        EnvironmentCase{"KeysCodeAbove255",
                        {},
                        "hold 1 200\nhold 1 256\n",
                        "ORVANE_KEYS",
                        "scan code 256 is above 255",
                        2},
        EnvironmentCase{
            "KeysCodeZero", {}, "hold 1 0\n", "ORVANE_KEYS", "scan code 0 is below 1", 1},
        EnvironmentCase{"KeysSnapMissingFolder",
                        {},
                        "hold 1 RIGHT\nsnap no-such/shot.png\n",
                        "ORVANE_KEYS",
                        "does not exist",
                        2},
        EnvironmentCase{"KeysSnapUnderAFile",
                        {},
                        "snap $DIR/plain/shot.png\n",
                        "ORVANE_KEYS",
                        "is not a folder",
                        1},
        EnvironmentCase{"KeysSnapIsAFolder", {}, "snap $DIR\n", "ORVANE_KEYS", "is a folder", 1},
        EnvironmentCase{"KeysQuoteNotClosed",
                        {},
                        "hold 1\nsnap \"shot.png\n",
                        "ORVANE_KEYS",
                        "double quote not closed",
                        2},
        EnvironmentCase{"KeysSnapNameWithAControlByte",
                        {},
                        "hold 1\nsnap \"shot\x01.png\"\n",
                        "ORVANE_KEYS",
                        "snap file name \"shot\\x01.png\" contains the control byte",
                        2}),
    [](const auto& p) { return std::string(p.param.name); });

// Endless input: a key script that is a device without end must be refused, not read until
// memory runs out. These runs are watched: a child that grows past kMemoryCeilingKiB is killed,
// so the test fails at once, without exhausting the machine, when the script is read unbounded.
constexpr long kMemoryCeilingKiB = 512 * 1024;

// What one watched child did. Unlike a ProgramRun, it also records the highest resident memory
// seen and whether the watcher killed it.
struct WatchedRun {
  // Stays -1 unless the child exited normally, so a killed child keeps -1.
  int status = -1;
  // The highest resident size seen across all samples. Growth between two samples is not seen
  // until the next one.
  long peakKiB = 0;
  bool killed = false;  // it passed the memory ceiling or the time limit
  std::string error;
  std::string trace;
};

// Reads the second field of /proc/PID/statm, the resident page count, and converts it to KiB. With
// 4096-byte pages, 1000 pages give 1000 × 4 = 4000 KiB. If the file cannot be read, the result is
// 0.
long ResidentKiB(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// addressSpace, when not 0, limits the child's address space (RLIMIT_AS) to that many bytes.
WatchedRun RunWatched(const std::string& program, const std::string& keys, const fs::path& folder,
                      rlim_t addressSpace = 0) {
  const fs::path errorPath = folder / "stderr.txt";
  const fs::path tracePath = folder / "trace.txt";
  // The executable is named by full path, so execl below does no PATH search.
  const std::string executable = std::string(ORVANE_BIN_DIR) + "/" + program;
  const pid_t child = fork();
  if (child == 0) {
    // Runs in the child only: the child's standard error goes to a file the parent reads after the
    // child ends.
    const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    // These four settings replace whatever the test process inherited, so an ORVANE_FAILPOINTS set
    // outside cannot change the run.
    setenv("ORVANE_VIDEO", "headless", 1);
    setenv("ORVANE_TRACE", tracePath.c_str(), 1);
    setenv("ORVANE_KEYS", keys.c_str(), 1);
    unsetenv("ORVANE_FAILPOINTS");
    if (addressSpace != 0) {
      // Soft and hard limit are the same, so the child cannot raise its own limit.
      const rlimit limit{addressSpace, addressSpace};
      setrlimit(RLIMIT_AS, &limit);
    }
    execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec failed. _exit leaves the test framework's exit handlers and buffers,
    // copied into the child, unrun.
    _exit(127);
  }
  WatchedRun run;
  int waitStatus = 0;
  // A child that neither ends nor grows within 30 seconds is killed as well and counts as killed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // With WNOHANG, waitpid returns 0 while the child still runs, so the loop samples memory until
  // the child ends.
  while (waitpid(child, &waitStatus, WNOHANG) == 0) {
    run.peakKiB = std::max(run.peakKiB, ResidentKiB(child));
    // The ceiling is 512 × 1024 KiB, which is 512 MiB.
    if (run.peakKiB > kMemoryCeilingKiB || std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // The blocking wait reaps the killed child and fills waitStatus.
      waitpid(child, &waitStatus, 0);
      run.killed = true;
      break;
    }
    // Sampling every millisecond catches fast growth before it goes far past the ceiling.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (WIFEXITED(waitStatus)) run.status = WEXITSTATUS(waitStatus);
  std::ifstream err(errorPath);
  // Reads the whole stderr file; a trace file that was never made reads as "".
  run.error.assign(std::istreambuf_iterator<char>(err), {});
  std::ifstream trace(tracePath);
  run.trace.assign(std::istreambuf_iterator<char>(trace), {});
  return run;
}

// A key script that never ends, named by the device that serves it.
struct EndlessCase {
  const char* name;
  const char* device;
};

void PrintTo(const EndlessCase& c, std::ostream* os) {
  *os << c.name;
}

class EndlessKeyScript : public testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessKeyScript, IsRefusedWithinBoundedMemory) {
  const EndlessCase& c = GetParam();
  const fs::path folder = TestFolder(std::string("endless-") + c.name);
  // The device path is given as ORVANE_KEYS, so the program opens the device as its key script.
  const WatchedRun run = RunWatched("orvane2", c.device, folder);
  EXPECT_FALSE(run.killed) << "read without end: " << run.peakKiB << " KiB resident";
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(OneLine(run.error)) << run.error;
  EXPECT_NE(run.error.find(std::string("ORVANE_KEYS: ") + c.device + ": cannot read key script"),
            std::string::npos)
      << run.error;
  EXPECT_EQ(run.trace, "") << "no operation runs";
}

// /dev/zero yields zero bytes without end; /dev/urandom yields random bytes without end.
INSTANTIATE_TEST_SUITE_P(Devices, EndlessKeyScript,
                         testing::Values(EndlessCase{"Zeros", "/dev/zero"},
                                         EndlessCase{"RandomBytes", "/dev/urandom"}),
                         [](const auto& p) { return std::string(p.param.name); });

// A legal key script that the memory the program may have cannot hold: 16 MiB of snap lines
// under a 40 MiB address space, which a short run fits in with room to spare.
TEST(KeyScriptBeyondMemory, IsRefusedWithOneLine) {
#ifdef ORVANE_ADDRESS_SANITIZER
  // AddressSanitizer's up-front reservation would hit the limit before main.
  GTEST_SKIP() << "an address-space limit does not work under AddressSanitizer";
#endif
  // 40 × 1024 × 1024 = 41943040 bytes for the whole child, code and libraries included.
  constexpr rlim_t kAddressSpace = 40 * 1024 * 1024;
  const fs::path folder = TestFolder("beyond-memory");
  const fs::path shortScript = folder / "short.txt";
  std::ofstream(shortScript) << "hold 1 ESC\n";
  const fs::path script = folder / "keys.txt";
  {
    std::ofstream out(script, std::ios::binary);
    // Each "snap a\n" line is 7 bytes, and 16 × 1024 × 1024 / 7 rounds down to 2396745 lines. That
    // makes 16777215 bytes, one byte under 16 MiB.
    for (std::size_t i = 0; i < 16 * 1024 * 1024 / 7; ++i) out << "snap a\n";
  }
  // This control run, under the same limit, shows that the limit alone does not stop a run. If it
  // fails, ASSERT ends the test before the real run.
  const WatchedRun control = RunWatched("orvane2", shortScript, folder, kAddressSpace);
  ASSERT_EQ(control.status, 0) << "a short run does not fit in the limit: " << control.error;

  const WatchedRun run = RunWatched("orvane2", script, folder, kAddressSpace);
  EXPECT_FALSE(run.killed) << run.peakKiB << " KiB resident";
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(OneLine(run.error)) << run.error;
  // The program must turn the allocation failure into its own one-line refusal rather than be
  // killed or crash.
  EXPECT_NE(
      run.error.find("ORVANE_KEYS: " + script.string() + ": cannot read key script: out of memory"),
      std::string::npos)
      << run.error;
  EXPECT_EQ(run.trace, "") << "no operation runs";
}

// ---- The resource compiler --------------------------------------------------------------------

struct ToolRun {
  // The tool may write to standard error only; nothing else is captured.
  int status = -1;  // the exit status; -1 when the tool did not exit normally (a crash)
  std::string error;
};

// arguments[0] must be a path, since posix_spawn does no PATH search. The call blocks until the
// tool ends, with no time limit.
ToolRun RunTool(const std::vector<std::string>& arguments, const fs::path& errorFile) {
  std::vector<char*> argv;
  // posix_spawn takes non-const char pointers; the strings stay owned by arguments, which outlives
  // the spawn.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // The null pointer ends argv, as exec requires.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, descriptor 2 is opened on errorFile and truncated, so each run's error text
  // starts empty.
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t child = 0;
  ToolRun run;
  // environ passes the test's own environment to the tool. If the spawn fails, status stays -1.
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    if (WIFEXITED(waitStatus)) run.status = WEXITSTATUS(waitStatus);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(errorFile);
  // Read after the child ends, so the file holds all the tool wrote.
  run.error.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

using Bytes = std::vector<std::uint8_t>;

// The real frame bitmap; tests that use it as the good input rely on its exact size, which one
// test asserts as 4678 bytes.
Bytes FrameFile() {
  std::ifstream in(fs::path(ORVANE_RESOURCES_DIR) / "vegan0.bmp", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Put32(Bytes& file, std::size_t at, std::uint32_t value) {
  // Copies the value's bytes in the host's byte order into the bitmap at byte at; bitmap fields
  // are little-endian.
  std::memcpy(&file[at], &value, 4);
}
void Put16(Bytes& file, std::size_t at, std::uint16_t value) {
  std::memcpy(&file[at], &value, 2);
}

// Changes to the real frame's file: a field of the info header (it starts at byte 14), or a new
// length with the file header's size made to agree, so that the decoder meets the fault.
std::function<void(Bytes&)> Info32(std::size_t at, std::uint32_t value) {
  // The info header starts after the 14-byte file header, so Info32(4, 0) writes the width at byte
  // 18.
  return [=](Bytes& file) { Put32(file, 14 + at, value); };
}
// Info16(14, 24) writes the bits-per-pixel field at byte 28.
std::function<void(Bytes&)> Info16(std::size_t at, std::uint16_t value) {
  return [=](Bytes& file) { Put16(file, 14 + at, value); };
}
std::function<void(Bytes&)> CutTo(std::size_t size) {
  return [=](Bytes& file) {
    file.resize(size);
    // Writing the new length into the file header's size field at byte 2 keeps the file-size check
    // passing. The decoder then reaches the truncated part.
    Put32(file, 2, static_cast<std::uint32_t>(size));
  };
}

// Every script starts with a good line naming good.bmp (the real frame); the case's lines
// follow. broken.bmp is the real frame with the case's change.
constexpr const char* kGoodLine = "GOOD BITMAP 1033 good.bmp\n";

struct RcCase {
  const char* name;
  const char* lines;  // after the good line
  // Empty for cases that leave broken.bmp an exact copy of the frame.
  std::function<void(Bytes&)> breakBitmap;
  const char* says;
  // A fault with a line is reported as SCRIPT:N: ; one with 0 as SCRIPT: .
  int line;  // the line named, 0 for the whole script
};

void PrintTo(const RcCase& c, std::ostream* os) {
  *os << c.name;
}

class BrokenResources : public testing::TestWithParam<RcCase> {};

// The names in a folder, sorted: what a run left there.
std::vector<std::string> Listing(const fs::path& folder) {
  // Sorted so two listings compare equal whatever order the directory gives.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Stands in the output before each run; finding it unchanged afterwards shows the compiler did not
// write or remove the table.
constexpr const char* kEarlierTable = "// a table left from an earlier build\n";

TEST_P(BrokenResources, StopTheCompilerWithFileLineAndLeaveTheOldTable) {
  const RcCase& c = GetParam();
  const fs::path folder = TestFolder(std::string("rc-") + c.name);
  const Bytes frame = FrameFile();
  // The case data rely on this size: 14 + 40 + 1024 + 3600 = 4678, that is file header, info
  // header, a 256-colour palette of 4 bytes each, and the pixels.
  ASSERT_EQ(frame.size(), 4678u) << "the fixture is the real first frame";
  Bytes broken = frame;
  if (c.breakBitmap) c.breakBitmap(broken);
  std::ofstream(folder / "good.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(frame.data()),
             static_cast<std::streamsize>(frame.size()));
  std::ofstream(folder / "broken.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(broken.data()),
             static_cast<std::streamsize>(broken.size()));
  // Fixture files that cases name: a folder, an empty file, a file at exactly the size bound and
  // one a byte over it.
  fs::create_directory(folder / "a-folder");
  std::ofstream(folder / "empty.dat").flush();
  std::ofstream(folder / "largest.dat").flush();
  // Resizing an empty file makes a sparse file, so 4 MiB costs no writing.
  fs::resize_file(folder / "largest.dat", rc::kMaxFileBytes);  // sparse: quick to make
  std::ofstream(folder / "too-large.dat").flush();
  fs::resize_file(folder / "too-large.dat", rc::kMaxFileBytes + 1);
  const fs::path script = folder / "frames.rc";
  std::ofstream(script) << kGoodLine << c.lines;
  const fs::path output = folder / "table.cpp";
  std::ofstream(output) << kEarlierTable;
  // Taken before the run, so anything the compiler adds or removes in the folder shows up in the
  // comparison.
  const std::vector<std::string> before = Listing(folder);

  // ORVANE_RC is the compiler's path; it takes the script, then the output file.
  const ToolRun run = RunTool({ORVANE_RC, script.string(), output.string()}, folder / "stderr.txt");
  EXPECT_EQ(run.status, 1) << run.error;
  EXPECT_TRUE(OneLine(run.error)) << run.error;
  const std::string where =
      script.string() + (c.line > 0 ? ":" + std::to_string(c.line) + ": " : ": ");
  // rfind at position 0 succeeds only when the error starts with where.
  EXPECT_EQ(run.error.rfind(where, 0), 0u) << run.error;
  EXPECT_NE(run.error.find(c.says), std::string::npos) << run.error;
  EXPECT_EQ(Text(output), kEarlierTable) << "the table of the earlier build is left as it was";
  std::vector<std::string> after = Listing(folder);
  // stderr.txt is made by RunTool itself, not by the compiler, so it is dropped before comparing.
  after.erase(std::remove(after.begin(), after.end(), "stderr.txt"), after.end());
  EXPECT_EQ(after, before) << "nothing is added or removed";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenResources,
    testing::Values(
        RcCase{"FileMissing", "MISSING BITMAP 1033 missing.bmp\n", nullptr, "cannot read \"", 2},
        RcCase{"BitmapIsAFolder", "FRAME BITMAP 1033 a-folder\n", nullptr, "Is a directory", 2},
        RcCase{"DataIsAFolder", "NOTES 10 0 a-folder\n", nullptr, "Is a directory", 2},
        RcCase{"ThreeWords", "\n# next\nFRAME BITMAP 1033\n", nullptr,
               "expected NAME TYPE LANGUAGE FILE", 4},
        RcCase{"FiveWords", "FRAME BITMAP 1033 broken.bmp extra\n", nullptr,
               "expected NAME TYPE LANGUAGE FILE", 2},
        RcCase{"NameWithADash", "FRAME-1 BITMAP 1033 broken.bmp\n", nullptr,
               "a name has letters, digits and '_' only: \"FRAME-1\"", 2},
        RcCase{"TypeUnknownWord", "FRAME ICON 1033 broken.bmp\n", nullptr,
               "TYPE must be a number from 0 to 65535, not \"ICON\"", 2},
        RcCase{"TypeBeyond16Bits", "FRAME 65536 1033 broken.bmp\n", nullptr,
               "TYPE must be a number", 2},
        RcCase{"LanguageWord", "FRAME BITMAP english broken.bmp\n", nullptr,
               "LANGUAGE must be a number from 0 to 65535, not \"english\"", 2},
        RcCase{"LanguageNegative", "FRAME BITMAP -1 broken.bmp\n", nullptr,
               "LANGUAGE must be a number", 2},
        RcCase{"NamedTwiceInOtherCase", "good 2 1033 good.bmp\n", nullptr,
               "\"good\" is named twice", 2},
        RcCase{"NotBM", "FRAME BITMAP 1033 broken.bmp\n", [](Bytes& f) { f[0] = 'X'; },
               "broken.bmp: not a bitmap file (no \"BM\" header)", 2},
        RcCase{"ShorterThanTheFileHeader", "FRAME BITMAP 1033 broken.bmp\n",
               [](Bytes& f) { f.resize(10); }, "not a bitmap file", 2},
        RcCase{"FileSizeMismatch", "FRAME BITMAP 1033 broken.bmp\n",
               [](Bytes& f) { f.push_back(0); },
               "the file header gives 4678 bytes, the file has 4679", 2},
        RcCase{"HeaderCut", "FRAME BITMAP 1033 broken.bmp\n", CutTo(14 + 39),
               "bad bitmap: the header is truncated", 2},
        RcCase{"HeaderSizeUnknown", "FRAME BITMAP 1033 broken.bmp\n", Info32(0, 12),
               "bad bitmap: unknown header size 12", 2},
        RcCase{"LongHeaderCut", "FRAME BITMAP 1033 broken.bmp\n",
               [](Bytes& f) {
                 CutTo(14 + 100)(f);
                 Put32(f, 14, 108);
               },
               "bad bitmap: the header is truncated", 2},
        RcCase{"WidthZero", "FRAME BITMAP 1033 broken.bmp\n", Info32(4, 0),
               "bad bitmap: width 0 out of range", 2},
        RcCase{"WidthNegative", "FRAME BITMAP 1033 broken.bmp\n", Info32(4, 0xFFFFFFC4),
               "bad bitmap: width -60 out of range", 2},
        RcCase{"HeightZero", "FRAME BITMAP 1033 broken.bmp\n", Info32(8, 0),
               "bad bitmap: height 0 out of range", 2},
        RcCase{"HeightHuge", "FRAME BITMAP 1033 broken.bmp\n", Info32(8, 0x80000000),
               "bad bitmap: height -2147483648 out of range", 2},
        RcCase{"TwoPlanes", "FRAME BITMAP 1033 broken.bmp\n", Info16(12, 2),
               "bad bitmap: planes must be 1, not 2", 2},
        RcCase{"TwentyFourBits", "FRAME BITMAP 1033 broken.bmp\n", Info16(14, 24),
               "bad bitmap: only 8 bits per pixel, not 24", 2},
        RcCase{"RunLengthCompressed", "FRAME BITMAP 1033 broken.bmp\n", Info32(16, 1),
               "bad bitmap: compressed bitmaps are not supported", 2},
        RcCase{"TooManyColours", "FRAME BITMAP 1033 broken.bmp\n", Info32(32, 257),
               "bad bitmap: more than 256 palette colours", 2},
        RcCase{"ImageSizeTooSmall", "FRAME BITMAP 1033 broken.bmp\n", Info32(20, 3599),
               "bad bitmap: image size 3599 is less than the pixels' 3600", 2},
        RcCase{"PaletteCut", "FRAME BITMAP 1033 broken.bmp\n", CutTo(14 + 40 + 1023),
               "bad bitmap: the palette is truncated", 2},
        RcCase{"PixelsCut", "FRAME BITMAP 1033 broken.bmp\n", CutTo(4678 - 1),
               "bad bitmap: the pixels are truncated", 2},
        RcCase{"WiderThanItsPixels", "FRAME BITMAP 1033 broken.bmp\n",
               [](Bytes& f) {
                 Info32(4, 61)(f);
                 Info32(20, 0)(f);
               },
               "bad bitmap: the pixels are truncated", 2},
        RcCase{"IndexBeyondPalette", "FRAME BITMAP 1033 broken.bmp\n", Info32(32, 1),
               "beyond the palette's 1", 2},
        RcCase{"DataEmpty", "\nNOTES 10 0 empty.dat\n", nullptr, "empty.dat: the file is empty", 3},
        RcCase{"BitmapEmpty", "FRAME BITMAP 1033 empty.dat\n", nullptr,
               "empty.dat: the file is empty", 2},
        RcCase{"DataBeyondTheBound", "BIG 10 0 largest.dat\nNOTES 10 0 too-large.dat\n", nullptr,
               "too-large.dat: the file is larger than 4 MiB, the most a resource may hold", 3},
        RcCase{"DataEndless", "NOTES 10 0 /dev/zero\n", nullptr,
               "/dev/zero: the file is larger than 4 MiB", 2}),
    [](const auto& p) { return std::string(p.param.name); });

// Faults of the whole script or the output, where no line is to blame.
TEST(ResourceCompiler, RefusesAMissingScriptAFolderAndAnUnwritableTable) {
  const fs::path folder = TestFolder("rc-whole-script");
  const fs::path error = folder / "stderr.txt";
  const fs::path output = folder / "table.cpp";
  // Each case gives the script and output paths and the whole error text expected.
  struct {
    const char* name;
    fs::path script;
    fs::path output;
    std::string says;
  } cases[] = {
      {"missing script", folder / "none.rc", output,
       (folder / "none.rc").string() + ": cannot read the script: No such file or directory"},
      {"script is a folder", folder, output,
       folder.string() + ": cannot read the script: Is a directory"},
      {"endless script", "/dev/zero", output, "/dev/zero: the script is larger than 1 MiB"},
      {"table in a missing folder", folder / "good.rc", folder / "no-such" / "table.cpp",
       (folder / "no-such" / "table.cpp").string() +
           ": cannot write the table: No such file or directory"},
  };
  // A script with only a comment is valid, so the unwritable-table case fails only on the output.
  std::ofstream(folder / "good.rc") << "# nothing but a comment\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for every case, so each case checks the earlier table afresh.
    std::ofstream(output) << kEarlierTable;
    const ToolRun run = RunTool({ORVANE_RC, c.script.string(), c.output.string()}, error);
    EXPECT_EQ(run.status, 1) << run.error;
    // The whole error text must match, not just a part of it.
    EXPECT_EQ(run.error, c.says + "\n");
    EXPECT_EQ(Text(output), kEarlierTable) << "the table of the earlier build is left as it was";
    // The compiler must not create the missing folder to write the table.
    EXPECT_FALSE(fs::exists(folder / "no-such"));
  }
}

// The compiler removes nothing it did not make: not the script when the arguments are swapped,
// not a device or a folder named as the output. Each is refused with status 1 and one line, and
// the folder holds what it held before.
TEST(ResourceCompiler, NeverRemovesWhatItDidNotCreate) {
  const fs::path folder = TestFolder("rc-removes-nothing");
  const Bytes frame = FrameFile();
  std::ofstream(folder / "good.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(frame.data()),
             static_cast<std::streamsize>(frame.size()));
  const fs::path script = folder / "frames.rc";
  const fs::path bad = folder / "bad.rc";
  const fs::path table = folder / "table.cpp";
  const fs::path empty = folder / "empty-folder";
  std::ofstream(script) << kGoodLine;
  std::ofstream(bad) << "FRAME BITMAP 1033\n";
  std::ofstream(table) << kEarlierTable;
  fs::create_directory(empty);
  // Kept to show that the script's text survives being named as the output.
  const std::string scriptText = Text(script);
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string says;
  } cases[] = {
      {"arguments swapped",
       {table.string(), script.string()},
       table.string() + ":1: expected NAME TYPE LANGUAGE FILE"},
      {"bad script into /dev/null",
       {bad.string(), "/dev/null"},
       bad.string() + ":1: expected NAME TYPE LANGUAGE FILE"},
      {"good script into /dev/null",
       {script.string(), "/dev/null"},
       "/dev/null: cannot write the table: it exists and is not a regular file"},
      {"bad script into an empty folder",
       {bad.string(), empty.string()},
       bad.string() + ":1: expected NAME TYPE LANGUAGE FILE"},
      {"good script into an empty folder",
       {script.string(), empty.string()},
       empty.string() + ": cannot write the table: it exists and is not a regular file"},
      {"the script as its own output",
       {script.string(), script.string()},
       script.string() + ": the output is the script itself"},
  };
  // One listing for all cases: every run must leave the folder exactly as it was.
  const std::vector<std::string> before = Listing(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{ORVANE_RC};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // Standard error goes to another folder, so the stderr file does not change this folder's
    // listing.
    const ToolRun run = RunTool(arguments, fs::path(TestFolder("rc-removes-nothing-stderr")) / "e");
    EXPECT_EQ(run.status, 1) << run.error;
    EXPECT_EQ(run.error, c.says + "\n");
    EXPECT_EQ(Listing(folder), before);
    EXPECT_EQ(Text(script), scriptText);
    EXPECT_EQ(Text(table), kEarlierTable);
    EXPECT_TRUE(fs::is_directory(empty));
    // /dev/null must still be a character device after the compiler was told to write to it.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
}

TEST(ResourceCompiler, GoodScriptWritesTheTableAndWrongArgumentsGiveTheUsage) {
  const fs::path folder = TestFolder("rc-good");
  const Bytes frame = FrameFile();
  std::ofstream(folder / "good.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(frame.data()),
             static_cast<std::streamsize>(frame.size()));
  std::ofstream(folder / "frames.rc") << kGoodLine;
  const fs::path output = folder / "table.cpp";
  const ToolRun good =
      RunTool({ORVANE_RC, (folder / "frames.rc").string(), output.string()}, folder / "stderr.txt");
  EXPECT_EQ(good.status, 0) << good.error;
  EXPECT_EQ(good.error, "");
  std::ifstream table(output);
  const std::string text{std::istreambuf_iterator<char>(table), {}};
  // The generated table must hold the good line's name, language and data symbol.
  EXPECT_NE(text.find("\"GOOD\", 1033, kData0"), std::string::npos) << "the fixture line is good";

  const ToolRun usage =
      RunTool({ORVANE_RC, (folder / "frames.rc").string()}, folder / "stderr.txt");
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.error, "usage: orvane_rc SCRIPT OUTPUT.cpp\n");
}

}  // namespace

namespace {

// A trace that cannot be written is not a run that succeeded.
TEST(TraceWrite, AFullDeviceIsSaidOnceAndEndsWithStatus2) {
  RunOptions options;
  options.keys = "hold 1 ESC\n";
  // Every write to /dev/full fails with "No space left on device", so the trace cannot be written.
  options.environment = {{"ORVANE_TRACE", "/dev/full"}};
  const ProgramRun run = RunProgram("orvane", options);
  // A failed trace write gives status 2 even when the key script itself ends normally.
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(OneLine(run.error)) << run.error;
  EXPECT_NE(run.error.find("ORVANE_TRACE: cannot write the trace: No space left on device"),
            std::string::npos)
      << run.error;
}

// The trace and the key script are one file: opening the trace would empty the script before it
// is read. Refused however the two paths name the file, and the script is left as it was.
TEST(TraceWrite, OverTheKeyScriptIsRefusedAndTheScriptKept) {
  const fs::path folder = TestFolder("trace-over-keys");
  const fs::path keys = folder / "keys.txt";
  const std::string script = "hold 1 ESC\n";
  std::ofstream(keys) << script;
  // Three names for one file: the file itself, a symbolic link to it and a hard link to it.
  fs::create_symlink(keys, folder / "symlink.txt");
  fs::create_hard_link(keys, folder / "hardlink.txt");
  for (const char* trace : {"keys.txt", "symlink.txt", "hardlink.txt"}) {
    SCOPED_TRACE(trace);
    // Rewritten for each name, so an earlier case that emptied the script cannot hide a later
    // fault.
    std::ofstream(keys) << script;
    RunOptions options;
    options.environment = {{"ORVANE_KEYS", keys.string()},
                           {"ORVANE_TRACE", (folder / trace).string()}};
    // The refusal comes at once; a run over an emptied script would never end.
    options.timeoutSeconds = 5;
    const ProgramRun run = RunProgram("orvane2", options);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(OneLine(run.error)) << run.error;
    // Unlike the other cases, this one checks that the message begins with the program's name.
    EXPECT_EQ(run.error.rfind("orvane2: ORVANE_TRACE: ", 0), 0u) << run.error;
    std::ifstream in(keys);
    const std::string now{std::istreambuf_iterator<char>(in), {}};
    // A changed script is reported with its size and start, to show what overwrote it.
    EXPECT_TRUE(now == script) << "the script now holds " << now.size()
                               << " bytes, from: " << now.substr(0, 80);
  }
}

}  // namespace
