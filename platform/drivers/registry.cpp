// The registry of drivers, and the one place a run's drivers are chosen, opened and closed.
#include "platform/drivers/registry.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/drivers/keyscript/recording.h"
#include "platform/drivers/keyscript/script_keyboard.h"
#ifdef __EMSCRIPTEN__
#include "platform/drivers/web/web.h"
#else
#include "platform/drivers/headless/headless.h"
#endif

namespace drivers {
namespace {

// Every driver by name. The SDL driver is a module: a headless run never maps SDL2 and the
// libraries it brings. The browser build has the page's driver alone.
constexpr DriverRow kDrivers[] = {
#ifdef __EMSCRIPTEN__
    {"web", &web::Open, ""},
#else
    {"sdl", nullptr, "liborvane_driver_sdl.so"},
    {"headless", &headless::Open, ""},
#endif
};

struct Running {
  Opened drivers;
  bool scripted = false;
};

Running& running() {
  static Running r;
  return r;
}

std::string Names() {
  std::string names;
  for (const DriverRow& row : kDrivers)
    names += (names.empty() ? "" : " or ") + std::string(row.name);
  return names;
}

}  // namespace

std::span<const DriverRow> Registry() {
  return kDrivers;
}

void Open(const environment::Environment& environment, const Host& host) {
  const auto row = std::find_if(std::begin(kDrivers), std::end(kDrivers),
                                [&](const DriverRow& r) { return r.name == environment.video; });
  if (row == std::end(kDrivers)) {
    throw environment::BadEnvironment("ORVANE_VIDEO: unknown driver \"" + environment.video +
                                      "\"; use " + Names());
  }
  // The script is read first: one that does not parse is refused before any driver starts.
  std::optional<keyscript::KeyScript> script;
  if (environment.keys) script = keyscript::Read(*environment.keys);
  // So is a recording's file that cannot be made.
  std::unique_ptr<keyscript::RecordFile> record;
  if (environment.record) record = std::make_unique<keyscript::RecordFile>(*environment.record);
  const VideoUse use{.scripted = script.has_value(),
                     // Only a script's snaps look at what the display shows.
                     .keepShown = script && script->HasSnaps(),
                     .windowed = environment.windowed,
                     .scale = environment.scale,
                     .host = host};
#ifdef __EMSCRIPTEN__
  const OpenFunction open = row->open;  // the browser build has no modules
#else
  const OpenFunction open = row->open != nullptr ? row->open : LoadModule(row->module);
#endif
  Opened opened = open(use);
  if (script) opened.keyboard = keyscript::Open(std::move(*script), *opened.video);
  if (record) opened.keyboard = keyscript::Record(std::move(opened.keyboard), std::move(record));
  Install(std::move(opened), use.scripted);
}

void Install(Opened drivers, bool scripted) {
  running().drivers = std::move(drivers);
  running().scripted = scripted;
}

bool Close() {
  const bool finished = Abandon();
  running().drivers.video.reset();
  return finished;
}

bool Abandon() {
  std::unique_ptr<Keyboard> keyboard = std::move(running().drivers.keyboard);
  return keyboard ? keyboard->Finish() : true;
}

bool Scripted() {
  return running().scripted;
}
Video& video() {
  return *running().drivers.video;
}
Keyboard& keyboard() {
  return *running().drivers.keyboard;
}

}  // namespace drivers
