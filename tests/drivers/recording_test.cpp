// Recording (ORVANE_RECORD): the polls of a keyboard written as a key script that plays them back
// poll for poll, however the process ends.
#include "platform/drivers/keyscript/recording.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/drivers/keyscript/keyscript.h"

namespace {

namespace fs = std::filesystem;
using State = std::array<std::uint8_t, 256>;

// Plays a list of states, one a poll; after the list no key is down.
class ListKeyboard final : public drivers::Keyboard {
 public:
  // The `finishes` flag is all that Finish reports, so a test can hand the recorder a keyboard
  // whose own Finish fails.
  explicit ListKeyboard(std::vector<State> states, bool finishes = true)
      : states_(std::move(states)), finishes_(finishes) {}
  // Past the end of the list every poll writes an all-zero state, so polling more often than there
  // are states reads as no key down rather than running off the vector.
  void Poll(State& state) override { state = next_ < states_.size() ? states_[next_++] : State{}; }
  bool Finish() override { return finishes_; }

 private:
  std::vector<State> states_;
  std::size_t next_ = 0;
  bool finishes_;
};

// Only the byte of each listed code is set; the rest stay zero. The default 0x80 is the down bit,
// and other values such as 0x81 or 0x7F let the cases show that only that bit counts.
State Down(std::initializer_list<int> codes, std::uint8_t value = 0x80) {
  State state{};
  for (const int code : codes) state[static_cast<std::size_t>(code)] = value;
  return state;
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes that run at the same time apart;
    // TearDown removes the whole folder.
    folder_ = fs::temp_directory_path() / ("orvane-recording-" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path File(const char* name) const { return folder_ / name; }

  // Records the states, polled in order, into `file`.
  static bool Record(const std::vector<State>& states, const fs::path& file) {
    // Finish's result is returned, so a caller sees false both when a write failed and when the
    // wrapped keyboard's own Finish said false.
    auto recorder =
        drivers::keyscript::Record(std::make_unique<ListKeyboard>(states),
                                   std::make_unique<drivers::keyscript::RecordFile>(file));
    State state{};
    // One poll per state, in order, so the recorder sees each listed state exactly once; `state`
    // only receives what the recorder passes on.
    for (std::size_t i = 0; i < states.size(); ++i) recorder->Poll(state);
    return recorder->Finish();
  }

  // The lines of a file that are not comments.
  static std::vector<std::string> Holds(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      // Lines starting with '#' are dropped, so the cases compare only the hold lines.
      if (!line.starts_with('#')) lines.push_back(line);
    }
    return lines;
  }

  // What the file plays back, as one state a poll, for `polls` polls.
  static std::vector<State> Played(const fs::path& file, std::size_t polls) {
    // The second argument is a callback taking a path; here it does nothing.
    drivers::keyscript::ScriptedKeys keys(drivers::keyscript::LoadKeyScript(file),
                                          [](const fs::path&) {});
    // Each slot is filled by one Poll in order, so played[i] lines up with recorded poll i.
    std::vector<State> states(polls);
    for (State& state : states) keys.Poll(state);
    return states;
  }

  fs::path folder_;
};

// A hold counts a run of equal polls and lists the keys down in it. For example, two empty polls,
// three of 205 and one of 1 become "hold 2", "hold 3 RIGHT" and "hold 1 ESC". In the last case 30
// with 0x81, then 30, give "hold 2 A"; 31 with only 0x7F is no key, so it gives "hold 1".
TEST_F(Recording, EachRunOfPollsIsOneHoldThatPlaysBack) {
  const struct {
    const char* name;
    std::vector<State> polls;
    std::vector<std::string> lines;
  } cases[] = {
      {"no poll", {}, {}},
      {"runs of the same keys",
       {Down({}), Down({}), Down({205}), Down({205}), Down({205}), Down({1})},
       {"hold 2", "hold 3 RIGHT", "hold 1 ESC"}},
      {"keys by scan code order, names where the table has them, else codes",
       {Down({205, 2, 200, 84, 255})},
       {"hold 1 2 84 UP RIGHT 255"}},
      {"a run that comes back is a new hold",
       {Down({24}), Down({23}), Down({24})},
       {"hold 1 O", "hold 1 I", "hold 1 O"}},
      {"only the down bit counts; code 0 is no key",
       {Down({30, 0}, 0x81), Down({30}), Down({31}, 0x7F)},
       {"hold 2 A", "hold 1"}},
  };
  // Every case records into the same path, and the expected lines assume each recording starts
  // that file afresh.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = File("record.txt");
    ASSERT_TRUE(Record(c.polls, file));
    EXPECT_EQ(Holds(file), c.lines);
    const std::vector<State> played = Played(file, c.polls.size());
    for (std::size_t i = 0; i < c.polls.size(); ++i) {
      State down{};
      // The expected playback keeps only bit 0x80 and leaves code 0 at zero. So 0x81 on code 30
      // plays back as 0x80, and 0x7F on code 31 plays back as 0.
      for (std::size_t code = 1; code < 256; ++code) down[code] = c.polls[i][code] & 0x80;
      EXPECT_EQ(played[i], down) << "poll " << i;
    }
  }
}

// A child records `polls` polls of RIGHT, then of UP, and is sent `signal`; it ends by the signal
// where the recording's handler takes it, else it finishes and exits with 0.
int RecordThenSignal(const fs::path& file, int polls, int signal, bool ignored) {
  // The child records and ends itself; the parent only waits and returns the raw wait status for
  // the caller to decode.
  const pid_t child = fork();
  if (child == 0) {
    // The signal is ignored before Record runs, so the recording starts with it already ignored.
    // The test expects it to stay ignored and the child to reach _exit with 0.
    if (ignored) ::signal(signal, SIG_IGN);
    std::vector<State> states(static_cast<std::size_t>(polls), Down({205}));
    // With polls = 5 this gives five states of 205 (RIGHT) followed by five of 200 (UP), which the
    // signal test expects as "hold 5 RIGHT" and "hold 5 UP".
    states.resize(static_cast<std::size_t>(2 * polls), Down({200}));
    auto recorder =
        drivers::keyscript::Record(std::make_unique<ListKeyboard>(states),
                                   std::make_unique<drivers::keyscript::RecordFile>(file));
    State state{};
    for (const State& s : states) {
      // The loop only counts polls; the state itself is not used.
      static_cast<void>(s);
      recorder->Poll(state);
    }
    // The signal is raised before Finish. Where it ends the process, Finish never runs, yet the
    // test still expects both holds in the file.
    raise(signal);
    // _exit skips atexit handlers and stdio flushing inherited from the test process; 3 marks a
    // Finish that returned false.
    _exit(recorder->Finish() ? 0 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST_F(Recording, ASignalEndsTheProcessWithTheFileWhole) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const fs::path file = File("signal.txt");
    const int status = RecordThenSignal(file, 5, signal, false);
    // This is an assertion so WTERMSIG is never read from a status that was a normal exit.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(Holds(file), (std::vector<std::string>{"hold 5 RIGHT", "hold 5 UP"}));
  }
}

TEST_F(Recording, AnIgnoredSignalStaysIgnored) {
  const fs::path file = File("ignored.txt");
  const int status = RecordThenSignal(file, 3, SIGTERM, true);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Holds(file), (std::vector<std::string>{"hold 3 RIGHT", "hold 3 UP"}));
}

TEST_F(Recording, AFileThatCannotBeMadeOrWrittenIsSaid) {
  try {
    drivers::keyscript::RecordFile file(File("missing/record.txt"));
    ADD_FAILURE() << "opened a file in a folder that does not exist";
  } catch (const environment::BadEnvironment& e) {
    const std::string message = e.what();
    // rfind at position 0 checks that the message starts with this prefix.
    EXPECT_EQ(message.rfind("ORVANE_RECORD: cannot open \"", 0), 0u) << message;
    EXPECT_NE(message.find("missing/record.txt"), std::string::npos) << message;
  }
  // A full disk: the run goes on, and the recording says it did not finish.
  testing::internal::CaptureStderr();
  // /dev/full opens but fails every write, so the recorder must get through the polls, return
  // false from Finish and name the file on standard error.
  const bool finished = Record({Down({1})}, "/dev/full");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(finished);
  EXPECT_NE(said.find("ORVANE_RECORD: cannot write \"/dev/full\""), std::string::npos) << said;
}

TEST_F(Recording, TheKeyboardsOwnFinishStillCounts) {
  auto recorder = drivers::keyscript::Record(
      std::make_unique<ListKeyboard>(std::vector<State>{}, false),
      std::make_unique<drivers::keyscript::RecordFile>(File("record.txt")));
  // No write fails here, and the recorder's Finish must still be false because the keyboard's own
  // Finish is.
  EXPECT_FALSE(recorder->Finish());
}

}  // namespace
