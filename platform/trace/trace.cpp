/*
 * Keeps the trace state for the whole process and writes one line for each platform operation.
 * Open arms the failpoints and chooses where lines go: nowhere, standard error, or a file it owns.
 * Each Call adds one to its operation's counter and checks that count against the failpoints. As
 * the call ends, it builds "Interface#N.Operation(args) -> result" from kNames and the text that
 * Args gathered in a fixed buffer, with Separate putting ", " between arguments. If a write fails,
 * the error is reported once on standard error, the trace is closed and the flag that WriteFailed
 * returns is set.
 */
#include "platform/trace/trace.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace trace {
namespace {

// Op::Count is the last enumerator, so it equals the number of operations and sizes both tables
// below.
constexpr std::size_t kOps = static_cast<std::size_t>(Op::Count);

// Every operation's name, in the order of Op: the one list the trace lines, the failpoints and
// the tests read.
constexpr std::array<OpName, kOps> kNames = {{
    {Op::RootDirectDrawCreate, "Root", "DirectDrawCreate", true},
    {Op::RootDirectInputCreate, "Root", "DirectInputCreate", true},
    {Op::DirectDrawSetCooperativeLevel, "DirectDraw7", "SetCooperativeLevel", true},
    {Op::DirectDrawSetDisplayMode, "DirectDraw7", "SetDisplayMode", true},
    {Op::DirectDrawCreateSurface, "DirectDraw7", "CreateSurface", true},
    {Op::DirectDrawCreateSurfaceFromResource, "DirectDraw7", "CreateSurfaceFromResource", true},
    {Op::DirectDrawRestoreDisplayMode, "DirectDraw7", "RestoreDisplayMode", true},
    {Op::SurfaceGetAttachedSurface, "DirectDrawSurface7", "GetAttachedSurface", true},
    {Op::SurfaceSetForeColor, "DirectDrawSurface7", "SetForeColor", true},
    {Op::SurfaceSetColorKey, "DirectDrawSurface7", "SetColorKey", true},
    {Op::SurfaceBltColorFill, "DirectDrawSurface7", "BltColorFill", true},
    {Op::SurfaceDrawText, "DirectDrawSurface7", "DrawText", true},
    {Op::SurfaceBlt, "DirectDrawSurface7", "Blt", true},
    {Op::SurfaceFlip, "DirectDrawSurface7", "Flip", true},
    {Op::SurfaceRelease, "DirectDrawSurface7", "Release", false},
    {Op::InputCreateDevice, "DirectInput", "CreateDevice", true},
    {Op::DeviceSetCommonDataFormat, "DirectInputDevice", "SetCommonDataFormat", true},
    {Op::DeviceSetCooperativeLevel, "DirectInputDevice", "SetCooperativeLevel", true},
    {Op::DeviceAcquire, "DirectInputDevice", "Acquire", true},
    {Op::DeviceGetDeviceStateKeyboard, "DirectInputDevice", "GetDeviceStateKeyboard", true},
    {Op::DeviceUnacquire, "DirectInputDevice", "Unacquire", true},
    {Op::RuntimeShowForm, "Runtime", "ShowForm", true},
    {Op::RuntimeDoEvents, "Runtime", "DoEvents", true},
    {Op::RuntimeRaise, "Runtime", "Raise", false},
    {Op::RuntimeReport, "Runtime", "Report", false},
    {Op::RuntimeEnd, "Runtime", "End", false},
}};

// NameOf indexes kNames by the enum's value, so entry i must describe operation i; the
// static_assert below turns a reordered or missing entry into a build error.
constexpr bool InOrder() {
  for (std::size_t i = 0; i < kOps; ++i) {
    if (static_cast<std::size_t>(kNames[i].op) != i) return false;
  }
  return true;
}
static_assert(InOrder(), "kNames lists the operations in the order of Op");

// One state for the process; state() builds it on first use, so it exists before the first Call.
struct State {
  // Null while no trace is open; Tracing and Write both test it.
  std::FILE* file = nullptr;
  // True only for a file that Open opened itself, so Close never closes standard error.
  bool ownsFile = false;
  bool writeFailed = false;
  std::vector<Failpoint> failpoints;
  // Starts at zero; entry i counts every Call of operation i, traced or not.
  std::array<std::uint64_t, kOps> calls{};
};

State& state() {
  static State s;
  return s;
}

// Wraps text in double quotes, puts a backslash before each quote or backslash, and turns each
// byte below 32 into '?', so a line stays one line: a"b followed by a newline comes out as
// "a\"b?". Bytes from 127 up pass through unchanged.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 32) {
      out += '?';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

const OpName& NameOf(Op op) {
  return kNames[static_cast<std::size_t>(op)];
}

// The failpoints are armed even when no file is given, so failures can be injected without a
// trace.
void Open(const std::optional<std::string>& file, std::vector<Failpoint> failpoints) {
  State& s = state();
  s.failpoints = std::move(failpoints);
  if (!file) return;
  if (*file == "-") {
    // Standard error is used but not owned, so ownsFile stays false.
    s.file = stderr;
    return;
  }
  // Mode "w" empties a file that already exists.
  s.file = std::fopen(file->c_str(), "w");
  if (s.file == nullptr)
    throw OpenError("cannot write " + Quote(*file) + ": " + std::strerror(errno));
  s.ownsFile = true;
}

// After this, Tracing() is false, and Calls made from now on format nothing.
void Close() {
  State& s = state();
  if (s.file != nullptr && s.ownsFile) std::fclose(s.file);
  s.file = nullptr;
  s.ownsFile = false;
}

bool Tracing() {
  return state().file != nullptr;
}
bool WriteFailed() {
  return state().writeFailed;
}

// text_ has no terminator; Write sends exactly length_ bytes, and once the buffer is full every
// later Put copies nothing.
void Args::Put(std::string_view text) {
  // A line longer than the buffer is cut short; the trace stays one line per operation.
  const std::size_t room = sizeof(text_) - length_;
  const std::size_t n = text.size() < room ? text.size() : room;
  std::memcpy(text_ + length_, text.data(), n);
  length_ += n;
}

// The first argument gets no separator and each later one gets ", " before it; Surface, Rect and
// Record set first_ to true around their inner Int calls, so those calls add none.
void Args::Separate() {
  if (!first_) Put(", ");
  first_ = false;
}

Args& Args::Int(std::int64_t value) {
  Separate();
  char digits[24];
  // An int64 takes at most 20 characters, so 24 always fit.
  auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), value);
  Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  return *this;
}

Args& Args::Str(std::string_view value) {
  Separate();
  Put(Quote(value));
  return *this;
}

Args& Args::Bool(bool value) {
  Separate();
  Put(value ? "true" : "false");
  return *this;
}

Args& Args::Nothing() {
  Separate();
  Put("nothing");
  return *this;
}

// Surface 3 written after another argument gives ", #3"; surface 0 gives "nothing" through
// Nothing.
Args& Args::Surface(int id) {
  if (id == 0) return Nothing();
  Separate();
  Put("#");
  first_ = true;
  Int(id);
  first_ = false;
  return *this;
}

// Rect(0, 0, 640, 480) writes "(0, 0, 640, 480)": because first_ is true, the first Int adds no
// separator, and each later Int adds ", ".
Args& Args::Rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  Separate();
  Put("(");
  first_ = true;
  Int(left).Int(top).Int(right).Int(bottom);
  Put(")");
  first_ = false;
  return *this;
}

// Each field is written as name=value; firstField supplies the comma between fields, and first_ is
// set before each Int so Int adds none. With skipZero, {a=0, b=5} becomes "{b=5}" and all-zero
// fields give "{}".
Args& Args::Record(std::initializer_list<std::pair<std::string_view, std::int64_t>> fields,
                   bool skipZero) {
  Separate();
  Put("{");
  bool firstField = true;
  for (const auto& [name, value] : fields) {
    if (skipZero && value == 0) continue;
    if (!firstField) Put(", ");
    firstField = false;
    Put(name);
    Put("=");
    first_ = true;
    Int(value);
  }
  Put("}");
  first_ = false;
  return *this;
}

// The counter goes up before the check, so the first call of an operation is call 1. A failpoint
// {op, 3, false} injects only the third call; with andLater it injects the third and every later
// one. Several matching failpoints still mean one injection, and tracing_ stays as it was read
// here.
Call::Call(Op op, int instance)
    : op_(op), instance_(instance), tracing_(Tracing()), injected_(false) {
  State& s = state();
  const std::uint64_t n = ++s.calls[static_cast<std::size_t>(op)];
  for (const Failpoint& point : s.failpoints) {
    if (point.op == op && (n == point.call || (point.andLater && n > point.call))) {
      injected_ = true;
    }
  }
}

// Surface 2 blitting gives "DirectDrawSurface7#2.Blt(args) -> ok", and instance 0 writes no "#".
// The second null check covers a trace that was closed after this call was made, for example by an
// earlier failed write.
void Call::Write(std::string_view result) {
  if (!tracing_) return;
  std::FILE* file = state().file;
  if (file == nullptr) return;
  const OpName& name = NameOf(op_);
  std::fwrite(name.interface.data(), 1, name.interface.size(), file);
  if (instance_ != 0) std::fprintf(file, "#%d", instance_);
  std::fputc('.', file);
  std::fwrite(name.operation.data(), 1, name.operation.size(), file);
  std::fputc('(', file);
  std::fwrite(args_.text_, 1, args_.length_, file);
  std::fputc(')', file);
  std::fwrite(result.data(), 1, result.size(), file);
  std::fputc('\n', file);
  // ferror also catches a failed fwrite earlier in the line that fflush itself did not report.
  if (std::fflush(file) != 0 || std::ferror(file)) {
    // A trace that cannot be written is said once; the run goes on without it.
    std::fprintf(stderr, "%s: ORVANE_TRACE: cannot write the trace: %s\n",
                 program_invocation_short_name, std::strerror(errno));
    // Close clears the file, so later Writes return at the null check and the message is printed
    // only once.
    Close();
    state().writeFailed = true;
  }
}

void Call::Ok() {
  Write(" -> ok");
}

// Surface 5 gives " -> ok #5"; the early return skips formatting while no trace is open.
void Call::Ok(int surface) {
  if (!tracing_) return;
  char text[32];
  std::snprintf(text, sizeof(text), " -> ok #%d", surface);
  Write(text);
}

// Code 91 with text x gives " -> fail 91 "x"", the text quoted as for arguments.
void Call::Fail(std::int32_t code, std::string_view text) {
  if (!tracing_) return;
  Write(" -> fail " + std::to_string(code) + " " + Quote(text));
}

void Call::Value(std::int64_t value) {
  if (!tracing_) return;
  Write(" -> " + std::to_string(value));
}

// Ends the line right after the closing parenthesis, as in "Runtime.End()".
void Call::Done() {
  Write("");
}

}  // namespace trace
