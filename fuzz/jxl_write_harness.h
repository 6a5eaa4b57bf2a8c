#pragma once
// The JPEG XL writer's round trip, shared by fuzz_jxl_write.cpp and the test that replays its
// corpus. VXFuzzJxlWriteCheck builds from the fuzzer's bytes a small image of any pixel format
// (with or without an alpha channel) and random writing parameters (lossless or a distance of
// 0.1 to 3, a low effort; a negative distance, which means lossless, and an effort out of range,
// both clamped); saves it through the
// writer into memory (called directly, so that an exception leaving it is seen here) and holds
// the file to:
// - the save succeeding and leaving the bitmap as it was;
// - the library's JPEG XL adapter decoding it, in the image's own bit depth, to the size saved,
//   8 or 16-bit as the writer's pixels were, with alpha exactly when the image has transparency;
// - lossless: every sample and alpha value as the writer owes them (the image, or its conversion
//   to 8-bit grey or RGB; floating-point grey scaled to 16 bits);
// - lossy: a mean error of the samples, and of alpha, within a share of the picture's own spread
//   (kVXFuzzJxlLossyShare: a picture with its colours swapped, its rows moved or flattened passes
//   it) and a few levels, the colours' errors weighed by their pixels' opacity (the coder may
//   change colours where nothing shows). The lossy images are drawn in blocks of 4 x 4 pixels of one colour (random noise is not
//   what a lossy coder is for, and its error has no useful bound), whose flat insides and sharp
//   edges the coder must both keep.
// Null when everything held, else what failed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/common/write_source.h"
#include "codecs/jxl/jxl_codec.h"
#include "codecs/jxl/jxl_writer.h"
#include "fuzz/write_image.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

constexpr size_t kVXFuzzJxlWriteMaxInput = 2048;
// The largest mean error of a lossy round trip, in levels of 255, at distances up to 3: a share of
// the picture's own spread (the mean distance of its samples from their mean, which a flat picture
// would be off by) and a few levels.
constexpr double kVXFuzzJxlLossyShare = 0.5, kVXFuzzJxlLossyLevels = 3;

// The samples the file must hold for Image: 8-bit or 16-bit grey or RGB, a bitmap in vx8g, vx16g,
// vx24RGB or vx48RGB (floating-point grey scaled to 16 bits). Null when it cannot be made.
inline TVXBitmap* VXJxlExpected(TVXBitmap& Image, std::unique_ptr<TVXBitmap>& Holder) {
  switch (Image.PixelFormat()) {
    case vx8g:
    case vx16g:
    case vx24RGB:
    case vx48RGB: return &Image;
    case vx1g: return VXSourceAs(Image, vx8g, Holder, false);
    case vx32f: {
      Holder = std::make_unique<TVXBitmap>(Image.Width(), Image.Height(), vx16g);
      if (Holder->Width() != Image.Width()) return nullptr;
      for (int y = 0; y < Image.Height(); ++y)
        for (int x = 0; x < Image.Width(); ++x) {
          const float f = static_cast<const float*>(Image.ScanLine(y))[x];
          Holder->SetPixels_vx16g(x, y, uint16_t(std::lround(std::fmin(std::fmax(f, 0.0f), 1.0f) * 65535.0f)));
        }
      return Holder.get();
    }
    default: return VXSourceAs(Image, vx24RGB, Holder, false);
  }
}

inline const char* VXJxlWriteRoundTrip(TVXBitmap& Image, TIOParams& Params, bool Lossless) {
  std::vector<uint8_t> file;
  if (const char* failed = VXFuzzSaveImage(Image, Params, &VXWriteJXL, file)) return failed;

  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* want = VXJxlExpected(Image, holder);
  if (!want) return "the expected image could not be made";
  TVXBitmap got;
  TIOParams gotParams;
  gotParams.SetNativePixelFormat(true);
  bool failed = false;
  TProgressRec readProgress;
  readProgress.Aborting = &failed;
  try {
    kVXJXLCodec.Decode(file.data(), file.size(), got, gotParams, readProgress, false);
  } catch (...) {
    return "an exception left the reader";
  }
  if (failed) return "the library's reader cannot read the file";
  if (got.Width() != Image.Width() || got.Height() != Image.Height()) return "the library's reader reads another size";
  if (got.PixelFormat() != want->PixelFormat()) return "the library's reader reads another kind of pixels";
  TVXBitmap* alpha = VXHasTransparency(Image) ? Image.AlphaChannelOpt() : nullptr;
  TVXBitmap* gotAlpha = got.AlphaChannelOpt();
  if (bool(alpha) != (gotAlpha && VXHasTransparency(got))) return "the library's reader finds other transparency";

  const bool deep = want->PixelFormat() == vx16g || want->PixelFormat() == vx48RGB;
  const size_t samples = size_t(want->Width()) * size_t(ChannelsOf(want->PixelFormat()));
  auto sample = [&](TVXBitmap& B, int y, size_t i) {
    return deep ? static_cast<const uint16_t*>(B.ScanLine(y))[i] / 257.0 : double(static_cast<const uint8_t*>(B.ScanLine(y))[i]);
  };
  // The mean error, and the mean distance of the samples from their mean: what a flat picture
  // would be off by.
  double sum = 0, error = 0, spread = 0, alphaSum = 0, alphaError = 0, alphaSpread = 0;
  for (int y = 0; y < want->Height(); ++y) {
    const size_t channels = size_t(ChannelsOf(want->PixelFormat()));
    for (size_t i = 0; i < samples; ++i) {
      const double d = std::abs(sample(*want, y, i) - sample(got, y, i));
      if (Lossless && d != 0) return "a lossless round trip changed a sample";
      // Lossy coding need not keep what transparent pixels hide: each colour error weighs as
      // much as its pixel shows.
      error += alpha ? d * alpha->Pixels_vx8(int(i / channels), y) / 255.0 : d;
      sum += sample(*want, y, i);
    }
    for (int x = 0; alpha && x < want->Width(); ++x) {
      const int d = std::abs(alpha->Pixels_vx8(x, y) - gotAlpha->Pixels_vx8(x, y));
      if (Lossless && d != 0) return "a lossless round trip changed an alpha value";
      alphaError += d;
      alphaSum += alpha->Pixels_vx8(x, y);
    }
  }
  const double n = double(samples) * want->Height(), pixels = double(want->Width()) * want->Height();
  for (int y = 0; y < want->Height(); ++y) {
    for (size_t i = 0; i < samples; ++i) spread += std::abs(sample(*want, y, i) - sum / n);
    for (int x = 0; alpha && x < want->Width(); ++x) alphaSpread += std::abs(alpha->Pixels_vx8(x, y) - alphaSum / pixels);
  }
  if (error / n > kVXFuzzJxlLossyShare * spread / n + kVXFuzzJxlLossyLevels)
    return "a lossy round trip's mean error passes the bound";
  if (alphaError / pixels > kVXFuzzJxlLossyShare * alphaSpread / pixels + kVXFuzzJxlLossyLevels)
    return "a lossy round trip's mean alpha error passes the bound";
  return nullptr;
}

// Input bytes: pixel format, width, height, switches (alpha channel, lossless, out-of-range
// distance or effort), distance, effort; then the bytes of the pixels and the alpha channel.
inline const char* VXFuzzJxlWriteCheck(const uint8_t* Data, size_t Size) {
  TVXFuzzChoices in(Data, Size);
  const TVXPixelFormat pf = kVXFuzzWritePixelFormats[in.Pick(int(std::size(kVXFuzzWritePixelFormats)))];
  const int w = in.Pick(24) + 1, h = in.Pick(24) + 1;
  const uint8_t flags = in.Byte();
  const uint8_t distance = in.Byte(), effort = in.Byte();
  // A negative distance is clamped to 0, which is lossless coding too.
  const bool lossless = (flags & 2) || (flags & 4);

  TIOParams params;
  params.SetJXL_Lossless(flags & 2);
  params.SetJXL_Distance((flags & 4) ? -1.0 - distance : 0.1 + (distance % 30) / 10.0);  // else 0.1 .. 3
  params.SetJXL_Effort((flags & 8) ? effort - 128 : effort % 3 + 1);  // out of range: clamped to 1 or 9

  TVXBitmap image(w, h, pf);
  if (image.Width() != w || image.Height() != h) return "the test bitmap could not be made";
  size_t i = 0;
  if (lossless) {
    VXFuzzFillRows(image, [&] { return in.Fill(i++); });
  } else {
    // Blocks of 4 x 4 pixels of one value per byte of the row.
    std::vector<uint8_t> values;
    for (int y = 0; y < h; ++y) {
      auto* row = static_cast<uint8_t*>(image.ScanLine(y));
      if (y % 4 == 0) {
        values.clear();
        for (int64_t k = 0; k < image.Rowlen(); ++k) values.push_back(in.Fill(i++));
      }
      const int64_t pixelBytes = std::max<int64_t>(1, BitsOf(pf) / 8);
      for (int64_t k = 0; k < image.Rowlen(); ++k) {
        const int64_t block = k / pixelBytes / 4 * 4 * pixelBytes + k % pixelBytes;  // the block's first pixel's byte
        row[k] = values[size_t(std::min<int64_t>(block, image.Rowlen() - 1))];
      }
      if (pf == vx32f)
        for (int x = 0; x < w; ++x) static_cast<float*>(image.ScanLine(y))[x] = float(values[size_t(x / 4)]) / 255.0f;
    }
  }
  if (pf == vx8p)
    for (int k = 0; k < 256; ++k) image.SetPalette(k, TRGB{in.Fill(i++), in.Fill(i++), in.Fill(i++)});
  if (flags & 1) {
    if (lossless) VXFuzzFillAlpha(image, [&] { return in.Fill(i++); });
    else VXFuzzFillAlpha(image, [&, x = 0]() mutable { return uint8_t((x++ / 4) * 37); });
  }
  return VXJxlWriteRoundTrip(image, params, lossless);
}

}  // namespace vx
