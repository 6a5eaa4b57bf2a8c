// TVantrixProc: the colour adjustments, each in the selection frame over the kernels of
// color_rows.h and auto_equalize.h.
#include <functional>
#include <vector>

#include "base/math.h"
#include "bitmap/row_bands.h"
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

// Runs a row kernel over the region, in bands of rows on the thread budget when the bitmap
// keeps its row addresses (one thread otherwise); progress as the region loop reports it.
void RunRegionBands(TVXBitmap& b, const TVXRegion& reg, const TVXRegionRowKernel& kernel, const TVXProgressSink& progress) {
  const TVXRegion r = VXClipRegion(b, reg);
  if (r.IsEmpty()) return;
  const int threads = VXRowThreads(r.Width(), r.Height(), {&b});
  if (threads <= 1) {
    VXRunRegionRows(b, r, kernel, progress);
    return;
  }
  const TVXRowAccess rows(b, true);
  if (!progress) {
    VXShareRows(r.Height(), threads, [&](int i) {
      if (uint8_t* row = rows(r.Y1 + i)) kernel(row, r.Y1 + i, r.X1, r.X2);
    });
    return;
  }
  const TVXRegionProgress regionProgress(progress, r.Y1, r.Y2 - 1);
  // A row progress over a height of 100 reports the band row's index itself.
  TVXProgressSink sink;
  if (progress) sink.OnProgress = [&](TVXObject*, int i) { regionProgress.Row(r.Y1 + i); };
  const TVXRowProgress each(sink, 100);
  VXRunRows(r.Height(), threads, [&](int i) {
    if (uint8_t* row = rows(r.Y1 + i)) kernel(row, r.Y1 + i, r.X1, r.X2);
  }, each);
}

// Runs the tables over the region of a vx24RGB or vx32RGB bitmap (tables that change nothing
// leave the pixels unread).
void MapRegion(TVXBitmap& b, const TVXRegion& r, const TVXRGBTables& t, const TVXProgressSink& progress) {
  if (!IsRGB(b)) return;
  const int bytes = PixelBytes(b);
  if (t.IsIdentity()) {
    VXRunRegionRows(b, r, [](uint8_t*, int, int, int) {}, progress);
    return;
  }
  RunRegionBands(b, r, [&t, bytes](uint8_t* row, int, int x1, int x2) { VXMapRow(row, x1, x2, bytes, t); }, progress);
}

}  // namespace

void TVantrixProc::IntensityRGBAll(int32_t r, int32_t g, int32_t b) {
  RunInSelection(kRGB, VXWord(kWordAdjustRGB), VXOpIntensityRGBAll, [&](TVXBitmap& bmp, const TVXRegion& reg) {
    if (!IsRGB(bmp)) return;
    // Adding with saturation is what the tables clamp(i + offset) do, 16 bytes at a time.
    const int bytes = PixelBytes(bmp);
    RunRegionBands(bmp, reg, [&](uint8_t* row, int, int x1, int x2) { VXAddSaturateRow(row, x1, x2, bytes, r, g, b); },
                   ProgressSink());
  });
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
    const TVXRegion r = VXClipRegion(bmp, reg);
    // The colour cache pays for itself from about a million pixels.
    const TVXHSVShift shift(oHue, oSat, oVal, int64_t{r.Width()} * r.Height() >= (int64_t{1} << 20));
    RunRegionBands(bmp, r, [&](uint8_t* row, int, int x1, int x2) { shift.Row(row, x1, x2, bytes); }, ProgressSink());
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
    // Every row and column of the bitmap worked on, in bands of rows on the thread budget;
    // progress Trunc(r x (100 / H)), r from 0.
    const int w = bmp.Width(), h = bmp.Height();
    if (w <= 0 || h <= 0) return;
    const TVXProgressSink progress = ProgressSink();
    const TVXRowProgress rowProgress(progress, h);
    const int threads = VXRowThreads(w, h, {&bmp});
    const TVXRowAccess rows(bmp, threads > 1);
    auto run = [&](const std::function<void(int)>& kernel) {
      if (progress) VXRunRows(h, threads, kernel, rowProgress);
      else VXShareRows(h, threads, kernel);
    };
    if (bmp.PixelFormat() == vx48RGB) {
      const std::vector<uint16_t> t = VXGammaTable16(Gamma);
      run([&](int y) {
        if (auto* row = reinterpret_cast<uint16_t*>(rows(y))) VXMapRow48(row, 0, w, t.data(), red, green, blue);
      });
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
    run([&](int y) {
      if (uint8_t* row = rows(y)) VXMapRow(row, 0, w, bytes, t);
    });
  });
}

void TVantrixProc::Threshold(TRGB DownLimit, TRGB UpLimit, TRGB DownVal, TRGB UpVal) {
  // The full range changes nothing, whatever the values (the tables are then the identity).
  const bool fullRange = VXThresholdTables(DownLimit, UpLimit, DownVal, UpVal).IsIdentity();
  RunInSelection(kRGB, VXWord(kWordThreshold), VXOpThreshold, [&](TVXBitmap& bmp, const TVXRegion& reg) {
    if (!IsRGB(bmp)) return;
    const int bytes = PixelBytes(bmp);
    if (fullRange) {
      VXRunRegionRows(bmp, reg, [](uint8_t*, int, int, int) {}, ProgressSink());
      return;
    }
    RunRegionBands(bmp, reg, [&](uint8_t* row, int, int x1, int x2) {
      VXThresholdRow(row, x1, x2, bytes, DownLimit, UpLimit, DownVal, UpVal);
    }, ProgressSink());
  });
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
