// The keyboard service: `DirectInput` (made by the root object's DirectInputCreate, in
// platform/root/root.h) and its `DirectInputDevice`, the system keyboard, polled as
// a 256-byte state table by PC set-1 scan code (extended keys with 0x80: Up 200, Left 203,
// Right 205, Down 208). Keys are physical positions, whatever the layout, Shift or Caps Lock.
//
// Called by: the keyboard module (dinput/).
// Guarantees: every operation passes the trace door and raises a runtime::Error when it fails;
// a failed poll leaves the caller's state table as it was.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/drivers/shared/keys.h"
#include "platform/runtime/runtime.h"

using runtime::Long;

inline constexpr Long DIFORMAT_KEYBOARD = 1;
inline constexpr Long DISCL_EXCLUSIVE = 1;
inline constexpr Long DISCL_NONEXCLUSIVE = 2;
inline constexpr Long DISCL_FOREGROUND = 4;
inline constexpr Long DISCL_BACKGROUND = 8;

// The keys the program names, from the one table of keys.
inline constexpr int DIK_ESCAPE = drivers::keys::ScanCodeOfName("ESC");
inline constexpr int DIK_I = drivers::keys::ScanCodeOfName("I");
inline constexpr int DIK_O = drivers::keys::ScanCodeOfName("O");
inline constexpr int DIK_UP = drivers::keys::ScanCodeOfName("UP");
inline constexpr int DIK_LEFT = drivers::keys::ScanCodeOfName("LEFT");
inline constexpr int DIK_RIGHT = drivers::keys::ScanCodeOfName("RIGHT");
inline constexpr int DIK_DOWN = drivers::keys::ScanCodeOfName("DOWN");
static_assert(DIK_ESCAPE == 1 && DIK_I == 23 && DIK_O == 24 && DIK_UP == 200 && DIK_LEFT == 203 &&
              DIK_RIGHT == 205 && DIK_DOWN == 208);

struct DIKEYBOARDSTATE {
  std::array<std::uint8_t, 256> key{};
};

class DirectInputDevice {
 public:
  void SetCommonDataFormat(Long format);
  // The start-up form's window; exactly one of exclusive/non-exclusive and one of
  // foreground/background (a keyboard cannot be exclusive in the background).
  void SetCooperativeLevel(Long hWnd, Long flags);
  void Acquire();
  // All 256 bytes as the keyboard is now; nonzero is down. Needs the device acquired.
  void GetDeviceStateKeyboard(DIKEYBOARDSTATE& state);
  void Unacquire();

 private:
  bool formatSet_ = false;
  bool acquired_ = false;
};

class DirectInput {
 public:
  // "GUID_SysKeyboard" is the system keyboard, the only device.
  std::shared_ptr<DirectInputDevice> CreateDevice(std::string_view guid);
};
