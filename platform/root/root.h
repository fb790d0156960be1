// The type library's root object, `DirectX7`: the one door to both services. Each module that
// needs one makes its own.
// Called by: the display module (DirectDrawCreate) and the keyboard module (DirectInputCreate).
// Guarantees: both operations pass the trace door and raise a runtime::Error when they fail.
#pragma once

#include <memory>
#include <string_view>

#include "platform/directdraw/directdraw.h"
#include "platform/directinput/directinput.h"

class DirectX7 {
 public:
  // guid "" is the default display driver.
  std::shared_ptr<DirectDraw7> DirectDrawCreate(std::string_view guid);
  std::shared_ptr<DirectInput> DirectInputCreate();
};
