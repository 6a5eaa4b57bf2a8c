#pragma once
// The body of the PSD fuzzer, shared by fuzz_psd.cpp and the test that replays its corpus. One
// input is read by the PSD reader three ways: the registry's reader (merged image, or composed
// from the layers), header-only, and with the layers returned as a list. Each read must either
// fail with the abort flag set and a reason, or succeed with a bitmap of the document's size;
// layers must have alpha channels of their own size. No bitmap may hold more pixels than the
// input can describe (a PackBits pair gives 128 bytes). Faults (out-of-bounds access, leaks,
// undefined behaviour) are the sanitizers' to find. VXFuzzPsdCheck returns null when everything
// held, else what failed.
#include <cstddef>
#include <cstdint>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/psd/psd_reader.h"
#include "fuzz/reader_contract.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// The reader refuses data of less than a byte for each 64 bytes of rows (8 pixels a byte at
// 1 bit): 512 pixels a byte bounds every image the input backs.
constexpr int64_t kVXFuzzPsdPixelsPerByte = 512;
// The longest input the fuzzer tries: header, resources, a few layer records and small images.
constexpr size_t kVXFuzzPsdMaxInput = 8192;

inline bool VXFuzzPsdTooLarge(TVXBitmap& b, size_t Size) {
  return !b.IsEmpty() && int64_t(b.Width()) * b.Height() > kVXFuzzPsdPixelsPerByte * (int64_t(Size) + 1);
}

inline const char* VXFuzzPsdReadCheck(const uint8_t* Data, size_t Size, bool Preview) {
  const TVXReadImageStream reader = VXBuiltinReadFunction(fftPSD);
  if (!reader) return "no reader for the format";
  TVXFuzzRead r(Data, Size);
  if (const char* broken = r.Run(reader, Preview)) return broken;
  TVXBitmap& b = r.Bitmap;
  // A document without a merged image is composed on a canvas of its declared size (within the
  // size limit), however small its layers.
  if (r.Params.PSD_HasMergedImage() && VXFuzzPsdTooLarge(b, Size)) return "bitmap larger than the input can describe";
  if (Preview || r.Failed) return nullptr;
  if (!r.SizeMatches()) return "bitmap size differs from the parameters";
  if (TVXBitmap* a = b.AlphaChannelOpt(); a && (a->Width() != b.Width() || a->Height() != b.Height()))
    return "alpha channel size differs from the bitmap";
  return nullptr;
}

inline const char* VXFuzzPsdLayersCheck(const uint8_t* Data, size_t Size) {
  TVXMemoryStream stream(Data, Size);
  TVXBitmap b;
  TIOParams params;
  TVXPSDLayerList layers;
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  try {
    VXReadPSDLayers(stream, &b, params, &layers, true, progress, false);
  } catch (...) {
    return "an exception left the reader";
  }
  if (aborting && progress.AbortReason.empty()) return "failure without a reason";
  int64_t pixels = 0;
  for (TVXPSDLayer& l : layers) {
    if (!l.Bitmap || l.Bitmap->IsEmpty()) return "an empty layer was kept";
    pixels += int64_t(l.Bitmap->Width()) * l.Bitmap->Height();
    if (TVXBitmap* a = l.Bitmap->AlphaChannelOpt(); a && (a->Width() != l.Bitmap->Width() || a->Height() != l.Bitmap->Height()))
      return "layer alpha channel size differs from the layer";
  }
  if (pixels > kVXFuzzPsdPixelsPerByte * (int64_t(Size) + 1)) return "layers larger than the input can describe";
  return nullptr;
}

inline const char* VXFuzzPsdCheck(const uint8_t* Data, size_t Size) {
  if (const char* f = VXFuzzPsdReadCheck(Data, Size, false)) return f;
  if (const char* f = VXFuzzPsdReadCheck(Data, Size, true)) return f;
  return VXFuzzPsdLayersCheck(Data, Size);
}

}  // namespace vx
