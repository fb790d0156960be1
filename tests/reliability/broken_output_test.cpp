// Outputs that break under a running program, on the headless driver: standard error closed
// before it starts, a trace pipe whose reader leaves, a snap whose file can no longer be written.
// The run says what broke once, goes on where it can and ends with status 2: nothing lands where
// it does not belong, no signal ends the process, and no later snap is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using orvane_test::TestFolder;

constexpr const char* kPoll = "DirectInputDevice.GetDeviceStateKeyboard(";

// How orvane2 is started: its platform environment (ORVANE_VIDEO is always headless) and its
// standard descriptors. Standard error goes to a file unless it is closed or the pipe.
struct Launch {
  std::vector<std::pair<std::string, std::string>> environment;
  bool closeError = false;  // standard error closed at start, as with 2>&-
  int pipe = -1;            // 1 or 2: that descriptor is a pipe whose other end the test reads
};

struct Ended {
  int status = -1;    // the exit status; -1 when the process did not exit
  int signal = 0;     // the signal that ended it, 0 when none did
  bool hung = false;  // still running after 30 s, so killed
  std::string error;  // standard error, when it went to the file
};

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// orvane2, started in folder, with the read end of its pipe (when it has one) open in the test.
class Child {
 public:
  Child(const fs::path& folder, const Launch& launch)
      : errorPath_(folder / "stderr.txt"), pipe_(nullptr, &std::fclose) {
    int ends[2] = {-1, -1};
    if (launch.pipe > 0 && ::pipe(ends) != 0) throw std::runtime_error("pipe failed");
    const std::string executable = std::string(ORVANE_BIN_DIR) + "/orvane2";
    child_ = fork();
    if (child_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(open(errorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      if (launch.pipe > 0) dup2(ends[1], launch.pipe);
      if (launch.closeError) close(2);
      for (int fd = 3; fd < 64; ++fd) close(fd);
      setenv("ORVANE_VIDEO", "headless", 1);
      for (const char* name : {"ORVANE_TRACE", "ORVANE_KEYS", "ORVANE_FAILPOINTS"}) unsetenv(name);
      for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
      execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (launch.pipe > 0) {
      close(ends[1]);
      pipe_.reset(fdopen(ends[0], "r"));
    }
  }

  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  ~Child() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }

  // The next line from the pipe without its line break; false at its end.
  bool ReadLine(std::string& line) {
    line.clear();
    for (int c = std::fgetc(pipe_.get()); c != EOF; c = std::fgetc(pipe_.get())) {
      if (c == '\n') return true;
      line += static_cast<char>(c);
    }
    return !line.empty();
  }

  // The reader leaves: the program's next write to the pipe finds nobody.
  void CloseReader() { pipe_.reset(); }

  Ended Wait() {
    Ended ended;
    int waitStatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(child_, &waitStatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child_, SIGKILL);
        waitpid(child_, &waitStatus, 0);
        ended.hung = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    child_ = -1;
    if (WIFEXITED(waitStatus)) ended.status = WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) ended.signal = WTERMSIG(waitStatus);
    std::ifstream in(errorPath_);
    ended.error.assign(std::istreambuf_iterator<char>(in), {});
    return ended;
  }

 private:
  fs::path errorPath_;
  File pipe_;
  pid_t child_ = -1;
};

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A PNG written whole: the signature first, the IEND chunk last.
bool WholePng(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const std::string signature = "\x89PNG\r\n\x1a\n";
  const std::string end("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  return bytes.size() > signature.size() + end.size() && bytes.starts_with(signature) &&
         bytes.ends_with(end);
}

// Standard error closed at start: the trace file must not take its place, or the run time's report
// would land inside the trace.
TEST(BrokenOutput, StandardErrorClosedAtStartLeavesTheReportOutOfTheTrace) {
  const fs::path folder = TestFolder("broken-output-stderr-closed");
  const fs::path trace = folder / "trace.txt";
  std::ofstream(folder / "keys.txt") << "hold 100\n";
  Launch launch;
  // The failed flip is handled; the restore that then fails inside the handler is reported.
  launch.environment = {
      {"ORVANE_TRACE", trace.string()},
      {"ORVANE_KEYS", (folder / "keys.txt").string()},
      {"ORVANE_FAILPOINTS", "DirectDrawSurface7.Flip@3;DirectDraw7.RestoreDisplayMode@1+"}};
  launch.closeError = true;
  Child child(folder, launch);
  const Ended ended = child.Wait();
  EXPECT_FALSE(ended.hung);
  EXPECT_EQ(ended.status, 2);
  const std::vector<std::string> lines = Lines(trace);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "Runtime.End(2)");
  EXPECT_EQ(lines.end()[-2], "Runtime.Report(-2147467259, \"injected failure\")");
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("run-time error"), std::string::npos) << "the report is in the trace";
  }
}

// A trace whose reader leaves after the first line, as in `orvane2 | head -1`: the write that
// finds nobody is an error said once (where standard error still leads somewhere), not SIGPIPE;
// the run goes on and the snap after the script's last hold is still written.
struct PipeCase {
  const char* name;
  const char* trace;  // ORVANE_TRACE
  int pipe;           // the descriptor the trace goes to
  const char* says;   // standard error, or nullptr when standard error is the pipe
};

void PrintTo(const PipeCase& c, std::ostream* os) {
  *os << c.name;
}

class TraceReaderLeaves : public testing::TestWithParam<PipeCase> {};

TEST_P(TraceReaderLeaves, IsSaidOnceAndTheRunEndsWithStatus2) {
  const PipeCase& c = GetParam();
  const fs::path folder = TestFolder(std::string("broken-output-pipe-") + c.name);
  // Megabytes of trace: the program is still writing long after the pipe's buffer is full.
  std::ofstream(folder / "keys.txt") << "hold 3000\nhold 1 ESC\nsnap end.png\n";
  Launch launch;
  launch.environment = {{"ORVANE_TRACE", c.trace}, {"ORVANE_KEYS", (folder / "keys.txt").string()}};
  launch.pipe = c.pipe;
  Child child(folder, launch);
  std::string first;
  ASSERT_TRUE(child.ReadLine(first));
  EXPECT_EQ(first.rfind("Root.DirectDrawCreate(", 0), 0u) << first;
  child.CloseReader();
  const Ended ended = child.Wait();
  EXPECT_FALSE(ended.hung);
  EXPECT_EQ(ended.signal, 0) << "ended by signal " << ended.signal;
  EXPECT_EQ(ended.status, 2);
  if (c.says != nullptr) {
    EXPECT_EQ(ended.error, c.says);
  }
  EXPECT_TRUE(WholePng(folder / "end.png")) << "the snap at the end";
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, TraceReaderLeaves,
    testing::Values(PipeCase{"StandardOutput", "/dev/stdout", 1,
                             "orvane2: ORVANE_TRACE: cannot write the trace: Broken pipe\n"},
                    PipeCase{"StandardError", "-", 2, nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

// A snap whose file cannot be written when it is due, though it could when the script was read.
// The trace goes to a pipe that the test reads: the program cannot run more than the pipe's
// buffer ahead of the test, so the snap is broken long before the 3000-pass hold ends.
struct SnapCase {
  const char* name;
  const char* snap;  // the snap that fails, in the script's folder
  std::function<void(const fs::path&)> breakIt;
};

void PrintTo(const SnapCase& c, std::ostream* os) {
  *os << c.name;
}

class SnapFailsMidRun : public testing::TestWithParam<SnapCase> {};

TEST_P(SnapFailsMidRun, IsSaidOnceAndLaterSnapsAreWritten) {
  const SnapCase& c = GetParam();
  const fs::path folder = TestFolder(std::string("broken-output-snap-") + c.name);
  fs::create_directory(folder / "shots");
  std::ofstream(folder / "keys.txt") << "hold 1\nsnap first.png\nhold 3000\nsnap " << c.snap
                                     << "\nhold 1\nsnap later.png\nhold 1 ESC\nsnap end.png\n";
  Launch launch;
  launch.environment = {{"ORVANE_TRACE", "/dev/stdout"},
                        {"ORVANE_KEYS", (folder / "keys.txt").string()}};
  launch.pipe = 1;
  Child child(folder, launch);
  std::vector<std::string> trace;
  int polls = 0;
  std::string line;
  while (polls < 3 && child.ReadLine(line)) {
    trace.push_back(line);
    if (line.starts_with(kPoll)) ++polls;
  }
  ASSERT_EQ(polls, 3) << "the run ended early";
  ASSERT_TRUE(WholePng(folder / "first.png")) << "the first snap, before the break";
  c.breakIt(folder);
  while (child.ReadLine(line)) trace.push_back(line);
  const Ended ended = child.Wait();
  EXPECT_FALSE(ended.hung);
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ended.error.find('\n'), ended.error.size() - 1) << "one line: " << ended.error;
  EXPECT_EQ(ended.error.rfind("orvane2: ORVANE_KEYS: snap: ", 0), 0u) << ended.error;
  EXPECT_NE(ended.error.find(c.snap), std::string::npos) << ended.error;
  EXPECT_EQ(trace.back(), "Runtime.End(2)");
  for (const char* later : {"later.png", "end.png"}) {
    EXPECT_TRUE(WholePng(folder / later)) << later;
  }
}

INSTANTIATE_TEST_SUITE_P(Breaks, SnapFailsMidRun,
                         testing::Values(SnapCase{"FolderRemoved", "shots/mid.png",
                                                  [](const fs::path& folder) {
                                                    fs::remove_all(folder / "shots");
                                                  }},
                                         SnapCase{"NameTakenByAFolder", "mid.png",
                                                  [](const fs::path& folder) {
                                                    fs::create_directory(folder / "mid.png");
                                                  }}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
