// The platform environment: every ORVANE_* variable, read once at start into one checked record.
// The program never reads it; the run time reads it before anything else opens and hands the
// parts to the trace door and the drivers.
//
// Called by: the run time (Read), once, as the process starts; the drivers and the trace door
// take what they need from the record.
// Guarantees: a value that cannot be used is refused here, before any driver starts and before
// the trace file is opened, with one line that names the variable (and for a key script, the
// script is only named here: drivers::Open reads it).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/trace/trace.h"

namespace environment {

// A value the run cannot use. what() is one line that starts with the variable's name.
struct BadEnvironment : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How a display is placed in a window larger than it.
enum class Scale {
  Fit,      // the largest size that keeps its shape
  Integer,  // the largest whole multiple that fits (fit when none does)
};

struct Environment {
  std::string video = "sdl";          // ORVANE_VIDEO: a driver's name, checked by drivers::Open
  std::optional<std::string> keys;    // ORVANE_KEYS: a key script's path
  std::optional<std::string> trace;   // ORVANE_TRACE: a file's path, or "-" for standard error
  std::optional<std::string> record;  // ORVANE_RECORD: the path a recording of the keys goes to
  std::vector<trace::Failpoint> failpoints;  // ORVANE_FAILPOINTS
  bool windowed = false;                     // ORVANE_WINDOWED=1
  Scale scale = Scale::Fit;                  // ORVANE_SCALE
};

// Where values come from: the process environment, or (in tests) a table.
using Lookup = const char* (*)(const char* name);

// Reads and checks every variable. Throws BadEnvironment.
Environment Read(Lookup lookup);

// Parses "Interface.Operation@N[+];..." (empty parts are allowed). Throws BadEnvironment.
std::vector<trace::Failpoint> ParseFailpoints(std::string_view text);

}  // namespace environment
