/*
 * Chooses and owns the process's one video driver and one keyboard, held in a static Open record
 * that Open fills, Close empties and the accessors read. ORVANE_VIDEO picks sdl (the default when
 * unset) or headless. ORVANE_KEYS, when set, names a key script that replaces the chosen driver's
 * keyboard. The SDL driver is a module loaded at run time from beside the executable. video() and
 * keyboard() dereference the stored pointers, so they need Open to have succeeded.
 */
#include "platform/drivers/driver.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/drivers/headless/headless.h"
#include "platform/drivers/sdl/sdl.h"
#include "platform/trace/trace.h"

namespace drivers {
namespace {

struct Open {
  std::unique_ptr<Video> video;
  std::unique_ptr<Keyboard> keyboard;
  bool scripted = false;
};

// A function-local static, built on first use and shared by Open, Close and the accessors.
Open& open() {
  static Open o;
  return o;
}

// The SDL driver's module, loaded from beside the running program (a build folder) or from the
// installed module folder relative to it, and never unloaded.
const sdl::Entry& SdlDriver() {
  constexpr const char* kModule = "liborvane_driver_sdl.so";
  std::error_code error;
  const std::filesystem::path bin =
      std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  std::string why;
  // Tries the build folder first, then the installed module folder. The first file that exists and
  // exports the symbol wins.
  for (const std::filesystem::path& module :
       {bin / kModule, bin / ORVANE_MODULE_DIR_FROM_BIN / kModule}) {
    if (!std::filesystem::exists(module, error)) continue;
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    const void* entry = handle != nullptr ? dlsym(handle, "orvane_sdl_driver") : nullptr;
    // The symbol is the driver's Entry object itself. The handle is never closed, so the returned
    // reference stays valid for the life of the process.
    if (entry != nullptr) return *static_cast<const sdl::Entry*>(entry);
    why = dlerror();
  }
  // why is empty only when neither file existed; otherwise it keeps the last dlerror text.
  if (why.empty())
    why = std::string(kModule) + " is neither in " + bin.string() + " nor in " +
          (bin / ORVANE_MODULE_DIR_FROM_BIN).lexically_normal().string();
  throw trace::BadEnvironment("ORVANE_VIDEO: sdl: cannot load the SDL driver: " + why +
                              "; use ORVANE_VIDEO=headless");
}

}  // namespace

void Open() {
  struct Open& o = open();
  const char* videoName = std::getenv("ORVANE_VIDEO");
  const std::string name = videoName != nullptr ? videoName : "sdl";
  if (name != "sdl" && name != "headless") {
    throw trace::BadEnvironment("ORVANE_VIDEO: unknown driver \"" + name +
                                "\"; use sdl or headless");
  }
  // The script is read first: one that does not parse is refused before any driver starts.
  const char* scriptPath = std::getenv("ORVANE_KEYS");
  std::optional<headless::KeyScript> script;
  if (scriptPath != nullptr) {
    // An unset ORVANE_KEYS means no script, but a set and empty one is refused.
    if (*scriptPath == '\0') {
      throw trace::BadEnvironment("ORVANE_KEYS: empty; give a key script's path");
    }
    script = headless::ReadScript(scriptPath);
  }
  o.scripted = script.has_value();
  // Only a script's snaps look at what the display shows.
  const bool keepShown = script && headless::HasSnaps(*script);
  if (name == "sdl") {
    const sdl::Entry& driver = SdlDriver();
    o.video = driver.openVideo({.scripted = o.scripted, .keepShown = keepShown});
    o.keyboard = driver.openKeyboard(*o.video);
  } else {
    o.video = headless::OpenVideo(keepShown);
    o.keyboard = headless::OpenKeyboard();
  }
  // Assigning the script keyboard destroys the driver's own keyboard. The script polls instead,
  // and it uses the video driver for its snaps.
  if (script) o.keyboard = headless::OpenScript(std::move(*script), *o.video);
}

void Close() {
  struct Open& o = open();
  // The keyboard is moved out and finished while the video still exists, so a script's last snaps
  // can read Shown(). A second Close finds both pointers empty and does nothing.
  std::unique_ptr<Keyboard> keyboard = std::move(o.keyboard);
  if (keyboard) keyboard->Finish();
  o.video.reset();
}

bool Scripted() {
  return open().scripted;
}
Video& video() {
  return *open().video;
}
Keyboard& keyboard() {
  return *open().keyboard;
}

}  // namespace drivers
