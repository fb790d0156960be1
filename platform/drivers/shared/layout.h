// Where a display goes in a window of any size: centred, its shape kept, black bars around it.
// Used by every video driver that shows the display in a window larger than it.
#pragma once

#include "platform/environment/environment.h"

namespace drivers {

struct Placement {
  int x = 0;  // top left in the window, pixels
  int y = 0;
  int w = 0;
  int h = 0;
};

// Where a display of w x h goes in an output of outW x outH: with Scale::Fit the largest size
// that keeps its shape, with Scale::Integer the largest whole multiple that fits (fit where not
// even one does). All sizes must be positive.
Placement Place(int outW, int outH, int w, int h, environment::Scale scale);

}  // namespace drivers
