/*
 * Checks the sizes a reader declares before it allocates anything. VXCheckImageSize refuses sides
 * below 1, pixel counts over the global limit, rows too long for a 32-bit length, and images
 * larger than the load's memory budget, each through VXAbort with a reason. VXCheckDataCanFill
 * compares the coded bytes with the least the image needs at the coding's largest expansion.
 * VXImageSizeAcceptable runs the size check against a progress record of its own, so the caller's
 * load is left running.
 */
#include "codecs/common/image_size.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/stream.h"
#include "settings/global_settings.h"

namespace vx {

bool VXCheckImageSize(int64_t Width, int64_t Height, int BytesPerPixel, TProgressRec& Progress) {
  const std::string size = std::to_string(Width) + " x " + std::to_string(Height);
  if (Width < 1 || Height < 1) return VXAbort(Progress, "invalid image size " + size);
  const int64_t limit = VXGlobalSettings().MaxImagePixels();
  // Each side alone is compared first, so that the product below cannot overflow.
  if (Width > limit || Height > limit || Width * Height > limit)
    return VXAbort(Progress, "image size " + size + " exceeds the limit of " + std::to_string(limit) + " pixels");
  // BytesPerPixel 0 means packed 1-bit pixels: a width of 9 gives (9 + 7) / 8 = 2 bytes.
  const int64_t rowBytes = BytesPerPixel > 0 ? Width * BytesPerPixel : (Width + 7) / 8;
  if (rowBytes > std::numeric_limits<int32_t>::max() - 3)
    return VXAbort(Progress, "image size " + size + " is too wide");
  if (rowBytes * Height > VXMemoryLeft(Progress))
    return VXAbort(Progress, "image size " + size + " needs more memory than the budget of " +
                                 std::to_string(VXMemoryLeft(Progress) >> 20) + " MB per image allows");
  return true;
}

int64_t VXBytesLeft(TVXStream& Stream) {
  try {
    const int64_t left = Stream.Size() - Stream.Position();
    return left > 0 ? left : 0;
  } catch (...) {
    return 0;
  }
}

bool VXCheckDataCanFill(int64_t DataBytes, int64_t MaxExpansion, int64_t Width, int64_t Height, int BitsPerPixel,
                        TProgressRec& Progress) {
  // Sizes or rates out of range are left to the other checks and pass here.
  if (Width < 1 || Height < 1 || BitsPerPixel < 1 || MaxExpansion < 1) return true;
  // Sides beyond 2^31 were refused by the size check; the product stays within 64 bits.
  const int64_t rowBytes = (std::min<int64_t>(Width, int64_t(1) << 31) * BitsPerPixel + 7) / 8;
  const int64_t raw = rowBytes * std::min<int64_t>(Height, int64_t(1) << 31);
  // Rounded up: 100 raw bytes at an expansion of 64 need 2 coded bytes, since one byte yields at
  // most 64.
  const int64_t needed = raw / MaxExpansion + (raw % MaxExpansion != 0);
  if (std::max<int64_t>(DataBytes, 0) >= needed) return true;
  return VXAbort(Progress, "the file holds " + std::to_string(std::max<int64_t>(DataBytes, 0)) +
                               " bytes of image data; a " + std::to_string(Width) + " x " + std::to_string(Height) +
                               " image needs at least " + std::to_string(needed));
}

bool VXImageSizeAcceptable(int64_t Width, int64_t Height, int BytesPerPixel) {
  bool aborting = false;
  // A local record takes the abort, so a refusal only answers false.
  TProgressRec quiet;
  quiet.Aborting = &aborting;
  return VXCheckImageSize(Width, Height, BytesPerPixel, quiet);
}

}  // namespace vx
