/*
 * Centres a w x h display in the output, scaled by a whole multiple or grown until one side fills,
 * keeping its shape.
 */
#include "platform/drivers/shared/layout.h"

#include <algorithm>

namespace drivers {

Placement Place(int outW, int outH, int w, int h, environment::Scale scale) {
  int dw = 0;
  int dh = 0;
  const int multiple = std::min(outW / w, outH / h);
  if (scale == environment::Scale::Integer && multiple >= 1) {
    dw = w * multiple;
    dh = h * multiple;
  } else if (static_cast<long long>(outW) * h <= static_cast<long long>(outH) * w) {
    dw = outW;
    dh = static_cast<int>(static_cast<long long>(outW) * h / w);
  } else {
    dh = outH;
    dw = static_cast<int>(static_cast<long long>(outH) * w / h);
  }
  return {(outW - dw) / 2, (outH - dh) / 2, dw, dh};
}

}  // namespace drivers
