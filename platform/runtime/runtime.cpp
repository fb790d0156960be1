#include "platform/runtime/runtime.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/drivers/driver.h"
#include "platform/environment/environment.h"
#include "platform/runtime/service.h"
#ifdef __EMSCRIPTEN__
#include "platform/drivers/web/query.h"
#endif

namespace runtime {
namespace {

struct State {
  Long window = 0;
  bool raised = false;    // an error was raised during the run
  bool reported = false;  // an error reached the run time
};

State& state() {
  static State s;
  return s;
}

const char* ProgramName() {
  return program_invocation_short_name;
}

void Say(std::string_view line) {
  std::fprintf(stderr, "%s: %.*s\n", ProgramName(), static_cast<int>(line.size()), line.data());
}

// Standard descriptors that are closed at start are opened on /dev/null first: otherwise the next
// file opened (a trace, the window system's connection) takes one, and a report or a stray
// message lands in it.
void OpenStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = open("/dev/null", O_RDWR);
      if (opened != fd && opened >= 0) close(opened);
    }
  }
}

// Where the platform environment comes from: the process's variables, or in the browser the
// page's query string.
const char* Variable(const char* name) {
#ifdef __EMSCRIPTEN__
  return drivers::web::QueryValue(name);
#else
  return std::getenv(name);
#endif
}

void WriteEnd(int status) {
  trace::Call call(trace::Op::RuntimeEnd);
  if (trace::Args* a = call.args()) a->Int(status);
  call.Done();
  trace::Close();
  std::fflush(stdout);
  std::fflush(stderr);
}

[[noreturn]] void EndWith(int status) {
  if (!drivers::Close()) status = 2;
  if (trace::WriteFailed()) status = 2;
  WriteEnd(status);
  std::_Exit(status);
}

// The window system is gone: what the keyboard still owes (a key script's snaps) is written,
// nothing more is said to the window system, and the process ends.
void DisplayLost(const std::string& why) {
  Say(why);
  drivers::Abandon();
  WriteEnd(2);
  std::_Exit(2);
}

[[noreturn]] void Report(Long code, std::string_view text) {
  state().reported = true;
  trace::Call call(trace::Op::RuntimeReport);
  if (trace::Args* a = call.args()) a->Int(code).Str(text);
  call.Done();
  const std::string message = "run-time error " + std::to_string(code) + ": " + std::string(text);
  Say(message);
  drivers::video().ShowReport(message);
  EndWith(2);
}

}  // namespace

void Open(const FormSettings& form) {
  OpenStandardStreams();
  // A trace or report written to a pipe whose reader left fails as a write, not as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    const environment::Environment environment = environment::Read(&Variable);
    try {
      trace::Open(environment.trace, environment.failpoints);
    } catch (const trace::OpenError& e) {
      throw environment::BadEnvironment(std::string("ORVANE_TRACE: ") + e.what());
    }
    drivers::Open(environment, drivers::Host{&DisplayLost});
    const drivers::WindowSettings window{form.caption,          form.widthTwips / 15,
                                         form.heightTwips / 15, form.backColor,
                                         form.borderStyle != 0, form.showInTaskbar};
    state().window = drivers::video().CreateWindow(window);
  } catch (const environment::BadEnvironment& e) {
    // Nothing is drawn: the environment is refused before the form loads.
    Say(e.what());
    std::_Exit(2);
  } catch (const std::bad_alloc&) {
    Say("out of memory while starting");
    std::_Exit(2);
  } catch (const std::exception& e) {
    // The platform could not start (no renderer, a screen it cannot draw on): one line, and the
    // drivers that did start are closed.
    Say(e.what());
    drivers::Close();
    WriteEnd(2);
    std::_Exit(2);
  }
}

void Start(const FormSettings& form, void (*formLoad)()) {
  Open(form);
  try {
    formLoad();
    End();
  } catch (const Error& e) {
    Report(e.code(), e.what());
  } catch (const std::bad_alloc&) {
    Report(7, "Out of memory");
  } catch (const std::exception& e) {
    Report(51, e.what());
  }
}

Long hWnd() {
  return state().window;
}

void ShowForm() {
  trace::Call call(trace::Op::RuntimeShowForm);
  Enter(call);
  Drive(call, [] { drivers::video().ShowWindow(); });
  call.Ok();
}

void DoEvents() {
  trace::Call call(trace::Op::RuntimeDoEvents);
  Enter(call);
  Drive(call, [] { drivers::video().HandleMessages(); });
  call.Ok();
}

void End() {
  const State& s = state();
  EndWith(s.reported ? 2 : s.raised ? 1 : 0);
}

void Raise(Long code, std::string_view text) {
  trace::Call call(trace::Op::RuntimeRaise);
  if (trace::Args* a = call.args()) a->Int(code).Str(text);
  call.Done();
  state().raised = true;
  throw Error(code, std::string(text));
}

Integer AddInteger(Integer a, Integer b) {
  const int sum = a + b;
  if (sum > INT16_MAX || sum < INT16_MIN) Raise(kOverflow, "Overflow");
  return static_cast<Integer>(sum);
}

Integer SubtractInteger(Integer a, Integer b) {
  const int difference = a - b;
  if (difference > INT16_MAX || difference < INT16_MIN) Raise(kOverflow, "Overflow");
  return static_cast<Integer>(difference);
}

void CheckIndex(Long index, Long lower, Long upper) {
  if (index < lower || index > upper) Raise(kSubscriptOutOfRange, "Subscript out of range");
}

void RaiseNothing() {
  Raise(kObjectNotSet, "Object variable not set");
}

void Enter(trace::Call& call) {
  if (call.injected()) Fail(call, kUnspecifiedFailure, "injected failure");
}

void Fail(trace::Call& call, Long code, std::string_view text) {
  call.Fail(code, text);
  state().raised = true;
  throw Error(code, std::string(text));
}

}  // namespace runtime
