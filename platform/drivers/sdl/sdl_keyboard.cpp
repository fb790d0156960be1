#include <SDL.h>

#include "platform/drivers/sdl/keyboards.h"
#include "platform/drivers/shared/keys.h"

namespace drivers::sdl {
namespace {

// Without X11: SDL's key state, which follows the form's window's focus only.
class SdlKeys final : public Keyboard {
 public:
  void Poll(std::array<std::uint8_t, 256>& state) override {
    state.fill(0);
    SDL_PumpEvents();
    int count = 0;
    const Uint8* down = SDL_GetKeyboardState(&count);
    for (int scancode = 0; scancode < count; ++scancode) {
      if (down[scancode] == 0) continue;
      if (const std::uint8_t code = keys::ScanCodeOfSdlScancode(scancode); code != 0) {
        state[code] = 0x80;
      }
    }
  }
  bool Finish() override { return true; }
};

// The one table of keys gives SDL scancodes as USB HID usages; SDL numbers its scancodes so.
static_assert(keys::ScanCodeOfSdlScancode(SDL_SCANCODE_ESCAPE) == 1);
static_assert(keys::ScanCodeOfSdlScancode(SDL_SCANCODE_A) == 30);
static_assert(keys::ScanCodeOfSdlScancode(SDL_SCANCODE_RIGHT) == 205);
static_assert(keys::ScanCodeOfSdlScancode(SDL_SCANCODE_APPLICATION) == 221);

}  // namespace

std::unique_ptr<Keyboard> SdlKeyboard() {
  return std::make_unique<SdlKeys>();
}

}  // namespace drivers::sdl
