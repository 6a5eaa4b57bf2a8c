#include "codecs/common/image_size.h"

#include <limits>
#include <string>

#include "settings/global_settings.h"

namespace vx {

bool VXCheckImageSize(int64_t Width, int64_t Height, int BytesPerPixel, TProgressRec& Progress) {
  const std::string size = std::to_string(Width) + " x " + std::to_string(Height);
  if (Width < 1 || Height < 1) return VXAbort(Progress, "invalid image size " + size);
  const int64_t limit = VXGlobalSettings().MaxImagePixels();
  // Each side alone is compared first, so that the product below cannot overflow.
  if (Width > limit || Height > limit || Width * Height > limit)
    return VXAbort(Progress, "image size " + size + " exceeds the limit of " + std::to_string(limit) + " pixels");
  const int64_t rowBytes = BytesPerPixel > 0 ? Width * BytesPerPixel : (Width + 7) / 8;
  if (rowBytes > std::numeric_limits<int32_t>::max() - 3)
    return VXAbort(Progress, "image size " + size + " is too wide");
  return true;
}

bool VXImageSizeAcceptable(int64_t Width, int64_t Height, int BytesPerPixel) {
  bool aborting = false;
  TProgressRec quiet;
  quiet.Aborting = &aborting;
  return VXCheckImageSize(Width, Height, BytesPerPixel, quiet);
}

}  // namespace vx
