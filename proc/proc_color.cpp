// TVantrixProc: the colour adjustments, each in the selection frame over the kernels of
// color_rows.h and auto_equalize.h.
#include <vector>

#include "base/math.h"
#include "bitmap/convert_rows.h"
#include "proc/auto_equalize.h"
#include "proc/color_rows.h"
#include "proc/vantrix_proc.h"
#include "settings/words.h"

namespace vx {

namespace {

constexpr int kWordAdjustRGB = 214, kWordContrast = 7, kWordHSV = 212, kWordHSL = 213, kWordGamma = 101,
              kWordThreshold = 24, kWordEqualize = 23, kWordAutoEqualize = 183;

const TVXPixelFormatSet kRGB{vx24RGB, vx32RGB};

int PixelBytes(TVXBitmap& b) { return b.PixelFormat() == vx32RGB ? 4 : 3; }
bool IsRGB(TVXBitmap& b) { return b.PixelFormat() == vx24RGB || b.PixelFormat() == vx32RGB; }

}  // namespace

// Runs the tables over the region of a vx24RGB or vx32RGB bitmap (tables that change nothing
// leave the pixels unread).
static void MapRegion(TVXBitmap& b, const TVXRegion& r, const TVXRGBTables& t, const TVXProgressSink& progress) {
  if (!IsRGB(b)) return;
  const int bytes = PixelBytes(b);
  if (t.IsIdentity()) {
    VXRunRegionRows(b, r, [](uint8_t*, int, int, int) {}, progress);
    return;
  }
  VXRunRegionRows(b, r, [&t, bytes](uint8_t* row, int, int x1, int x2) { VXMapRow(row, x1, x2, bytes, t); }, progress);
}

void TVantrixProc::IntensityRGBAll(int32_t r, int32_t g, int32_t b) {
  const TVXRGBTables t = VXIntensityTables(r, g, b);
  RunInSelection(kRGB, VXWord(kWordAdjustRGB), VXOpIntensityRGBAll,
                 [&](TVXBitmap& bmp, const TVXRegion& reg) { MapRegion(bmp, reg, t, ProgressSink()); });
}

void TVantrixProc::Contrast(double vv) {
  RunInSelection(kRGB, VXWord(kWordContrast), VXOpContrast, [&](TVXBitmap& bmp, const TVXRegion& reg) {
    // The mean of the whole bound image, also when a selection's copy is worked on.
    const TVXRGBTables t = VXContrastTables(vv, VXMeanColor(*AttachedVXBitmap()));
    MapRegion(bmp, reg, t, ProgressSink());
  });
}

void TVantrixProc::HSVvar(int32_t oHue, int32_t oSat, int32_t oVal) {
  RunInSelection(kRGB, VXWord(kWordHSV), VXOpHSVvar, [&](TVXBitmap& bmp, const TVXRegion& reg) {
    if (!IsRGB(bmp)) return;
    const int bytes = PixelBytes(bmp);
    VXRunRegionRows(
        bmp, reg, [&](uint8_t* row, int, int x1, int x2) { VXHSVShiftRow(row, x1, x2, bytes, oHue, oSat, oVal); },
        ProgressSink());
  });
}

void TVantrixProc::HSLvar(int32_t oHue, int32_t oSat, int32_t oLum) {
  RunInSelection(kRGB, VXWord(kWordHSL), VXOpHSLvar, [&](TVXBitmap& bmp, const TVXRegion& reg) {
    if (!IsRGB(bmp)) return;
    const int bytes = PixelBytes(bmp);
    VXRunRegionRows(
        bmp, reg, [&](uint8_t* row, int, int x1, int x2) { VXHSLShiftRow(row, x1, x2, bytes, oHue, oSat, oLum); },
        ProgressSink());
  });
}

void TVantrixProc::GammaCorrect(double Gamma, TVXChannels Channel) {
  if (!(Gamma > 0)) return;  // no gamma to correct by: nothing happens, nothing is recorded
  const bool red = Channel.contains(vxcRed), green = Channel.contains(vxcGreen), blue = Channel.contains(vxcBlue);
  RunInSelection(TVXPixelFormatSet{vx24RGB, vx48RGB, vx32RGB}, VXWord(kWordGamma), VXOpGammaCorrect,
                 [&](TVXBitmap& bmp, const TVXRegion&) {
    // Every row and column of the bitmap worked on; progress Trunc(r x (100 / H)), r from 0.
    const int w = bmp.Width(), h = bmp.Height();
    const TVXProgressSink progress = ProgressSink();
    const double factor = 100.0 / h;
    auto report = [&](int y) {
      if (progress) progress.OnProgress(progress.Sender, static_cast<int>(Trunc(y * factor)));
    };
    if (bmp.PixelFormat() == vx48RGB) {
      const std::vector<uint16_t> t = VXGammaTable16(Gamma);
      for (int y = 0; y < h; ++y) {
        if (auto* row = static_cast<uint16_t*>(bmp.ScanLine(y))) VXMapRow48(row, 0, w, t.data(), red, green, blue);
        report(y);
      }
      return;
    }
    if (!IsRGB(bmp)) return;
    TVXLut8 g;
    VXGammaTable8(Gamma, g);
    TVXRGBTables t;
    if (red) t.R = g;
    if (green) t.G = g;
    if (blue) t.B = g;
    const int bytes = PixelBytes(bmp);
    for (int y = 0; y < h; ++y) {
      if (auto* row = static_cast<uint8_t*>(bmp.ScanLine(y))) VXMapRow(row, 0, w, bytes, t);
      report(y);
    }
  });
}

void TVantrixProc::Threshold(TRGB DownLimit, TRGB UpLimit, TRGB DownVal, TRGB UpVal) {
  const TVXRGBTables t = VXThresholdTables(DownLimit, UpLimit, DownVal, UpVal);
  RunInSelection(kRGB, VXWord(kWordThreshold), VXOpThreshold,
                 [&](TVXBitmap& bmp, const TVXRegion& reg) { MapRegion(bmp, reg, t, ProgressSink()); });
}

void TVantrixProc::Threshold2(int32_t LoThreshold, int32_t HiThreshold, bool Red, bool Green, bool Blue) {
  const TVXLut8 table = VXThreshold2Table(LoThreshold, HiThreshold);
  TVXRGBTables t;
  if (Red) t.R = table;
  if (Green) t.G = table;
  if (Blue) t.B = table;
  RunInSelection(TVXPixelFormatSet{vx24RGB}, VXWord(kWordThreshold), VXOpThreshold2,
                 [&](TVXBitmap& bmp, const TVXRegion& reg) {
                   if (bmp.PixelFormat() == vx24RGB) MapRegion(bmp, reg, t, ProgressSink());
                 });
}

void TVantrixProc::HistEqualize(TRGB LoThresh, TRGB HiThresh) {
  const TVXRGBTables t = VXHistEqualizeTables(LoThresh, HiThresh);
  RunInSelection(kRGB, VXWord(kWordEqualize), VXOpHistEqualize,
                 [&](TVXBitmap& bmp, const TVXRegion& reg) { MapRegion(bmp, reg, t, ProgressSink()); });
}

void TVantrixProc::HistAutoEqualize() {
  RunInSelection(TVXPixelFormatSet{vx24RGB}, VXWord(kWordAutoEqualize), VXOpHistAutoEqualize,
                 [&](TVXBitmap& bmp, const TVXRegion& reg) {
                   VXHistAutoEqualize(bmp, reg, VXSettingsGreyWeights(), ProgressSink());
                 });
}

}  // namespace vx
