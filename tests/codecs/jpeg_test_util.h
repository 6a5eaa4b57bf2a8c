#pragma once
// Running the JPEG reader directly on bytes, with its options, and holding its bitmap to a plain
// libjpeg decode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_reader.h"
#include "tests/codecs/jpeg_builder.h"

namespace vx::test {

struct TJpegRead {
  TVXBitmap Bitmap;
  TIOParams Params;
  bool Aborting = false;
  TProgressRec Progress;
  int Rows = 0;
  TJpegRead() { Progress.Aborting = &Aborting; }
  const std::string& Reason() const { return Progress.AbortReason; }
};

// ReadJPEG on File with Options; Setup may set parameters first.
inline void ReadJpegInto(TJpegRead& r, const std::vector<uint8_t>& File, const TVXJPEGReadOptions& Options,
                         const std::function<void(TIOParams&)>& Setup = {}) {
  if (Setup) Setup(r.Params);
  TVXMemoryStream s(File.data(), File.size());
  r.Rows = ReadJPEG(s, r.Bitmap, Options, r.Progress, r.Params);
}

// The registry's read function (a whole file) on File.
inline void ReadJpegFile(TJpegRead& r, const std::vector<uint8_t>& File, const std::function<void(TIOParams&)>& Setup = {},
                         bool Preview = false) {
  if (Setup) Setup(r.Params);
  TVXMemoryStream s(File.data(), File.size());
  VXReadJPEG(s, r.Bitmap, r.Params, r.Progress, Preview);
}

// Bytes per pixel of the bitmap formats the reader produces.
inline int JpegTestBpp(TVXPixelFormat pf) { return pf == vx8g ? 1 : pf == vxCMYK ? 4 : 3; }

// The bitmap's rows equal Expected (rows top first, as many bytes per pixel as the bitmap has).
inline ::testing::AssertionResult SameRows(TVXBitmap& b, const TPlainDecode& Expected) {
  if (b.Width() != Expected.Width || b.Height() != Expected.Height)
    return ::testing::AssertionFailure() << "size " << b.Width() << "x" << b.Height() << ", expected "
                                         << Expected.Width << "x" << Expected.Height;
  const int bpp = JpegTestBpp(b.PixelFormat());
  if (bpp != Expected.Components) return ::testing::AssertionFailure() << "bytes per pixel " << bpp << " vs " << Expected.Components;
  const size_t row = size_t(Expected.Width) * bpp;
  for (int y = 0; y < Expected.Height; ++y) {
    const auto* got = static_cast<const uint8_t*>(b.ScanLine(y));
    const uint8_t* want = Expected.Pixels.data() + row * y;
    if (std::memcmp(got, want, row) != 0) {
      size_t i = 0;
      while (got[i] == want[i]) ++i;
      return ::testing::AssertionFailure() << "row " << y << " byte " << i << ": " << int(got[i]) << " vs " << int(want[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vx::test
