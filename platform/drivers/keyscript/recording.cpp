#include "platform/drivers/keyscript/recording.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#include "platform/drivers/shared/keys.h"

namespace drivers::keyscript {
namespace {

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::int32_t kMostPolls = std::numeric_limits<std::int32_t>::max();
constexpr std::string_view kHeader =
    "# Recorded with ORVANE_RECORD: one hold per run of keyboard polls. ORVANE_KEYS plays it.\n";

// The line still open, kept where a signal handler can finish it at any moment: its keys change
// only while the signals are held, its count is atomic.
struct OpenLine {
  int fd = -1;
  std::array<char, 255 * 12> keys{};  // " NAME" or " CODE" for each key down
  std::size_t keysLength = 0;
  std::atomic<std::int32_t> polls{0};
};
static_assert(std::atomic<std::int32_t>::is_always_lock_free);

OpenLine openLine;
std::array<struct sigaction, kSignals.size()> before{};  // the actions the recording replaced
std::array<bool, kSignals.size()> replaced{};

constexpr std::size_t kLineMost = sizeof("hold 2147483647") + sizeof(OpenLine::keys) + 1;

// All of `length` bytes; false when the file refuses them. Async-signal-safe.
bool WriteAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// The open line, "hold N KEYS\n", into `out`; its length. Async-signal-safe.
std::size_t FormatLine(std::int32_t polls, char* out) {
  std::size_t n = 0;
  for (const char c : std::string_view("hold ")) out[n++] = c;
  std::array<char, 10> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + polls % 10);
    polls /= 10;
  } while (polls > 0);
  while (count > 0) out[n++] = digits[--count];
  std::memcpy(out + n, openLine.keys.data(), openLine.keysLength);
  n += openLine.keysLength;
  out[n++] = '\n';
  return n;
}

bool WriteOpenLine() {
  const std::int32_t polls = openLine.polls.load();
  if (polls == 0) return true;
  std::array<char, kLineMost> line;
  return WriteAll(openLine.fd, line.data(), FormatLine(polls, line.data()));
}

void OnSignal(int signal) {
  const int savedErrno = errno;
  WriteOpenLine();
  // The process ends by the signal, as it would have without the recording: the signal is held
  // while its handler runs, and taken with its default action as the handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
  errno = savedErrno;
}

sigset_t RecordingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kSignals) sigaddset(&set, signal);
  return set;
}

// Holds the signals for its lifetime: the handler never meets a line half changed.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = RecordingSignals();
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A signal that is ignored (a background job's SIGINT) or handled by someone else keeps that.
void InstallHandlers() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    replaced[i] = false;
    if (sigaction(kSignals[i], nullptr, &before[i]) != 0 ||
        (before[i].sa_flags & SA_SIGINFO) != 0 || before[i].sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_mask = RecordingSignals();
    action.sa_flags = SA_RESTART;
    replaced[i] = sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

void RemoveHandlers() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (replaced[i]) sigaction(kSignals[i], &before[i], nullptr);
    replaced[i] = false;
  }
}

std::string SystemReason(int error) {
  return std::error_code(error, std::generic_category()).message();
}

class Recorder final : public Keyboard {
 public:
  Recorder(std::unique_ptr<Keyboard> keyboard, std::unique_ptr<RecordFile> file)
      : keyboard_(std::move(keyboard)), file_(std::move(file)) {
    if (openLine.fd >= 0) throw Fault("ORVANE_RECORD: a recording runs already");
    openLine.fd = file_->descriptor();
    openLine.keysLength = 0;
    openLine.polls = 0;
    Check(WriteAll(openLine.fd, kHeader.data(), kHeader.size()));
    InstallHandlers();
  }
  ~Recorder() override { Close(); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void Poll(std::array<std::uint8_t, 256>& state) override {
    keyboard_->Poll(state);
    std::bitset<256> down;
    for (std::size_t code = 1; code < state.size(); ++code) down[code] = (state[code] & 0x80) != 0;
    if (down == keys_ && openLine.polls.load() > 0 && openLine.polls.load() < kMostPolls) {
      ++openLine.polls;
      return;
    }
    const SignalsHeld held;
    Check(WriteOpenLine());
    keys_ = down;
    openLine.keysLength = 0;
    for (std::size_t code = 1; code < down.size(); ++code) {
      if (down[code]) AddKey(static_cast<std::uint8_t>(code));
    }
    openLine.polls = 1;
  }

  bool Finish() override {
    const bool finished = keyboard_->Finish();
    Close();
    return finished && !failed_;
  }

 private:
  // " NAME", or " CODE" for a key the table names not; nothing allocated, as Poll runs every
  // pass.
  void AddKey(std::uint8_t code) {
    char* out = openLine.keys.data() + openLine.keysLength;
    *out++ = ' ';
    const std::string_view name = keys::NameOfScanCode(code);
    if (!name.empty()) {
      out = std::copy(name.begin(), name.end(), out);
    } else {
      out = std::to_chars(out, out + 3, static_cast<unsigned>(code)).ptr;
    }
    openLine.keysLength = static_cast<std::size_t>(out - openLine.keys.data());
  }

  void Close() {
    if (closed_) return;
    {
      const SignalsHeld held;
      Check(WriteOpenLine());
      openLine.polls = 0;
      openLine.fd = -1;
    }
    RemoveHandlers();
    closed_ = true;
  }

  // A file that refuses a line is said once; the run goes on, and ends with status 2.
  void Check(bool written) {
    if (written || failed_) return;
    failed_ = true;
    std::fprintf(stderr, "%s: ORVANE_RECORD: cannot write \"%s\": %s\n",
                 program_invocation_short_name, file_->path().c_str(), SystemReason(errno).c_str());
  }

  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<RecordFile> file_;
  std::bitset<256> keys_;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace

RecordFile::RecordFile(const std::string& path)
    : path_(path), fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
  if (fd_ < 0) {
    throw environment::BadEnvironment("ORVANE_RECORD: cannot open \"" + path +
                                      "\": " + SystemReason(errno));
  }
}

RecordFile::~RecordFile() {
  close(fd_);
}

std::unique_ptr<Keyboard> Record(std::unique_ptr<Keyboard> keyboard,
                                 std::unique_ptr<RecordFile> file) {
  return std::make_unique<Recorder>(std::move(keyboard), std::move(file));
}

}  // namespace drivers::keyscript
