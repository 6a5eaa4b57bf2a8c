/*
 * Builds a stroke's stamp in one of two forms: a shape whose coverage is cached as per-row runs,
 * or left to a raster that Visit scans on demand when a side exceeds kCachedSide, or an image
 * whose colours and alpha are copied into planes. Each Build begins with Clear, so a stamp holds
 * one form at a time. SetGradient must follow BuildShape, since it reads the shape stored there
 * and BuildShape's Clear drops any earlier gradient.
 */
#include "view/brush/brush_stamp.h"

#include <algorithm>
#include <cstring>

#include "base/math.h"
#include "bitmap/bitmap.h"

namespace vx {

void TVXBrushStamp::Clear() {
  fWidth = fHeight = 0;
  fRaster.reset();
  fRowStart.clear();
  fRuns.clear();
  fCached = false;
  fGradient.reset();
  fColors.clear();
  fAlpha.clear();
}

void TVXBrushStamp::BuildShape(int Width, int Height, const TVXShapeGeometry& Shape, bool AntiAlias) {
  Clear();
  if (Width <= 0 || Height <= 0) return;
  fWidth = Width;
  fHeight = Height;
  fShape = Shape;
  fRaster = std::make_unique<TVXShapeRaster>(Shape, AntiAlias);
  // Large shapes keep the raster and fCached stays false, so Visit rasterises each time.
  if (Width > kCachedSide || Height > kCachedSide) return;
  fCached = true;
  // Height + 1 entries so that fRowStart[r + 1] ends row r's runs for every row, the last entry
  // being the total run count.
  fRowStart.assign(static_cast<size_t>(Height) + 1, 0);
  int next = 0;  // first row whose start is not yet set
  fRaster->Scan(TRect{0, 0, Width, Height}, [&](int y, const TVXCoverageRun* runs, size_t n) {
    // Rows that Scan skips get a start equal to the current size and so an empty range; if Scan
    // reports rows 0 and 3, rows 1 and 2 end up with zero runs.
    for (; next <= y; ++next) fRowStart[static_cast<size_t>(next)] = static_cast<uint32_t>(fRuns.size());
    fRuns.insert(fRuns.end(), runs, runs + n);
  });
  // Closes the rows after the last one Scan reported, through the end entry at Height.
  for (; next <= Height; ++next) fRowStart[static_cast<size_t>(next)] = static_cast<uint32_t>(fRuns.size());
  fRaster.reset();  // the runs say it all
}

void TVXBrushStamp::SetGradient(TVXGDIPlusGradient Direction, TColor From, TColor To) {
  fGradient.emplace(fShape, Direction, From, To);
}

bool TVXBrushStamp::BuildImage(TVXBitmap& Image, bool CutEllipse) {
  Clear();
  if (Image.IsEmpty() || Image.PixelFormat() == vxnull) return false;
  const int w = Image.Width(), h = Image.Height();
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  fColors.resize(n);
  fAlpha.assign(n, 255);
  TVXBitmap* a = Image.AlphaChannelOpt();
  // An alpha channel of another size or format is ignored and the alpha stays 255.
  if (a && (a->Width() != w || a->Height() != h || a->PixelFormat() != vx8g)) a = nullptr;
  for (int y = 0; y < h; ++y) {
    TRGB* c = fColors.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    if (Image.PixelFormat() == vx24RGB) {
      const auto* row = static_cast<const TRGB*>(Image.ScanLine(y));
      // A null scanline leaves that row's colours as resize made them.
      if (row) std::memcpy(c, row, static_cast<size_t>(w) * sizeof(TRGB));
    } else {
      for (int x = 0; x < w; ++x) c[x] = Image.Pixels(x, y);
    }
    if (a) {
      const auto* row = static_cast<const uint8_t*>(a->ScanLine(y));
      if (row) std::memcpy(fAlpha.data() + static_cast<size_t>(y) * static_cast<size_t>(w), row, static_cast<size_t>(w));
    }
  }
  if (CutEllipse) {
    TVXShapeGeometry g;
    g.Kind = vxrsEllipse;
    g.CenterX = w / 2.0;
    g.CenterY = h / 2.0;
    g.Width = w;
    g.Height = h;
    std::vector<uint8_t> cover(n);
    TVXShapeRaster(g, true).Fill(TRect{0, 0, w, h}, cover.data(), w);
    // Coverage scales alpha with rounding: 200 at coverage 128 gives (25600 + 127) / 255 = 100.
    for (size_t i = 0; i < n; ++i) fAlpha[i] = static_cast<uint8_t>((fAlpha[i] * cover[i] + 127) / 255);
  }
  fWidth = w;
  fHeight = h;
  return true;
}

void TVXBrushStamp::Colors(int x, int row, int n, TRGB* Out) const {
  if (n <= 0) return;
  if (!fColors.empty()) {
    // The caller must keep x + n within the stamp width and row below its height.
    std::memcpy(Out, fColors.data() + static_cast<size_t>(row) * static_cast<size_t>(fWidth) + x,
                static_cast<size_t>(n) * sizeof(TRGB));
  } else if (fGradient) {
    // The gradient writes raw bytes into Out; without image or gradient Out is left untouched.
    fGradient->Row(x, row, n, reinterpret_cast<uint8_t*>(Out));
  }
}

}  // namespace vx
