// TVantrixProc: copy to and paste from the platform clipboard (the exchange is image_clipboard.h).
#include <algorithm>
#include <memory>

#include "bitmap/mask.h"
#include "codecs/clipboard/image_clipboard.h"
#include "io/io_params.h"
#include "proc/vantrix_proc.h"

namespace vx {

namespace {

constexpr int kDefaultDpi = 96;

// The selection box [x1, x2) x [y1, y2) of Source in a bitmap of its own, with its alpha channel;
// with a mask the pixels outside it (and partly outside it, in proportion) become transparent.
std::unique_ptr<TVXBitmap> SelectionCopy(TVXBitmap& Source, int x1, int y1, int x2, int y2, TVXMask* Mask) {
  const int w = x2 - x1, h = y2 - y1;
  auto part = std::make_unique<TVXBitmap>();
  if (w <= 0 || h <= 0 || !part->Allocate(w, h, Source.PixelFormat())) return nullptr;
  Source.CopyPaletteTo(part.get());
  part->SetPaletteUsed(Source.PaletteUsed());
  Source.CopyRectTo(*part, x1, y1, 0, 0, w, h, Source.HasAlphaChannel());
  if (Mask) {
    TVXBitmap* alpha = part->AlphaChannel();
    for (int y = 0; y < h; ++y) {
      auto* a = static_cast<uint8_t*>(alpha->ScanLine(y));
      for (int x = 0; x < w; ++x) {
        int m = Mask->GetPixel(x1 + x, y1 + y);
        if (Mask->Bitsperpixel() == 1 && m) m = 255;
        a[x] = uint8_t(std::min<int>(a[x], m));
      }
    }
    alpha->SetFull(false);
  }
  return part;
}

}  // namespace

bool TVantrixProc::CopyToClipboard(bool IncludeVantrixFormat, bool IncludePNGFormat) {
  if (!fVXBitmap || fVXBitmap->IsEmpty()) return false;
  int x1, y1, x2, y2, polyCount;
  const TPoint* poly;
  TVXMask* mask;
  const bool selected = GetReSel(x1, y1, x2, y2, poly, polyCount, mask);
  if (mask && mask->IsEmpty()) mask = nullptr;
  TVXBitmap* image = fVXBitmap;
  std::unique_ptr<TVXBitmap> part;
  if (selected && (mask || x1 > 0 || y1 > 0 || x2 < fVXBitmap->Width() || y2 < fVXBitmap->Height())) {
    part = SelectionCopy(*fVXBitmap, x1, y1, x2, y2, mask);
    if (!part) return false;
    image = part.get();
  }
  const TIOParams* params = fVXBitmap->Params();
  const int dpiX = params && params->DpiX() > 0 ? params->DpiX() : kDefaultDpi;
  const int dpiY = params && params->DpiY() > 0 ? params->DpiY() : kDefaultDpi;
  return VXCopyImageToClipboard(*image, IncludeVantrixFormat, IncludePNGFormat, dpiX, dpiY);
}

bool TVantrixProc::PasteFromClipboard(std::string* Reason) {
  if (!PrepareOperation(TVXPixelFormatSet{}, false)) {
    if (Reason) *Reason = "there is no image to paste into";
    return false;
  }
  TVXBitmap pasted;
  if (!VXPasteImageFromClipboard(pasted, Reason)) return false;
  if (fAutoUndo) SaveUndo(vxuImage, true);
  fVXBitmap->AssignEx(&pasted, false);
  Update();
  FinishOperation();
  return true;
}

}  // namespace vx
