// TVXBitmap: copy to and paste from the platform clipboard (the exchange is image_clipboard.h).
#include "bitmap/bitmap.h"
#include "codecs/clipboard/image_clipboard.h"

namespace vx {

bool TVXBitmap::CopyToClipboard(bool IncludeVantrixFormat, bool IncludePNGFormat, int DpiX, int DpiY) {
  return VXCopyImageToClipboard(*this, IncludeVantrixFormat, IncludePNGFormat, DpiX, DpiY);
}

bool TVXBitmap::PasteFromClipboard() { return VXPasteImageFromClipboard(*this); }

}  // namespace vx
