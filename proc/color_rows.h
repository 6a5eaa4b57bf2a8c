#pragma once
// Kernels of the colour adjustments: the per-channel lookup tables (built once per operation), the
// rows they map, and the HSV and HSL shifts of single rows. Toolkit-free; TVantrixProc runs them
// over its region (proc_color.cpp). Rows are vx24RGB or vx32RGB (bytes blue, green, red, and a
// fourth byte that is never touched) unless said otherwise.
#include <array>
#include <atomic>
#include <memory>
#include <cstdint>
#include <vector>

#include "bitmap/pixel_formats.h"

namespace vx {

using TVXLut8 = std::array<uint8_t, 256>;

// One table per channel; identity by default.
struct TVXRGBTables {
  TVXLut8 R, G, B;
  TVXRGBTables();
  bool IsIdentity() const;
};

// R[i] = clamp(i + r), and so on; the sums are taken in 64 bits, so no offset wraps.
TVXRGBTables VXIntensityTables(int32_t r, int32_t g, int32_t b);
// Contrast around Mean: k = vv / 10 + 1 (vv >= 0) or 1 - sqrt(-vv) / 10, T[i] = clamp(Round(m +
// (i - m) k)). Infinite amounts saturate (a NaN amount counts as +infinity): values above the mean
// go to one end, those below to the other, the mean stays.
TVXRGBTables VXContrastTables(double vv, TRGB Mean);
// T[i] = clamp(Round((i / 255) ^ (1 / Gamma) x 255)); null (no change) for Gamma <= 0 or NaN.
bool VXGammaTable8(double Gamma, TVXLut8& T);
// The 16-bit table, 65,536 words; empty for Gamma <= 0 or NaN.
std::vector<uint16_t> VXGammaTable16(double Gamma);
// Per channel: a value <= DownLimit becomes DownVal, then one > UpLimit becomes UpVal.
TVXRGBTables VXThresholdTables(TRGB DownLimit, TRGB UpLimit, TRGB DownVal, TRGB UpVal);
// T[i] = clamp(Trunc(i + (255 - i) / k1)) with k1 = 255 / Lo (Lo 0: no lift, T[i] = i), then a
// value above Lo becomes clamp(Trunc(T[i] / k2)) with k2 = 255 / Hi (255 when Hi is 0).
TVXLut8 VXThreshold2Table(int32_t Lo, int32_t Hi);
// Per channel: A[i] = clamp(Round((i - Lo) / (255 - Lo) x 255)) (divisor 1 when Lo is 255),
// B[i] = clamp(Round(i / Hi x 255)), the result B[A[i]]. Hi below 1 counts as 1.
TVXRGBTables VXHistEqualizeTables(TRGB Lo, TRGB Hi);

// Maps columns X1..X2-1 of a row with PixelBytes 3 or 4 through the tables.
void VXMapRow(uint8_t* Row, int X1, int X2, int PixelBytes, const TVXRGBTables& T);
// The same for tables that add a constant per channel with saturation (IntensityRGBAll's): the
// offsets are held to -255..255 and added to 16 bytes at a time where the processor can. The
// result equals VXMapRow with VXIntensityTables of the same offsets.
void VXAddSaturateRow(uint8_t* Row, int X1, int X2, int PixelBytes, int32_t r, int32_t g, int32_t b);
// Threshold's mapping per channel (a value <= Down becomes DownVal, then one > Up becomes UpVal),
// 16 bytes at a time where the processor can; equals VXMapRow with VXThresholdTables except for
// the full-range limits, which the caller leaves alone.
void VXThresholdRow(uint8_t* Row, int X1, int X2, int PixelBytes, TRGB Down, TRGB Up, TRGB DownVal, TRGB UpVal);
// vx48RGB (words red, green, blue): the chosen words of columns X1..X2-1 through Table (65,536).
void VXMapRow48(uint16_t* Row, int X1, int X2, const uint16_t* Table, bool Red, bool Green, bool Blue);

// The HSV shift on the 0..99 scales: hue offset in degrees (wrapped fully into 0..359),
// saturation and value offsets clamped; grey pixels keep zero saturation unless the hue moves.
// A pixel's result depends only on its components on the 0..99 scale (and on whether it is
// grey), so with Cache the results are kept in a table of 100^3 entries filled as colours are
// met (4 MB; worth it for large images). Rows may be shifted from several threads at once.
class TVXHSVShift {
public:
  TVXHSVShift(int32_t oHue, int32_t oSat, int32_t oVal, bool Cache);
  // Columns X1..X2-1 of a row with PixelBytes 3 or 4.
  void Row(uint8_t* Row, int X1, int X2, int PixelBytes) const;

private:
  uint32_t Shift(int r, int g, int b, int32_t s) const;  // blue | green << 8 | red << 16
  int32_t fHue, fSat, fVal;
  uint32_t fGrey[256];  // grey pixels when the hue does not move (saturation offset 0)
  std::unique_ptr<std::atomic<uint32_t>[]> fCache;  // 0: not yet computed
};
// The HSL shift: hue in degrees (wrapped fully), saturation and lightness in percent.
void VXHSLShiftRow(uint8_t* Row, int X1, int X2, int PixelBytes, int32_t oHue, int32_t oSat, int32_t oLum);

// The pixel (R, G, B bytes) in the HSV model of the channel split: hue 0..359, saturation and
// value 0..99.
struct TVXHSV99 {
  int H, S, V;
};
TVXHSV99 VXRGBToHSV99(uint8_t R, uint8_t G, uint8_t B);

}  // namespace vx
