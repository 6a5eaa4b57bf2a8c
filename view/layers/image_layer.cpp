#include "view/layers/image_layer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/math.h"
#include "view/vantrix_view.h"

namespace vx {

TVXImageLayer::TVXImageLayer(TVantrixView* Owner, std::unique_ptr<TVXBitmap> Bitmap)
    : TVXLayer(Owner, vxlkImage), fBitmap(Bitmap ? std::move(Bitmap) : std::make_unique<TVXBitmap>()) {}

std::unique_ptr<TVXBitmap> VXBitmapLike(TVXBitmap& Like) {
  auto b = std::make_unique<TVXBitmap>();
  // A bitmap held by a platform bitmap gets a new platform bitmap of the same format.
  b->SetLocation(Like.Location());
  if (Like.Width() > 0 && Like.Height() > 0 && Like.PixelFormat() != vxnull)
    b->Allocate(Like.Width(), Like.Height(), Like.PixelFormat());
  return b;
}

TVXImageLayer::TVXImageLayer(TVantrixView* Owner, TVXBitmap& Like)
    : TVXLayer(Owner, vxlkImage), fBitmap(VXBitmapLike(Like)) {}

TVXImageLayer::TVXImageLayer(TVantrixView* Owner, int Width, int Height)
    : TVXLayer(Owner, vxlkImage), fBitmap(std::make_unique<TVXBitmap>(Width, Height, vx24RGB)) {}

void TVXImageLayer::SetDefaults() {
  TVXLayer::SetDefaults();
  fResampleFilter = rfFastLinear;
  fUseResampleFilter = false;
  fMagnify = TVXLayerMagnify{};
}

void TVXImageLayer::AdoptBitmap(std::unique_ptr<TVXBitmap> Bitmap) {
  fBitmap = Bitmap ? std::move(Bitmap) : std::make_unique<TVXBitmap>();
  MarkChanged(true);
}

std::unique_ptr<TVXBitmap> TVXImageLayer::ReleaseBitmap() {
  auto b = std::move(fBitmap);
  fBitmap = std::make_unique<TVXBitmap>();
  MarkChanged(true);
  return b;
}

int TVXImageLayer::OriginalWidth() const { return fBitmap->Width(); }
int TVXImageLayer::OriginalHeight() const { return fBitmap->Height(); }

void TVXImageLayer::DropCache() {
  fDrawnDest = TRect{};
  fDrawnSource = TRect{};
}

std::unique_ptr<TVXLayer> TVXImageLayer::Create(TVantrixView* Owner) const {
  return std::make_unique<TVXImageLayer>(Owner);
}

void TVXImageLayer::PaintTo(TVXBitmap& Dest, const TRect* UpdRect, TResampleFilter Filter, bool SolidBackground) {
  fDrawnDest = fDrawnSource = TRect{};
  TVantrixView* v = Owner();
  if (!v || fBitmap->IsEmpty()) return;
  const TVantrixView::TRenderGeometry g = v->RenderGeometry();
  const bool alpha = v->EnableAlphaChannel();
  if (!Cropped() && GetLayerRect() == v->LayersRect() && Width() == OriginalWidth() && Height() == OriginalHeight()) {
    // The layer is the layers' rectangle at its original size: the view's own geometry and
    // tables map the screen onto its pixels.
    TVXCoordTable xl, yl;
    xl.Data = g.XLUT;
    xl.Length = g.XLUTLength;
    yl.Data = g.YLUT;
    yl.Length = g.YLUTLength;
    fBitmap->RenderToTVXBitmap(Dest, g.XLUT ? &xl : nullptr, g.YLUT ? &yl : nullptr, UpdRect, g.xDst, g.yDst, g.dxDst,
                               g.dyDst, g.xSrc, g.ySrc, g.dxSrc, g.dySrc, alpha, SolidBackground, Transparency(),
                               Filter, true, Operation(), Opacity());
    fDrawnDest = TRect{g.xDst, g.yDst, g.xDst + g.dxDst, g.yDst + g.dyDst};
    fDrawnSource = TRect{g.xSrc, g.ySrc, g.xSrc + g.dxSrc, g.ySrc + g.dySrc};
    return;
  }
  // Anywhere else: the layer's rectangle on screen, through the view's mapping of layer-0
  // pixels, receives the whole bitmap scaled; the drawing is cut to the visible image and the
  // update rectangle (inclusive right and bottom), and to layer 0 when the layer is cropped.
  const int x1 = v->XBmp2Scr(PosX()), y1 = v->YBmp2Scr(PosY());
  const int x2 = v->XBmp2Scr(VXSatTrunc(double(PosX()) + Width()));
  const int y2 = v->YBmp2Scr(VXSatTrunc(double(PosY()) + Height()));
  if (x2 <= x1 || y2 <= y1) return;
  TRect clip{g.xDst, g.yDst, g.xDst + g.dxDst - 1, g.yDst + g.dyDst - 1};
  if (UpdRect) clip = TRect{std::max(clip.Left, UpdRect->Left), std::max(clip.Top, UpdRect->Top),
                            std::min(clip.Right, UpdRect->Right), std::min(clip.Bottom, UpdRect->Bottom)};
  if (Cropped() && v->LayersCount() > 0) {
    TVXLayer* l0 = v->Layers(0);
    const TRect r0 = l0->GetLayerRect();
    clip = TRect{std::max(clip.Left, v->XBmp2Scr(r0.Left)), std::max(clip.Top, v->YBmp2Scr(r0.Top)),
                 std::min(clip.Right, v->XBmp2Scr(r0.Right) - 1), std::min(clip.Bottom, v->YBmp2Scr(r0.Bottom) - 1)};
  }
  if (clip.Right < clip.Left || clip.Bottom < clip.Top) return;
  // Only the part inside the clip is asked of the renderer, so that a large layer far outside
  // the window is not resampled whole.
  const int64_t dw = int64_t(x2) - x1, dh = int64_t(y2) - y1;
  const int W = OriginalWidth(), H = OriginalHeight();
  const int64_t cx1 = std::max<int64_t>(x1, clip.Left), cy1 = std::max<int64_t>(y1, clip.Top);
  const int64_t cx2 = std::min<int64_t>(x2 - 1, clip.Right), cy2 = std::min<int64_t>(y2 - 1, clip.Bottom);
  if (cx2 < cx1 || cy2 < cy1) return;
  // Source columns of the first and past the last destination column, as the renderer steps.
  const int64_t sx1 = (cx1 - x1) * W / dw, sy1 = (cy1 - y1) * H / dh;
  const int64_t sx2 = std::min<int64_t>(W, ((cx2 + 1 - x1) * W + dw - 1) / dw);
  const int64_t sy2 = std::min<int64_t>(H, ((cy2 + 1 - y1) * H + dh - 1) / dh);
  if (sx2 <= sx1 || sy2 <= sy1) return;
  // The destination that exactly covers those source pixels keeps the scale of the whole layer.
  const int64_t dx1 = x1 + sx1 * dw / W, dy1 = y1 + sy1 * dh / H;
  const int64_t dx2 = x1 + sx2 * dw / W, dy2 = y1 + sy2 * dh / H;
  if (dx2 <= dx1 || dy2 <= dy1) return;
  const TRect sub{static_cast<int32_t>(cx1), static_cast<int32_t>(cy1), static_cast<int32_t>(cx2),
                  static_cast<int32_t>(cy2)};
  fBitmap->RenderToTVXBitmap(Dest, nullptr, nullptr, &sub, static_cast<int>(dx1), static_cast<int>(dy1),
                             static_cast<int>(dx2 - dx1), static_cast<int>(dy2 - dy1), static_cast<int>(sx1),
                             static_cast<int>(sy1), static_cast<int>(sx2 - sx1), static_cast<int>(sy2 - sy1), alpha,
                             SolidBackground, Transparency(), Filter, true, Operation(), Opacity());
  fDrawnDest = TRect{static_cast<int32_t>(cx1), static_cast<int32_t>(cy1), static_cast<int32_t>(cx2 + 1),
                     static_cast<int32_t>(cy2 + 1)};
  fDrawnSource = TRect{static_cast<int32_t>(sx1), static_cast<int32_t>(sy1), static_cast<int32_t>(sx2),
                       static_cast<int32_t>(sy2)};
}

// ---- stream record -------------------------------------------------------------------------------

namespace {

void Put(TVXStream& s, const void* p, int64_t n) { s.WriteBuffer(p, n); }
bool Get(TVXStream& s, void* p, int64_t n) { return n == 0 || s.Read(p, n) == n; }

void PutRows(TVXStream& s, TVXBitmap& b) {
  const int64_t n = b.Rowlen();
  for (int y = 0; y < b.Height(); ++y) {
    const void* row = b.ScanLine(y);
    if (row) Put(s, row, n);
  }
}

bool GetRows(TVXStream& s, TVXBitmap& b) {
  const int64_t n = b.Rowlen();
  for (int y = 0; y < b.Height(); ++y) {
    void* row = b.ScanLine(y);
    if (!row || !Get(s, row, n)) return false;
  }
  b.Changed();
  return true;
}

}  // namespace

// After the layer's record: width, height, pixel format (32-bit each), palette entry count and
// entries, the rows, then an alpha flag and the alpha channel's rows.
void TVXImageLayer::SaveToStream(TVXStream& Stream) {
  TVXLayer::SaveToStream(Stream);
  TVXBitmap& b = *fBitmap;
  const bool empty = b.IsEmpty();
  const int32_t head[3] = {empty ? 0 : b.Width(), empty ? 0 : b.Height(), empty ? 0 : int32_t(b.PixelFormat())};
  Put(Stream, head, sizeof head);
  if (empty) return;
  const int32_t pal = b.PixelFormat() == vx8p ? std::min(b.GetPaletteLength(), 256) : 0;
  const int32_t used = b.PaletteUsed();
  Put(Stream, &pal, 4);
  Put(Stream, &used, 4);
  for (int i = 0; i < pal; ++i) {
    const TRGB c = b.GetPalette(i);
    Put(Stream, &c, sizeof c);
  }
  PutRows(Stream, b);
  TVXBitmap* a = b.AlphaChannelOpt();
  const uint8_t hasAlpha = a && a->Width() == b.Width() && a->Height() == b.Height() ? 1 : 0;
  Put(Stream, &hasAlpha, 1);
  if (hasAlpha) {
    const uint8_t full = a->Full() ? 1 : 0;
    Put(Stream, &full, 1);
    PutRows(Stream, *a);
  }
}

bool TVXImageLayer::LoadFromStream(TVXStream& Stream) {
  if (!TVXLayer::LoadFromStream(Stream)) return false;
  int32_t head[3];
  if (!Get(Stream, head, sizeof head)) return false;
  auto b = std::make_unique<TVXBitmap>();
  if (head[0] == 0 && head[1] == 0) {
    fBitmap->FreeImage(true);
    MarkChanged(true);
    return true;
  }
  const int64_t left = Stream.Size() - Stream.Position();
  if (head[0] <= 0 || head[1] <= 0 || head[2] <= vxnull || head[2] >= VXPixelFormatCount) return false;
  const auto pf = static_cast<TVXPixelFormat>(head[2]);
  // The rows must be in the stream before anything is allocated for them.
  if ((int64_t(head[0]) * BitsOf(pf) + 7) / 8 * head[1] > left) return false;
  int32_t pal = 0, used = 0;
  if (!Get(Stream, &pal, 4) || !Get(Stream, &used, 4) || pal < 0 || pal > 256) return false;
  if (!b->Allocate(head[0], head[1], pf)) return false;
  for (int i = 0; i < pal; ++i) {
    TRGB c;
    if (!Get(Stream, &c, sizeof c)) return false;
    if (i < b->GetPaletteLength()) b->SetPalette(i, c);
  }
  if (pal > 0) b->SetPaletteUsed(std::clamp(used, 0, pal));
  if (!GetRows(Stream, *b)) return false;
  uint8_t hasAlpha = 0;
  if (!Get(Stream, &hasAlpha, 1)) return false;
  if (hasAlpha) {
    uint8_t full = 0;
    TVXBitmap* a = b->AlphaChannel();
    if (!Get(Stream, &full, 1) || !a || !GetRows(Stream, *a)) return false;
    a->SetFull(full != 0);
  }
  // Into the layer's own bitmap object, which the view and its components may be bound to.
  fBitmap->AssignEx(b.get(), false);
  if (!hasAlpha) fBitmap->FreeAlphaChannel();
  fBitmap->Changed();
  MarkChanged(true);
  return true;
}

}  // namespace vx
