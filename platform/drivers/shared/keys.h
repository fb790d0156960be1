// The one table of keys. Every key the platform knows by its physical position: its PC set-1
// scan code (the keyboard service's numbering; extended keys, sent after an E0 prefix, with 0x80
// added), its name in key scripts, its Linux (evdev) key code (the X keycode is that + 8 on every
// X server that uses evdev numbering: Xorg, Xvfb and XWayland on Linux), its SDL scancode (the
// USB HID usage), and the browser's KeyboardEvent.code. The key-script parser, the X, SDL and
// browser keyboards and the keyboard service's named keys all read it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace drivers::keys {

struct Key {
  std::uint8_t scanCode;     // set 1
  std::string_view name;     // in key scripts ("" for a key written only by its code)
  std::uint8_t evdev;        // Linux key code
  std::uint16_t sdl;         // SDL scancode
  std::string_view domCode;  // KeyboardEvent.code
};

inline constexpr Key kKeys[] = {
    {1, "ESC", 1, 41, "Escape"},                   // SDL_SCANCODE_ESCAPE
    {2, "", 2, 30, "Digit1"},                      // SDL_SCANCODE_1
    {3, "", 3, 31, "Digit2"},                      // SDL_SCANCODE_2
    {4, "", 4, 32, "Digit3"},                      // SDL_SCANCODE_3
    {5, "", 5, 33, "Digit4"},                      // SDL_SCANCODE_4
    {6, "", 6, 34, "Digit5"},                      // SDL_SCANCODE_5
    {7, "", 7, 35, "Digit6"},                      // SDL_SCANCODE_6
    {8, "", 8, 36, "Digit7"},                      // SDL_SCANCODE_7
    {9, "", 9, 37, "Digit8"},                      // SDL_SCANCODE_8
    {10, "", 10, 38, "Digit9"},                    // SDL_SCANCODE_9
    {11, "", 11, 39, "Digit0"},                    // SDL_SCANCODE_0
    {12, "MINUS", 12, 45, "Minus"},                // SDL_SCANCODE_MINUS
    {13, "EQUALS", 13, 46, "Equal"},               // SDL_SCANCODE_EQUALS
    {14, "BACKSPACE", 14, 42, "Backspace"},        // SDL_SCANCODE_BACKSPACE
    {15, "TAB", 15, 43, "Tab"},                    // SDL_SCANCODE_TAB
    {16, "Q", 16, 20, "KeyQ"},                     // SDL_SCANCODE_Q
    {17, "W", 17, 26, "KeyW"},                     // SDL_SCANCODE_W
    {18, "E", 18, 8, "KeyE"},                      // SDL_SCANCODE_E
    {19, "R", 19, 21, "KeyR"},                     // SDL_SCANCODE_R
    {20, "T", 20, 23, "KeyT"},                     // SDL_SCANCODE_T
    {21, "Y", 21, 28, "KeyY"},                     // SDL_SCANCODE_Y
    {22, "U", 22, 24, "KeyU"},                     // SDL_SCANCODE_U
    {23, "I", 23, 12, "KeyI"},                     // SDL_SCANCODE_I
    {24, "O", 24, 18, "KeyO"},                     // SDL_SCANCODE_O
    {25, "P", 25, 19, "KeyP"},                     // SDL_SCANCODE_P
    {26, "LBRACKET", 26, 47, "BracketLeft"},       // SDL_SCANCODE_LEFTBRACKET
    {27, "RBRACKET", 27, 48, "BracketRight"},      // SDL_SCANCODE_RIGHTBRACKET
    {28, "ENTER", 28, 40, "Enter"},                // SDL_SCANCODE_RETURN
    {29, "LCTRL", 29, 224, "ControlLeft"},         // SDL_SCANCODE_LCTRL
    {30, "A", 30, 4, "KeyA"},                      // SDL_SCANCODE_A
    {31, "S", 31, 22, "KeyS"},                     // SDL_SCANCODE_S
    {32, "D", 32, 7, "KeyD"},                      // SDL_SCANCODE_D
    {33, "F", 33, 9, "KeyF"},                      // SDL_SCANCODE_F
    {34, "G", 34, 10, "KeyG"},                     // SDL_SCANCODE_G
    {35, "H", 35, 11, "KeyH"},                     // SDL_SCANCODE_H
    {36, "J", 36, 13, "KeyJ"},                     // SDL_SCANCODE_J
    {37, "K", 37, 14, "KeyK"},                     // SDL_SCANCODE_K
    {38, "L", 38, 15, "KeyL"},                     // SDL_SCANCODE_L
    {39, "SEMICOLON", 39, 51, "Semicolon"},        // SDL_SCANCODE_SEMICOLON
    {40, "APOSTROPHE", 40, 52, "Quote"},           // SDL_SCANCODE_APOSTROPHE
    {41, "GRAVE", 41, 53, "Backquote"},            // SDL_SCANCODE_GRAVE
    {42, "LSHIFT", 42, 225, "ShiftLeft"},          // SDL_SCANCODE_LSHIFT
    {43, "BACKSLASH", 43, 49, "Backslash"},        // SDL_SCANCODE_BACKSLASH
    {44, "Z", 44, 29, "KeyZ"},                     // SDL_SCANCODE_Z
    {45, "X", 45, 27, "KeyX"},                     // SDL_SCANCODE_X
    {46, "C", 46, 6, "KeyC"},                      // SDL_SCANCODE_C
    {47, "V", 47, 25, "KeyV"},                     // SDL_SCANCODE_V
    {48, "B", 48, 5, "KeyB"},                      // SDL_SCANCODE_B
    {49, "N", 49, 17, "KeyN"},                     // SDL_SCANCODE_N
    {50, "M", 50, 16, "KeyM"},                     // SDL_SCANCODE_M
    {51, "COMMA", 51, 54, "Comma"},                // SDL_SCANCODE_COMMA
    {52, "PERIOD", 52, 55, "Period"},              // SDL_SCANCODE_PERIOD
    {53, "SLASH", 53, 56, "Slash"},                // SDL_SCANCODE_SLASH
    {54, "RSHIFT", 54, 229, "ShiftRight"},         // SDL_SCANCODE_RSHIFT
    {55, "KPMULTIPLY", 55, 85, "NumpadMultiply"},  // SDL_SCANCODE_KP_MULTIPLY
    {56, "LALT", 56, 226, "AltLeft"},              // SDL_SCANCODE_LALT
    {57, "SPACE", 57, 44, "Space"},                // SDL_SCANCODE_SPACE
    {58, "CAPSLOCK", 58, 57, "CapsLock"},          // SDL_SCANCODE_CAPSLOCK
    {59, "F1", 59, 58, "F1"},                      // SDL_SCANCODE_F1
    {60, "F2", 60, 59, "F2"},                      // SDL_SCANCODE_F2
    {61, "F3", 61, 60, "F3"},                      // SDL_SCANCODE_F3
    {62, "F4", 62, 61, "F4"},                      // SDL_SCANCODE_F4
    {63, "F5", 63, 62, "F5"},                      // SDL_SCANCODE_F5
    {64, "F6", 64, 63, "F6"},                      // SDL_SCANCODE_F6
    {65, "F7", 65, 64, "F7"},                      // SDL_SCANCODE_F7
    {66, "F8", 66, 65, "F8"},                      // SDL_SCANCODE_F8
    {67, "F9", 67, 66, "F9"},                      // SDL_SCANCODE_F9
    {68, "F10", 68, 67, "F10"},                    // SDL_SCANCODE_F10
    {69, "NUMLOCK", 69, 83, "NumLock"},            // SDL_SCANCODE_NUMLOCKCLEAR
    {70, "SCROLLLOCK", 70, 71, "ScrollLock"},      // SDL_SCANCODE_SCROLLLOCK
    {71, "KP7", 71, 95, "Numpad7"},                // SDL_SCANCODE_KP_7
    {72, "KP8", 72, 96, "Numpad8"},                // SDL_SCANCODE_KP_8
    {73, "KP9", 73, 97, "Numpad9"},                // SDL_SCANCODE_KP_9
    {74, "KPMINUS", 74, 86, "NumpadSubtract"},     // SDL_SCANCODE_KP_MINUS
    {75, "KP4", 75, 92, "Numpad4"},                // SDL_SCANCODE_KP_4
    {76, "KP5", 76, 93, "Numpad5"},                // SDL_SCANCODE_KP_5
    {77, "KP6", 77, 94, "Numpad6"},                // SDL_SCANCODE_KP_6
    {78, "KPPLUS", 78, 87, "NumpadAdd"},           // SDL_SCANCODE_KP_PLUS
    {79, "KP1", 79, 89, "Numpad1"},                // SDL_SCANCODE_KP_1
    {80, "KP2", 80, 90, "Numpad2"},                // SDL_SCANCODE_KP_2
    {81, "KP3", 81, 91, "Numpad3"},                // SDL_SCANCODE_KP_3
    {82, "KP0", 82, 98, "Numpad0"},                // SDL_SCANCODE_KP_0
    {83, "KPPERIOD", 83, 99, "NumpadDecimal"},     // SDL_SCANCODE_KP_PERIOD
    {86, "OEM102", 86, 100, "IntlBackslash"},      // SDL_SCANCODE_NONUSBACKSLASH
    {87, "F11", 87, 68, "F11"},                    // SDL_SCANCODE_F11
    {88, "F12", 88, 69, "F12"},                    // SDL_SCANCODE_F12
    {156, "KPENTER", 96, 88, "NumpadEnter"},       // SDL_SCANCODE_KP_ENTER
    {157, "RCTRL", 97, 228, "ControlRight"},       // SDL_SCANCODE_RCTRL
    {181, "KPDIVIDE", 98, 84, "NumpadDivide"},     // SDL_SCANCODE_KP_DIVIDE
    {183, "PRINTSCREEN", 99, 70, "PrintScreen"},   // SDL_SCANCODE_PRINTSCREEN
    {184, "RALT", 100, 230, "AltRight"},           // SDL_SCANCODE_RALT
    {197, "PAUSE", 119, 72, "Pause"},              // SDL_SCANCODE_PAUSE
    {199, "HOME", 102, 74, "Home"},                // SDL_SCANCODE_HOME
    {200, "UP", 103, 82, "ArrowUp"},               // SDL_SCANCODE_UP
    {201, "PGUP", 104, 75, "PageUp"},              // SDL_SCANCODE_PAGEUP
    {203, "LEFT", 105, 80, "ArrowLeft"},           // SDL_SCANCODE_LEFT
    {205, "RIGHT", 106, 79, "ArrowRight"},         // SDL_SCANCODE_RIGHT
    {207, "END", 107, 77, "End"},                  // SDL_SCANCODE_END
    {208, "DOWN", 108, 81, "ArrowDown"},           // SDL_SCANCODE_DOWN
    {209, "PGDN", 109, 78, "PageDown"},            // SDL_SCANCODE_PAGEDOWN
    {210, "INSERT", 110, 73, "Insert"},            // SDL_SCANCODE_INSERT
    {211, "DELETE", 111, 76, "Delete"},            // SDL_SCANCODE_DELETE
    {219, "LWIN", 125, 227, "MetaLeft"},           // SDL_SCANCODE_LGUI
    {220, "RWIN", 126, 231, "MetaRight"},          // SDL_SCANCODE_RGUI
    {221, "APPS", 127, 101, "ContextMenu"},        // SDL_SCANCODE_APPLICATION
};

// Other names key scripts accept.
struct Alias {
  std::string_view name;
  std::uint8_t scanCode;
};
inline constexpr Alias kAliases[] = {{"RETURN", 28}};

inline constexpr unsigned kXKeycodeOffset = 8;

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// The scan code of a key-script name (any case), or 0 for none.
constexpr std::uint8_t ScanCodeOfName(std::string_view name) {
  if (name.empty()) return 0;
  for (const Key& key : kKeys) {
    if (SameIgnoringCase(key.name, name)) return key.scanCode;
  }
  for (const Alias& alias : kAliases) {
    if (SameIgnoringCase(alias.name, name)) return alias.scanCode;
  }
  return 0;
}

// The key-script name of a scan code, or an empty name for a code the table names not.
constexpr std::string_view NameOfScanCode(std::uint8_t code) {
  for (const Key& key : kKeys) {
    if (key.scanCode == code) return key.name;
  }
  return {};
}

// The scan code of a browser key (KeyboardEvent.code, exact), or 0 for none.
constexpr std::uint8_t ScanCodeOfDomCode(std::string_view code) {
  for (const Key& key : kKeys) {
    if (key.domCode == code) return key.scanCode;
  }
  return 0;
}

// No two keys share a scan code, a name, an evdev code, an SDL scancode or a browser code.
constexpr bool AllDistinct() {
  for (const Key& a : kKeys) {
    int same = 0;
    for (const Key& b : kKeys) {
      same += (a.scanCode == b.scanCode) + (a.evdev == b.evdev) + (a.sdl == b.sdl) +
              (a.domCode == b.domCode) + (!a.name.empty() && SameIgnoringCase(a.name, b.name));
    }
    if (same != 4 + !a.name.empty()) return false;
  }
  return true;
}
static_assert(AllDistinct(), "a key is in the table twice");

inline constexpr std::array<std::uint8_t, 256> kByXKeycode = [] {
  std::array<std::uint8_t, 256> table{};
  for (const Key& key : kKeys) table[key.evdev + kXKeycodeOffset] = key.scanCode;
  return table;
}();

inline constexpr std::array<std::uint8_t, 512> kBySdlScancode = [] {
  std::array<std::uint8_t, 512> table{};
  for (const Key& key : kKeys) table[key.sdl] = key.scanCode;
  return table;
}();

// The scan code of an X keycode or an SDL scancode, or 0 for a key that has none.
constexpr std::uint8_t ScanCodeOfXKeycode(unsigned keycode) {
  return keycode < kByXKeycode.size() ? kByXKeycode[keycode] : 0;
}
constexpr std::uint8_t ScanCodeOfSdlScancode(int scancode) {
  return scancode >= 0 && static_cast<std::size_t>(scancode) < kBySdlScancode.size()
             ? kBySdlScancode[static_cast<std::size_t>(scancode)]
             : 0;
}

}  // namespace drivers::keys
