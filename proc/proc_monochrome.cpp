// TVantrixProc: black-and-white conversions and colour reduction, in the whole-image frame, over
// the kernels of monochrome.h and color_reduce.h.
#include <algorithm>
#include <string>
#include <vector>

#include "bitmap/quantize.h"
#include "proc/color_reduce.h"
#include "proc/vantrix_proc.h"
#include "settings/words.h"

namespace vx {

namespace {

constexpr int kWordMonochrome = 191, kWordConvertToColors = 205, kWordConvertToPalette = 172;
const TVXPixelFormatSet k24RGB{vx24RGB};

// Makes a vx1g image of b's size with Convert, then b takes its pixels (keeping its alpha
// channel).
template <typename F>
void ToBilevel(TVXBitmap& b, F&& Convert) {
  // Any format other than vx24RGB, or a failed allocation, leaves b as it was, and Convert is then
  // not called.
  if (b.PixelFormat() != vx24RGB) return;
  TVXBitmap bits;
  // When b's location is vxTBitmap the bilevel image is built in vxMemory; any other location is
  // kept for the new image.
  bits.SetLocation(b.Location() == vxTBitmap ? vxMemory : b.Location());
  if (!bits.Allocate(b.Width(), b.Height(), vx1g)) return;
  Convert(bits);
  b.AssignImage(&bits);
}

// Only the first %d in the word is replaced; a word without %d is used as it stands. E.g. a word
// "Reduce to %d colours" with 16 gives "Reduce to 16 colours".
std::string ColorsCaption(int32_t NumColors) {
  const std::string format = VXWord(kWordConvertToColors);
  const size_t at = format.find("%d");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + std::to_string(NumColors) + format.substr(at + 2);
}

}  // namespace

void TVantrixProc::ConvertToBWOrdered() {
  RunOnWholeImage(k24RGB, VXWord(kWordMonochrome), VXOpBWOrdered, [&](TVXBitmap& b) {
    ToBilevel(b, [&](TVXBitmap& bits) { VXBWOrdered(b, bits, VXSettingsGreyWeights(), ProgressSink()); });
  });
}

void TVantrixProc::ConvertToBWThreshold(int32_t Threshold) {
  RunOnWholeImage(k24RGB, VXWord(kWordMonochrome), VXOpBWThreshold, [&](TVXBitmap& b) {
    const TVXGreyWeights w = VXSettingsGreyWeights();
    int t = Threshold;
    // -1 and -2 ask for a threshold derived from the image, by its mean colour or by maximum
    // entropy, both with the settings' grey weights; any other value is used as given.
    if (t == -1) t = VXMeanColorThreshold(b, w);
    else if (t == -2) t = VXMaxEntropyThreshold(b, w);
    ToBilevel(b, [&](TVXBitmap& bits) { VXBWThreshold(b, bits, t, w, ProgressSink()); });
  });
}

void TVantrixProc::ConvertToBW_FloydSteinberg() {
  RunOnWholeImage(k24RGB, VXWord(kWordMonochrome), VXOpBWFloydSteinberg, [&](TVXBitmap& b) {
    if (b.PixelFormat() != vx24RGB) return;
    TVXBitmap bits;
    if (!bits.Allocate(b.Width(), b.Height(), vx1g)) return;
    VXBWFloydSteinberg(b, bits, VXSettingsGreyWeights(), ProgressSink());
    // The new image has no alpha channel: the bitmap loses its own.
    b.AssignEx(&bits, false);
  });
}

void TVantrixProc::ConvertToBWLocalThreshold(int32_t WinSize, TVXThreshMode Mode, int32_t Offset) {
  RunOnWholeImage(k24RGB, VXWord(kWordMonochrome), VXOpBWLocalThreshold, [&](TVXBitmap& b) {
    if (b.PixelFormat() != vx24RGB) return;
    TVXBitmap source;
    // source keeps the original pixels because b itself is reallocated as vx1g next and written by
    // the local threshold, which reads from source.
    source.AssignEx(&b, false);
    if (!b.Allocate(source.Width(), source.Height(), vx1g)) return;
    VXBWLocalThreshold(source, b, WinSize, Mode, Offset, VXSettingsGreyWeights(), ProgressSink());
  });
}

void TVantrixProc::ConvertTo(int32_t NumColors, TVXDitherMethod DitherMethod) {
  RunOnWholeImage(k24RGB, ColorsCaption(NumColors), VXOpConvertToColors, [&](TVXBitmap& b) {
    if (b.PixelFormat() != vx24RGB) return;
    const TVXGreyWeights w = VXSettingsGreyWeights();
    // Fewer than 3 colours means black and white: vxOrdered gives an ordered dither, any other
    // method a threshold at the image's mean colour.
    if (NumColors < 3) {
      if (DitherMethod == vxOrdered)
        ToBilevel(b, [&](TVXBitmap& bits) { VXBWOrdered(b, bits, w, ProgressSink()); });
      else
        ToBilevel(b, [&](TVXBitmap& bits) { VXBWThreshold(b, bits, VXMeanColorThreshold(b, w), w, ProgressSink()); });
      return;
    }
    // A count above VXMaxQuantizeColors leaves the image unchanged.
    if (NumColors > VXMaxQuantizeColors) return;
    // Dithering goes through an indexed image only up to 256 colours; above that, or with another
    // method, the colours are reduced in the 24-bit image itself.
    if (DitherMethod == vxDithering && NumColors <= 256) {
      TVXBitmap indexed;
      if (!VXDitherToPalette(b, indexed, NumColors)) return;
      // A vxTBitmap-located bitmap gets the indexed result back in vx24RGB before taking it.
      if (b.Location() == vxTBitmap) indexed.SetPixelFormat(vx24RGB);
      b.AssignImage(&indexed);
      return;
    }
    std::vector<TRGB> palette;
    // The palette the reduction returns is not used by this overload.
    VXReduceColorsInPlace(b, NumColors, palette, ProgressSink());
  });
}

void TVantrixProc::ConvertToPalette(int32_t NumColors, TRGB* Palette, TVXDitherMethod DitherMethod) {
  (void)DitherMethod;  // the reduction is the same whatever the method
  // Zero colours returns before the whole-image frame is entered.
  if (NumColors == 0) return;
  RunOnWholeImage(k24RGB, VXWord(kWordConvertToPalette), VXOpConvertToPalette, [&](TVXBitmap& b) {
    if (b.PixelFormat() != vx24RGB) return;
    if (NumColors < 3) {
      const TVXGreyWeights w = VXSettingsGreyWeights();
      if (DitherMethod == vxOrdered)
        ToBilevel(b, [&](TVXBitmap& bits) { VXBWOrdered(b, bits, w, ProgressSink()); });
      else
        ToBilevel(b, [&](TVXBitmap& bits) { VXBWThreshold(b, bits, VXMeanColorThreshold(b, w), w, ProgressSink()); });
      // In the bilevel case the caller's Palette receives black then white, so it must hold at
      // least two entries.
      if (Palette) {
        Palette[0] = TRGB{0, 0, 0};
        Palette[1] = TRGB{255, 255, 255};
      }
      return;
    }
    if (NumColors > VXMaxQuantizeColors) return;
    std::vector<TRGB> palette;
    VXReduceColorsInPlace(b, NumColors, palette, ProgressSink());
    // palette.size() entries are written, so the caller's array must hold as many as the reduction
    // returns.
    if (Palette) std::copy(palette.begin(), palette.end(), Palette);
  });
}

}  // namespace vx
