// Inside the driver room: the registry of drivers and what opening one takes. Only drivers,
// the registry and tests use this header; the services see driver.h alone.
//
// Adding a driver: a folder beside headless/ and sdl/ whose Open function makes a Video and the
// driver's own Keyboard, and one row in the registry (registry.cpp). A driver that brings large
// libraries is built as a module and loaded only when chosen (see LoadModule).
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "platform/drivers/driver.h"

namespace drivers {

// What the run asks of a video driver beyond its window.
struct VideoUse {
  bool scripted = false;   // a key script drives the run: nobody would click a message box away
  bool keepShown = false;  // keep each presented frame for Shown() (the script's snaps)
  bool windowed = false;   // exclusive full screen is a window of the mode's size instead
  environment::Scale scale = environment::Scale::Fit;
  Host host{};
};

// A driver, opened: its video and its own keyboard.
struct Opened {
  std::unique_ptr<Video> video;
  std::unique_ptr<Keyboard> keyboard;
};

// Opens a driver. Throws Fault when it cannot start, environment::BadEnvironment for a value of
// the environment that it finds unusable (no display at all).
using OpenFunction = Opened (*)(const VideoUse& use);

struct DriverRow {
  std::string_view name;    // as ORVANE_VIDEO names it
  OpenFunction open;        // linked into the program, or
  std::string_view module;  // the file of a module that exports kModuleEntry
};

// The symbol a driver module exports: a `const drivers::OpenFunction`.
inline constexpr const char* kModuleEntry = "orvane_driver_open";

std::span<const DriverRow> Registry();

// Loads a driver module: from beside the running program (a build folder), else from the
// installed module folder relative to it. Never unloaded. Throws environment::BadEnvironment
// naming the module and why it cannot be loaded.
OpenFunction LoadModule(std::string_view file);

// For tests: run with these drivers instead of opening any (Close ends them as usual).
void Install(Opened drivers, bool scripted);

}  // namespace drivers
