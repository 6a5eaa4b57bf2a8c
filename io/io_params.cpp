#include "io/io_params.h"

#include "settings/global_settings.h"

namespace vx {

TIOParams::TIOParams() {
  DpiX = VXGlobalSettings().DefaultDPIX;
  DpiY = VXGlobalSettings().DefaultDPIY;
}

void TIOParams::Assign(const TIOParams& Source) {
  if (&Source == this) return;
  DpiX = Source.DpiX;
  DpiY = Source.DpiY;
}

}  // namespace vx
