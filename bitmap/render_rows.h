#pragma once
// The direct path of rendering: every destination pixel takes the source pixel its column and
// row tables name, converted to RGB, adjusted, combined by the render operation and, in blended
// rows, mixed with the destination by alpha, transparency and opacity.
#include <cstdint>
#include <vector>

#include "base/types.h"
#include "bitmap/bitmap.h"
#include "bitmap/render_ops.h"

namespace vx {

// Converts pixels of one source row to RGB as the converting accessor Pixels does (vx16g with its
// black/white stretch when Grey16 is on). One object per thread: it keeps work buffers.
class TVXRowFetch {
public:
  explicit TVXRowFetch(TVXBitmap& Src, const TVXGrey16Stretch* Grey16 = nullptr);
  // Out[i] = colour of source pixel (Cols[i], r). Row is the address of source row r (ignored,
  // may be null, for a virtual source, whose pixels are read one by one).
  void operator()(const uint8_t* Row, int r, const int32_t* Cols, int Count, TRGB* Out);
  bool Virtual() const { return fVirtual; }

private:
  TVXBitmap& fSrc;
  TVXPixelFormat fFormat;
  bool fVirtual;
  TRGB fPalette[256];
  TVXGrey16Stretch fGrey16;
  std::vector<TCMYK> fCMYK;
};

// One run of the direct path, everything already clipped: destination pixels X1..X2, Y1..Y2;
// XTab[X - XDst] and YTab[Y - YDst] are source columns and rows inside the source.
struct TVXDirectJob {
  TVXBitmap* Src = nullptr;
  TVXBitmap* Dst = nullptr;  // vx24RGB
  int X1 = 0, X2 = -1, Y1 = 0, Y2 = -1;
  int XDst = 0, YDst = 0;
  const int32_t* XTab = nullptr;
  const int32_t* YTab = nullptr;
  TVXBitmap* Alpha = nullptr;  // usable alpha channel (vx8g, the source's size), or null
  int Transparency = 255;      // 0..255
  double Opacity = 1.0;        // 0..1
  bool SolidBackground = false;
  TVXRenderOperation Op = vxlNormal;
};

void VXRenderDirect(const TVXDirectJob& Job);

}  // namespace vx
