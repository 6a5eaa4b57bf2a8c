// TVantrixProc: conversion into another pixel format (the ConvertTo overloads with a pixel
// format), in the whole-image frame, over pixel_convert.h.
#include "proc/vantrix_proc.h"
#include "settings/words.h"

namespace vx {

namespace {

constexpr int kWordConvertPixels = 170;
// The formats this frame accepts the bound image in; both ConvertTo overloads pass the same set to
// PrepareOperation and to RunOnWholeImage.
const TVXPixelFormatSet kConvertible{vx1g, vx8p, vx8g, vx16g, vx24RGB, vxCMYK, vx48RGB};

}  // namespace

bool TVantrixProc::ConvertTo(TVXPixelFormat PixelFormat, TVXPaletteType PaletteType, TVXDitherType DitherType,
                             bool CheckParametersOnly) {
  if (!PrepareOperation(kConvertible, true)) return false;
  // With CheckParametersOnly only the target format is checked; the palette type and dither are
  // not checked, and the image is not touched.
  if (CheckParametersOnly) return VXConvertsPixelsTo(PixelFormat);
  bool ok = false;
  // ok stays false unless the lambda runs and converts; the result is built in a separate bitmap,
  // so a failed conversion leaves b as it was.
  RunOnWholeImage(kConvertible, VXWord(kWordConvertPixels), VXOpConvertPixelsPalette, [&](TVXBitmap& b) {
    TVXBitmap converted;
    ok = VXConvertPixels(b, converted, PixelFormat, nullptr, PaletteType, DitherType);
    if (ok) b.AssignImage(&converted);
  });
  return ok;
}

bool TVantrixProc::ConvertTo(TVXPixelFormat PixelFormat, const std::vector<TRGB>& Palette, TVXDitherType DitherType,
                             bool CheckParametersOnly) {
  if (!PrepareOperation(kConvertible, true)) return false;
  // The 1 .. 256 entry range is checked here, so that CheckParametersOnly answers for the palette
  // as well as the format.
  const bool usable = VXConvertsPixelsTo(PixelFormat) && !Palette.empty() && Palette.size() <= 256;
  if (CheckParametersOnly) return usable;
  bool ok = false;
  RunOnWholeImage(kConvertible, VXWord(kWordConvertPixels), VXOpConvertPixelsDither, [&](TVXBitmap& b) {
    TVXBitmap converted;
    // vxptMedianCut only fills the palette type argument; with Palette given, the given palette is
    // the one used.
    ok = usable && VXConvertPixels(b, converted, PixelFormat, &Palette, vxptMedianCut, DitherType);
    if (ok) b.AssignImage(&converted);
  });
  return ok;
}

}  // namespace vx
