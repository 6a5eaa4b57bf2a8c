/*
 * Composes layers onto a canvas, or copies one layer's alpha onto an image, both through Overlap.
 * Overlap clips a layer's rectangle to the canvas, so the pixel loops touch only rows and columns
 * inside both bitmaps. The loops index the layer by its own coordinates and the canvas by those
 * plus the layer's position.
 */
#include "codecs/psd/psd_merge.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

// The part of a layer of W x H at (X, Y) that lies on a canvas of CW x CH: layer columns
// [X0, X1) and rows [Y0, Y1); empty when X0 >= X1 or Y0 >= Y1.
struct TOverlap {
  int X0, X1, Y0, Y1;
};

// Computed in int64 so CW - X cannot overflow. X = -10, W = 50, CW = 30 gives columns [10, 30),
// drawn on canvas columns 0 to 19. A layer wholly off the canvas gets an empty range.
TOverlap Overlap(int X, int Y, int W, int H, int CW, int CH) {
  const int64_t x0 = std::max<int64_t>(0, -int64_t(X)), y0 = std::max<int64_t>(0, -int64_t(Y));
  const int64_t x1 = std::min<int64_t>(W, int64_t(CW) - X), y1 = std::min<int64_t>(H, int64_t(CH) - Y);
  return {int(std::min<int64_t>(x0, W)), int(std::max<int64_t>(x1, 0)), int(std::min<int64_t>(y0, H)),
          int(std::max<int64_t>(y1, 0))};
}

}  // namespace

void VXPSDMergeLayers(TVXPSDLayerList& Layers, int Width, int Height, TVXBitmap& Bitmap) {
  // An allocation failure leaves Bitmap untouched.
  if (!Bitmap.Allocate(Width, Height, vx24RGB)) return;
  Bitmap.Fill(double(0xFFFFFF));
  Bitmap.AlphaFill(0);
  TVXBitmap* canvasAlpha = Bitmap.AlphaChannel();
  for (TVXPSDLayer& l : Layers) {
    if (!l.Visible || l.IsMask || l.Bitmap->Width() < 1) continue;
    TVXBitmap& b = *l.Bitmap;
    // Layers are converted to vx24RGB in place, so the caller's layer list changes too.
    if (b.PixelFormat() != vx24RGB) b.SetPixelFormat(vx24RGB);
    TVXBitmap* alpha = b.HasAlphaChannel() ? b.AlphaChannel() : nullptr;
    const TOverlap o = Overlap(l.PosX, l.PosY, b.Width(), b.Height(), Width, Height);
    // Opacity is rounded to 1/255 units, so 0.5 gives 128.
    const int opacity = static_cast<int>(std::clamp(l.Opacity, 0.0, 1.0) * 255 + 0.5);
    for (int y = o.Y0; y < o.Y1; ++y) {
      const auto* s = static_cast<const uint8_t*>(b.ScanLine(y));
      const auto* sa = alpha ? static_cast<const uint8_t*>(alpha->ScanLine(y)) : nullptr;
      auto* d = static_cast<uint8_t*>(Bitmap.ScanLine(y + l.PosY));
      auto* da = static_cast<uint8_t*>(canvasAlpha->ScanLine(y + l.PosY));
      for (int x = o.X0; x < o.X1; ++x) {
        // Source over destination, both with straight (not premultiplied) alpha, in 1/255 units.
        const int a = (sa ? sa[x] : 255) * opacity / 255;
        const int dx = x + l.PosX;
        // The first opaque layer on the empty canvas gives a = 255, back = 0 and out = 255, so it
        // copies its colour. A layer with a = 128 over opaque pixels gives back = 127, out = 255
        // and colour (128s + 127t + 127) / 255.
        const int back = da[dx] * (255 - a) / 255;
        const int out = a + back;
        // Nothing covers this pixel yet, so it keeps the white fill and zero alpha.
        if (out == 0) continue;
        for (int k = 0; k < 3; ++k) {
          uint8_t& t = d[3 * dx + k];
          t = static_cast<uint8_t>((s[3 * x + k] * a + t * back + out / 2) / out);
        }
        da[dx] = static_cast<uint8_t>(out);
      }
    }
  }
  // SyncFull follows the writes made to the alpha plane through its scanlines.
  canvasAlpha->SyncFull();
}

void VXPSDLayerAlphaToImage(TVXPSDLayer& Layer, TVXBitmap& Bitmap) {
  TVXBitmap& b = *Layer.Bitmap;
  // Bitmap must already have its size; a layer without alpha or an empty Bitmap changes nothing.
  if (!b.HasAlphaChannel() || Bitmap.Width() < 1) return;
  TVXBitmap* from = b.AlphaChannel();
  // Cleared first so everything outside the layer stays transparent.
  Bitmap.AlphaFill(0);
  TVXBitmap* to = Bitmap.AlphaChannel();
  const TOverlap o = Overlap(Layer.PosX, Layer.PosY, b.Width(), b.Height(), Bitmap.Width(), Bitmap.Height());
  for (int y = o.Y0; y < o.Y1; ++y)
    if (o.X1 > o.X0)
      std::memcpy(static_cast<uint8_t*>(to->ScanLine(y + Layer.PosY)) + o.X0 + Layer.PosX,
                  static_cast<const uint8_t*>(from->ScanLine(y)) + o.X0, static_cast<size_t>(o.X1 - o.X0));
  to->SyncFull();
}

}  // namespace vx
