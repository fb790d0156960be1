#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "platform/drivers/sdl/keyboards.h"
#include "platform/drivers/sdl/subsystem.h"
#include "platform/drivers/shared/keys.h"

namespace drivers::sdl {
namespace {

// Reads the X server's key map through a connection of its own. The connection is XCB's, not
// Xlib's: Xlib ends the process when its connection breaks, XCB lets Poll see it.
class XKeys final : public Keyboard {
 public:
  explicit XKeys(const Host& host)
      : host_(host),
        display_(ValueOf(std::getenv("DISPLAY"))),
        connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_) != 0) {
      xcb_disconnect(connection_);
      throw environment::BadEnvironment("DISPLAY: cannot open " + display_ +
                                        " to read the keyboard");
    }
  }
  ~XKeys() override { xcb_disconnect(connection_); }
  XKeys(const XKeys&) = delete;
  XKeys& operator=(const XKeys&) = delete;

  void Poll(std::array<std::uint8_t, 256>& state) override {
    const std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> reply(
        xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr), &std::free);
    if (!reply) {
      const std::string why =
          "the X display " + display_ + " is gone (the keyboard's connection broke)";
      if (host_.displayLost != nullptr) host_.displayLost(why);
      throw Fault("sdl keyboard: " + why);
    }
    state.fill(0);
    for (unsigned keycode = 0; keycode < 256; ++keycode) {
      if ((reply->keys[keycode / 8] >> (keycode % 8) & 1) == 0) continue;
      if (const std::uint8_t code = keys::ScanCodeOfXKeycode(keycode); code != 0)
        state[code] = 0x80;
    }
  }
  bool Finish() override { return true; }

 private:
  const Host host_;
  const std::string display_;  // as DISPLAY named it
  xcb_connection_t* connection_;
};

}  // namespace

std::unique_ptr<Keyboard> XKeyboard(const Host& host) {
  return std::make_unique<XKeys>(host);
}

}  // namespace drivers::sdl
