#pragma once
// The body of the PSD fuzzer, shared by fuzz_psd.cpp and the test that replays its corpus. One
// input is read by the PSD reader four ways: the registry's reader (merged image, or composed
// from the layers), the same asking for the thumbnail, header-only, and with the layers returned
// as a list. Each read must either fail with the abort flag set and a reason, or succeed with a
// bitmap of the document's size (or of a thumbnail of at most 400 x 400); layers must have alpha
// channels of their own size. No bitmap may hold more pixels than the input can describe (a
// PackBits pair gives 128 bytes of the merged image; zlib-coded layer channels give up to 1032
// bytes a byte). Faults (out-of-bounds access, leaks, undefined behaviour) are the sanitizers' to
// find. VXFuzzPsdCheck returns null when everything held, else what failed.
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

// The reader refuses a merged image of less than a byte for each 64 bytes of rows (8 pixels a
// byte at 1 bit): 512 pixels a byte bounds it. Layers, and a document composed from them, are
// held to zlib's 1032 bytes a byte.
constexpr int64_t kVXFuzzPsdPixelsPerByte = 512;
constexpr int64_t kVXFuzzPsdLayerPixelsPerByte = 1032 * 8;
constexpr int kVXFuzzPsdMaxThumbnailSide = 400;
// The longest input the fuzzer tries: header, resources, a few layer records and small images.
constexpr size_t kVXFuzzPsdMaxInput = 8192;

inline bool VXFuzzPsdTooLarge(TVXBitmap& b, size_t Size, int64_t PixelsPerByte) {
  return !b.IsEmpty() && int64_t(b.Width()) * b.Height() > PixelsPerByte * (int64_t(Size) + 1);
}

inline const char* VXFuzzPsdReadCheck(const uint8_t* Data, size_t Size, bool Preview, bool Thumbnail = false) {
  const TVXReadImageStream reader = VXBuiltinReadFunction(fftPSD);
  if (!reader) return "no reader for the format";
  TVXFuzzRead r(Data, Size);
  r.Params.SetGetThumbnail(Thumbnail);
  if (const char* broken = r.Run(reader, Preview)) return broken;
  TVXBitmap& b = r.Bitmap;
  if (Thumbnail && !Preview && !r.Failed && !r.Params.EXIF_Bitmap()->IsEmpty()) {
    if (b.Width() > kVXFuzzPsdMaxThumbnailSide || b.Height() > kVXFuzzPsdMaxThumbnailSide)
      return "thumbnail larger than thumbnails are";
    return nullptr;
  }
  // A document without a merged image is composed from its layers on a canvas of its declared
  // size, which the layers' and the image data's bytes must be able to fill.
  if (VXFuzzPsdTooLarge(b, Size, r.Params.PSD_HasMergedImage() ? kVXFuzzPsdPixelsPerByte : kVXFuzzPsdLayerPixelsPerByte))
    return "bitmap larger than the input can describe";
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
  if (pixels > kVXFuzzPsdLayerPixelsPerByte * (int64_t(Size) + 1)) return "layers larger than the input can describe";
  return nullptr;
}

inline const char* VXFuzzPsdCheck(const uint8_t* Data, size_t Size) {
  if (const char* f = VXFuzzPsdReadCheck(Data, Size, false)) return f;
  if (const char* f = VXFuzzPsdReadCheck(Data, Size, false, true)) return f;
  if (const char* f = VXFuzzPsdReadCheck(Data, Size, true)) return f;
  return VXFuzzPsdLayersCheck(Data, Size);
}

}  // namespace vx
