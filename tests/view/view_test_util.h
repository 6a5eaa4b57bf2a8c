#pragma once
// A view in a headless window with an image put in, and the expected colour of every bitmap pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "bitmap/bitmap.h"
#include "platform/headless/headless_host.h"
#include "view/vantrix_view.h"

namespace vx::test {

// A distinct colour per pixel (for images up to 4096 pixels on a side).
inline TRGB PatternAt(int x, int y) {
  return CreateRGB(uint8_t(x & 0xFF), uint8_t(y & 0xFF), uint8_t(((x >> 8) & 0x0F) | (((y >> 8) & 0x0F) << 4)));
}

inline void FillPattern(TVXBitmap& b) {
  for (int y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<TRGB*>(b.ScanLine(y));
    for (int x = 0; x < b.Width(); ++x) row[x] = PatternAt(x, y);
  }
}

inline TRGB RGBOf(TColor c) { return CreateRGB(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The view owns nothing of the host: the host is declared first so it outlives the view. `TView` is
// the view class (a test subclass may open protected members).
template <class TView>
struct TViewRigOf {
  TVXHeadlessHost host;
  TView view;

  TViewRigOf(int outerW, int outerH) : host(outerW, outerH) {
    view.SetBackground(RGBColor(10, 20, 30));
    view.SetHost(&host);
  }
  // Puts a W x H pattern image (vx24RGB) into the view and lays it out.
  TVXBitmap& Load(int W, int H) {
    TVXBitmap* b = view.VXBitmap();
    b->Allocate(W, H, vx24RGB);
    FillPattern(*b);
    view.Update();
    view.ImageChange(0);
    view.Update();
    return *b;
  }
  // Delivers messages and the pending repaint.
  void Pump() { host.Pump(); }
};

using TViewRig = TViewRigOf<TVantrixView>;

// Every screen pixel shows the bitmap pixel the view's mapping gives, or the background.
inline ::testing::AssertionResult ScreenShowsMapping(TViewRig& r, TRGB background) {
  TVantrixView& v = r.view;
  TVXBitmap* b = v.VXBitmap();
  const int x0 = v.OffsetX(), y0 = v.OffsetY();
  // An image below the minimum size on both sides is not drawn at all.
  const bool drawn = b->Width() >= v.MinBitmapSize() || b->Height() >= v.MinBitmapSize();
  const int x1 = drawn ? x0 + v.AxisX().R : x0, y1 = drawn ? y0 + v.AxisY().R : y0;
  for (int y = 0; y < r.host.ClientHeight(); ++y)
    for (int x = 0; x < r.host.ClientWidth(); ++x) {
      const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
      const TRGB want = inside ? b->Pixels_vx24RGB(v.XScr2Bmp(x), v.YScr2Bmp(y)) : background;
      const TRGB got = r.host.ScreenPixel(x, y);
      if (!(got == want))
        return ::testing::AssertionFailure()
               << "screen (" << x << "," << y << ") shows " << int(got.r) << "," << int(got.g) << "," << int(got.b)
               << " instead of " << int(want.r) << "," << int(want.g) << "," << int(want.b)
               << (inside ? " (image)" : " (background)");
    }
  return ::testing::AssertionSuccess();
}

}  // namespace vx::test
