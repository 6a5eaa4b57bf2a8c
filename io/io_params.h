#pragma once
// TIOParams: the parameters of an image file (size, resolution and one group of fields per
// format). This is the part the image container needs now: the resolution it carries and
// assignment between records.
#include <cstdint>

#include "base/object.h"

namespace vx {

class TIOParams : public TVXObject {
public:
  TIOParams();
  void Assign(const TIOParams& Source);

  int32_t DpiX = 300;
  int32_t DpiY = 300;
};

}  // namespace vx
