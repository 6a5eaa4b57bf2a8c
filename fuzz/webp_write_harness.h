#pragma once
// The WebP writer's round trip, shared by fuzz_webp_write.cpp and the test that replays its
// corpus. VXFuzzWebPWriteCheck builds from the fuzzer's bytes an image of any pixel format (with
// or without an alpha channel, its pixels the input's bytes or a smooth picture they steer), or an
// animation of up to four frames of it each with a rectangle changed, and random writing
// parameters (lossy or lossless, quality, method, delays, a loop count); saves it through the
// WebP writer into memory (called directly, so that an exception leaving it is seen here) and
// holds the file to:
// - the save succeeding and leaving the bitmaps as they were;
// - the library's reader reading every frame at the image's size, with the loop count written;
// - lossless: every frame's pixels and alpha those of the image's 24-bit colour form, and the
//   frames and delays those written (a frame identical to the one before it is merged into it,
//   its time added, as the animation encoder does);
// - lossy: the alpha channel exact (libwebp codes it losslessly), a smooth still picture at
//   quality 50 or more within a mean error of 12 per sample, and the animation's frames lasting
//   as long as those written.
// Null when everything held, else what failed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/adapters/platform_codecs.h"
#include "codecs/common/write_color.h"
#include "codecs/common/write_source.h"
#include "codecs/webp/webp_writer.h"
#include "fuzz/reader_contract.h"
#include "fuzz/write_image.h"
#include "io/file_formats.h"
#include "io/image_list.h"
#include "io/io_params.h"

namespace vx {

constexpr size_t kVXFuzzWebPWriteMaxInput = 4096;

// A frame as the file must show it: 8-bit red, green, blue, alpha per pixel (alpha 255 when the
// image has no transparency).
inline std::vector<uint8_t> VXWebPExpectedRGBA(TVXBitmap& Image, TIOParams& Params) {
  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* rgb = Image.PixelFormat() == vx24RGB ? &Image : VXColorSourceRGB24(Image, Params, holder);
  if (!rgb) return {};
  TVXBitmap* alpha = VXHasTransparency(Image) ? Image.AlphaChannelOpt() : nullptr;
  std::vector<uint8_t> v;
  for (int y = 0; y < Image.Height(); ++y)
    for (int x = 0; x < Image.Width(); ++x) {
      const TRGB c = rgb->Pixels(x, y);
      v.insert(v.end(), {c.r, c.g, c.b, uint8_t(alpha ? alpha->Pixels_vx8(x, y) : 255)});
    }
  return v;
}

inline const char* VXWebPWriteRoundTrip(TVXImageList& Images, TIOParams& Params, bool Smooth) {
  const int n = Images.Count();
  std::vector<uint8_t> file;
  if (const char* failed = VXFuzzSaveImages(Images, Params, &VXWriteWebP, &VXWriteWebPImages, file)) return failed;

  // The pictures written, the delays, and (lossless) identical neighbours merged.
  const bool lossless = Params.WEBP_Lossless();
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<int> delays;
  int total = 0;
  for (int k = 0; k < n; ++k) {
    std::vector<uint8_t> e = VXWebPExpectedRGBA(*Images[k].Bitmap, Images.ParamsOf(k, Params));
    if (e.empty()) return "the expected image could not be made";
    const int delay = std::max(Images.ParamsOf(k, Params).WEBP_DelayTime(), 0);
    total += delay;
    if (lossless && !pictures.empty() && e == pictures.back()) {
      delays.back() += delay;
      continue;
    }
    pictures.push_back(std::move(e));
    delays.push_back(delay);
  }
  const int w = Images[0].Bitmap->Width(), h = Images[0].Bitmap->Height();
  int count = -1, shown = 0;
  for (int k = 0; k < (count < 0 ? 1 : count); ++k) {
    TVXFuzzRead r(file.data(), file.size());
    r.Params.SetFileType(fftWEBP);
    r.Params.SetImageIndex(k);
    if (const char* broken = r.Run(&VXReadPlatformCodecImage, false)) return broken;
    if (r.Failed) return "the library's reader cannot read the file";
    if (count < 0) {
      count = r.Params.ImageCount();
      if (n == 1 ? count != 1 : count < 1 || count > n) return "the library's reader counts other frames";
      if (lossless && count != int(pictures.size())) return "the library's reader counts other frames";
      if (n > 1 && count > 1 && r.Params.WEBP_LoopCount() != Params.WEBP_LoopCount())
        return "the library's reader reads another loop count";
    }
    TVXBitmap& b = r.Bitmap;
    if (b.Width() != w || b.Height() != h) return "the library's reader reads another size";
    if (n > 1 && count > 1) shown += r.Params.WEBP_DelayTime();
    if (n > 1 && count > 1 && lossless && r.Params.WEBP_DelayTime() != delays[size_t(k)])
      return "the library's reader reads another delay";
    // Lossy frames of an animation may be merged: compare the alpha of a still or of an
    // animation whose frames all came back. In a lossy animation libwebp's encoder counts a
    // pixel within a quality-dependent difference of the one before as unchanged and may then
    // blend it over that one: a half-transparent pixel over itself (every frame here has the
    // first frame's alpha) shows a + a (255 - a) / 255 (185 over 185 shows 236), and frame k
    // may have been blended so k times (185, 236, 250): its alpha lies between a and that.
    const bool compare = lossless || count == n;
    const bool blendable = !lossless && n > 1;
    if (!compare) continue;
    const std::vector<uint8_t>& e = lossless ? pictures[size_t(k)] : VXWebPExpectedRGBA(*Images[k].Bitmap, Params);
    TVXBitmap* a = b.AlphaChannelOpt();
    // Lossy coding need not keep what transparent pixels hide: a colour's error weighs as much
    // as its pixel shows.
    double error = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &e[(size_t(y) * size_t(w) + size_t(x)) * 4];
        const int alpha = a ? a->Pixels_vx8(x, y) : 255;
        double most = p[3];
        for (int j = 0; blendable && j < k; ++j) most += p[3] * (255 - most) / 255;
        if (alpha != p[3] && !(blendable && alpha > p[3] && alpha <= most + 1))
          return "the library's reader reads another alpha";
        const TRGB c = b.Pixels(x, y);
        if (lossless && (c.r != p[0] || c.g != p[1] || c.b != p[2])) return "the library's reader reads other colours";
        error += (std::abs(c.r - p[0]) + std::abs(c.g - p[1]) + std::abs(c.b - p[2])) * p[3] / 255.0;
      }
    if (!lossless && n == 1 && Smooth && Params.WEBP_Quality() >= 50 && error > double(w) * h * 3 * 12)
      return "the lossy picture is further from the image than its quality allows";
  }
  if (n > 1 && count > 1 && shown != total) return "the frames last another time than written";
  return nullptr;
}

// Input bytes: pixel format, width, height, switches (alpha channel, lossless, smooth picture),
// quality, method, frames, delay, loop count; then the bytes the pixels, alpha and changed
// rectangles are taken from, in turn.
inline const char* VXFuzzWebPWriteCheck(const uint8_t* Data, size_t Size) {
  if (Size < 9) return nullptr;
  const TVXPixelFormat pf = kVXFuzzWritePixelFormats[Data[0] % 10];
  const int w = Data[1] % 40 + 1, h = Data[2] % 40 + 1;
  const uint8_t flags = Data[3];
  TIOParams params;
  params.SetFileType(fftWEBP);
  params.SetWEBP_Lossless(flags & 2);
  params.SetWEBP_Quality(Data[4] % 101);
  params.SetWEBP_Method(Data[5] % 7);
  const int frames = Data[6] % 4 + 1;
  params.SetWEBP_LoopCount(int(Data[8] % 8) - 1);
  const bool smooth = (flags & 4) && pf != vx1g;
  TVXFuzzChoices choices(Data + 9, Size - 9);
  size_t at = 0;
  auto take = [&]() -> uint8_t { return choices.Fill(at++); };

  TVXImageList images;
  auto first = std::make_shared<TVXBitmap>(w, h, pf);
  if (first->Width() != w || first->Height() != h) return "the test bitmap could not be made";
  if (smooth) {
    // A picture of gradients whose ends the input picks, in every byte of the row, changing by
    // at most 4 a pixel; its values stay below 128, so that no sample wraps and no signed one
    // (L*a*b*'s a and b) changes sign.
    const int a = take() >> 1, b = take() >> 1, c = take() >> 3;
    const int64_t rowlen = first->Rowlen(), bytes = std::max(1, BitsOf(pf) / 8);
    for (int y = 0; y < h; ++y) {
      auto* row = static_cast<uint8_t*>(first->ScanLine(y));
      for (int64_t i = 0; i < rowlen; ++i)
        row[i] = uint8_t((a + (b - a) * (i / bytes) / std::max(w, 32)) * 3 / 4 + c * y / std::max(h, 32));
    }
    if (pf == vx32f)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) static_cast<float*>(first->ScanLine(y))[x] = float(x + y) / float(w + h);
  } else {
    VXFuzzFillRows(*first, take);
  }
  // A smooth picture's palette is a grey ramp, so that its indexes' gradients stay smooth.
  if (pf == vx8p)
    for (int i = 0; i < 256; ++i)
      first->SetPalette(i, smooth ? TRGB{uint8_t(i), uint8_t(i), uint8_t(i)} : TRGB{take(), take(), take()});
  // No fully transparent pixel: the colour under one is the encoder's to choose in an animation.
  if (flags & 1) VXFuzzFillAlpha(*first, [&] { return uint8_t(take() | (frames > 1 ? 1 : 0)); });
  auto own = std::make_shared<TIOParams>();
  own->SetFileType(fftWEBP);
  own->SetWEBP_DelayTime(Data[7] * 4);
  images.Add(first, own);
  for (int k = 1; k < frames; ++k) {
    auto b = std::make_shared<TVXBitmap>();
    b->Assign(first.get());
    const int x0 = take() % w, y0 = take() % h, x1 = x0 + take() % (w - x0) + 1, y1 = y0 + take() % (h - y0) + 1;
    const int bytes = std::max(1, BitsOf(pf) / 8);
    for (int y = y0; y < y1; ++y) {
      auto* row = static_cast<uint8_t*>(b->ScanLine(y));
      for (int i = x0 * bytes; i < x1 * bytes && i < b->Rowlen(); ++i) row[i] = uint8_t(row[i] + take() + 1);
    }
    auto p = std::make_shared<TIOParams>();
    p->SetFileType(fftWEBP);
    p->SetWEBP_DelayTime((Data[7] + 13 * k) % 256 * 4);
    images.Add(b, p);
  }
  return VXWebPWriteRoundTrip(images, params, smooth);
}

}  // namespace vx
