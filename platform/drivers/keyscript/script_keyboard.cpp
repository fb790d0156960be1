/*
 * Turns a parsed key script into a Keyboard: ScriptKeyboard hands each Poll and Finish to a
 * ScriptedKeys player, whose snap callback takes what the video driver shows now and writes it as
 * a PNG. A snap that fails is reported on standard error and remembered, so later snaps still run
 * and Finish returns false. Read turns script errors into BadEnvironment messages that start with
 * ORVANE_KEYS.
 */
#include "platform/drivers/keyscript/script_keyboard.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/drivers/shared/png.h"

namespace drivers::keyscript {
namespace {

class ScriptKeyboard final : public Keyboard {
 public:
  ScriptKeyboard(keyscript::KeyScript script, Video& video)
      : video_(video),
        keys_(std::move(script), [this](const std::filesystem::path& file) { Snap(file); }) {}

  void Poll(std::array<std::uint8_t, 256>& state) override { keys_.Poll(state); }
  // Finish runs the snaps after the last hold through Snap before failed_ is read, so a snap
  // failing here also makes the result false.
  bool Finish() override {
    keys_.Finish();
    return !failed_;
  }

 private:
  void Snap(const std::filesystem::path& file) {
    // Shown is called outside the try, so only a PngError is caught here; anything else passes up
    // through ScriptedKeys to the caller of Poll or Finish.
    const Picture shown = video_.Shown();
    try {
      WritePng(file, shown.pixels, shown.width, shown.height, shown.pitch);
    } catch (const PngError& e) {
      std::fprintf(stderr, "%s: ORVANE_KEYS: snap: %s\n", program_invocation_short_name, e.what());
      failed_ = true;
    }
  }

  Video& video_;
  keyscript::ScriptedKeys keys_;
  bool failed_ = false;
};

}  // namespace

keyscript::KeyScript Read(const std::string& path) {
  try {
    return keyscript::LoadKeyScript(path);
  } catch (const keyscript::KeyScriptError& e) {
    throw environment::BadEnvironment(std::string("ORVANE_KEYS: ") + e.what());
  } catch (const std::bad_alloc&) {
    throw environment::BadEnvironment("ORVANE_KEYS: " + path +
                                      ": cannot read key script: out of memory");
  }
}

std::unique_ptr<Keyboard> Open(keyscript::KeyScript script, Video& video) {
  return std::make_unique<ScriptKeyboard>(std::move(script), video);
}

}  // namespace drivers::keyscript
