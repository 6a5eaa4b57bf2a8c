#pragma once
// The body of the JPEG fuzzer, shared by fuzz_jpeg.cpp and the test that replays its corpus. One
// input is read by the JPEG reader of the reader table five times: converting to 24 bits, in the
// native pixel formats, scaled to an eighth, header-only, and with the Exif thumbnail asked for;
// and once more through the TIFF strip entry, where an input holding a second SOI is taken as a
// tables datastream followed by the image datastream; and the native read on two threads, which must
// give what one thread gives. Each read must either fail with the abort
// flag set and a reason, or succeed with a bitmap of the size the parameters record reports, in one
// of the reader's pixel formats; a header-only read leaves the bitmap empty. Faults (out-of-bounds
// access, leaks, a longjmp past a destructor) are the sanitizers' to find. VXFuzzJpegCheck returns
// null when everything held, else what failed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/jpeg/jpeg_reader.h"
#include "fuzz/reader_contract.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/reader.h"
#include "settings/global_settings.h"

namespace vx {

// The longest input the fuzzer tries: tables, markers and a few MCUs of every coding fit.
constexpr size_t kVXFuzzJpegMaxInput = 8192;

enum TVXFuzzJpegMode { fjFull, fjNative, fjEighth, fjHeader, fjThumbnail };

inline const char* VXFuzzJpegReadCheck(const uint8_t* Data, size_t Size, TVXFuzzJpegMode Mode) {
  const TVXReadImageStream reader = VXBuiltinReadFunction(fftJPEG);
  if (!reader) return "no reader for the format";
  TVXFuzzRead r(Data, Size);
  r.Params.SetNativePixelFormat(Mode == fjNative);
  if (Mode == fjEighth) r.Params.SetJPEG_Scale(ioJPEG_EIGHTH);
  if (Mode == fjThumbnail) r.Params.SetJPEG_GetExifThumbnail(true);
  const bool preview = Mode == fjHeader;
  if (const char* broken = r.Run(reader, preview)) return broken;
  TVXBitmap& b = r.Bitmap;
  if (preview || r.Failed) return nullptr;
  if (!r.SizeMatches()) return "bitmap size differs from the parameters";
  const TVXPixelFormat pf = b.PixelFormat();
  if (pf != vx24RGB && !(Mode == fjNative && (pf == vx8g || pf == vxCMYK)) && Mode != fjThumbnail)
    return "pixel format the reader does not produce";
  return nullptr;
}

// The TIFF strip entry: tables before the second SOI (when there is one), the image after it.
inline const char* VXFuzzJpegStripCheck(const uint8_t* Data, size_t Size) {
  size_t split = 0;
  for (size_t i = 2; i + 1 < Size && !split; ++i)
    if (Data[i] == 0xFF && Data[i + 1] == 0xD8) split = i;
  TVXBitmap b;
  TIOParams params;
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  int rows = 0;
  try {
    const bool raw = Size > 0 && (Data[Size - 1] & 1);
    const TVXJPEGReadOptions o = TVXJPEGReadOptions::TIFFStrip(nullptr, true, raw);
    rows = split ? VXReadJPEGBuffer(Data + split, Size - split, Data, split, b, o, progress, params)
                 : VXReadJPEGBuffer(Data, Size, nullptr, 0, b, o, progress, params);
  } catch (...) {
    return "an exception left the strip read";
  }
  if (aborting && progress.AbortReason.empty()) return "failure without a reason";
  if (!aborting && rows != b.Height()) return "rows decoded differ from the bitmap";
  return nullptr;
}

// The native read on one thread and on two, the budget's threads given from the smallest image
// (a file with restart markers at whole MCU rows is then decoded in bands): the same success or
// failure, reason, warnings and rows.
inline const char* VXFuzzJpegBandsCheck(const uint8_t* Data, size_t Size) {
  TVXVantrixGlobalSettings& g = VXGlobalSettings();
  const int32_t maxThreads = g.ImageProcMaxThreads(), cores = g.DefaultCoresCount();
  const int64_t minSize = g.ImageProcThreadsMinSize();
  const TVXReadImageStream reader = VXBuiltinReadFunction(fftJPEG);
  if (!reader) return "no reader for the format";
  TVXFuzzRead one(Data, Size), two(Data, Size);
  one.Params.SetNativePixelFormat(true);
  two.Params.SetNativePixelFormat(true);
  g.SetImageProcThreadsMinSize(1);
  g.SetDefaultCoresCount(2);
  g.SetImageProcMaxThreads(1);
  const char* broken = one.Run(reader, false);
  g.SetImageProcMaxThreads(2);
  if (!broken) broken = two.Run(reader, false);
  g.SetImageProcMaxThreads(maxThreads);
  g.SetDefaultCoresCount(cores);
  g.SetImageProcThreadsMinSize(minSize);
  if (broken) return broken;
  if (one.Failed != two.Failed || one.Progress.AbortReason != two.Progress.AbortReason)
    return "two threads fail otherwise than one";
  if (one.Params.JPEG_WarningTot() != two.Params.JPEG_WarningTot()) return "two threads warn otherwise than one";
  TVXBitmap &a = one.Bitmap, &b = two.Bitmap;
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
    return "two threads give another bitmap than one";
  if (one.Failed) return nullptr;
  const int bpp = a.PixelFormat() == vx8g ? 1 : a.PixelFormat() == vxCMYK ? 4 : 3;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * size_t(bpp)) != 0)
      return "two threads decode other rows than one";
  return nullptr;
}

inline const char* VXFuzzJpegCheck(const uint8_t* Data, size_t Size) {
  for (TVXFuzzJpegMode m : {fjFull, fjNative, fjEighth, fjHeader, fjThumbnail})
    if (const char* f = VXFuzzJpegReadCheck(Data, Size, m)) return f;
  if (const char* f = VXFuzzJpegBandsCheck(Data, Size)) return f;
  return VXFuzzJpegStripCheck(Data, Size);
}

}  // namespace vx
