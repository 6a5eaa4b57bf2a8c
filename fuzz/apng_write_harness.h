#pragma once
// The animated PNG writer's round trip, shared by fuzz_apng_write.cpp and the test that replays
// its corpus. VXFuzzApngWriteCheck builds from the fuzzer's bytes an animation of 2 to 4 small
// frames of one pixel format (each the one before it with a rectangle of new bytes, so that the
// writer stores changed rectangles and may blend them OVER), with or without alpha, now and then
// a later frame of another size, random delays, loop count and writing parameters. It saves them
// through the multi-image writer of the format table (called directly, so that an exception
// leaving it is seen here) and holds the file to:
// - the save succeeding and leaving every bitmap and alpha channel byte for byte as it was;
// - the library's reader composing every frame to the picture the writer owes it: the frame in
//   24-bit colour (as VXSourceAs converts it) with its alpha (opaque without transparency), at
//   the top-left corner of the first frame's canvas over transparent black, exactly; the frame
//   count, each frame's delay and the loop count as given.
// Returns null when everything held, else what failed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/common/write_source.h"
#include "fuzz/reader_contract.h"
#include "fuzz/write_image.h"
#include "io/file_formats.h"
#include "io/image_list.h"
#include "io/io_params.h"
#include "io/reader.h"
#include "io/writer.h"

namespace vx {

constexpr size_t kVXFuzzApngWriteMaxInput = 4096;

// The picture frame B shows on a W x H canvas: BGRA bytes.
inline std::vector<uint8_t> VXApngExpectedPicture(TVXBitmap& B, int W, int H) {
  std::vector<uint8_t> out(size_t(W) * size_t(H) * 4, 0);
  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* src = VXSourceAs(B, vx24RGB, holder, false);
  if (!src) return {};
  TVXBitmap* alpha = VXHasTransparency(B) ? B.AlphaChannelOpt() : nullptr;
  for (int y = 0; y < std::min(H, B.Height()); ++y) {
    const auto* s = static_cast<const uint8_t*>(src->ScanLine(y));
    for (int x = 0; x < std::min(W, B.Width()); ++x) {
      uint8_t* d = &out[(size_t(y) * size_t(W) + size_t(x)) * 4];
      d[0] = s[3 * x];
      d[1] = s[3 * x + 1];
      d[2] = s[3 * x + 2];
      d[3] = alpha ? static_cast<const uint8_t*>(alpha->ScanLine(y))[x] : 255;
    }
  }
  return out;
}

inline const char* VXFuzzApngWriteCheck(const uint8_t* Data, size_t Size) {
  TVXFuzzChoices in(Data, Size);
  const int frames = 2 + in.Pick(3);
  const TVXPixelFormat pf = kVXFuzzWritePixelFormats[in.Pick(10)];
  const int w = 1 + in.Pick(24), h = 1 + in.Pick(24);
  const uint8_t flags = in.Byte();
  const bool alpha = flags & 1;
  TIOParams file;
  file.SetPNG_Interlaced(flags & 2);
  file.SetPNG_Filter(TIOPNGFilter((flags >> 2) % 6));
  file.SetPNG_Compression(in.Pick(10));
  const int loops = in.Pick(6) - 1;  // -1 (once) .. 4
  file.SetPNG_LoopCount(loops);

  TVXImageList images;
  std::vector<int32_t> delays;
  size_t fill = 0;
  auto take = [&] { return in.Fill(fill++); };
  for (int k = 0; k < frames; ++k) {
    auto b = std::make_shared<TVXBitmap>();
    // Now and then a later frame of another size, filled anew; else the frame before with a
    // rectangle of new bytes.
    const uint8_t shape = in.Byte();
    if (k == 0 || shape % 8 == 0) {
      const int fw = k == 0 ? w : 1 + shape / 8 % 24, fh = k == 0 ? h : 1 + in.Pick(24);
      b->Allocate(fw, fh, pf);
      if (b->Width() != fw || b->Height() != fh) return "the test bitmap could not be made";
      VXFuzzFillRows(*b, take);
      if (pf == vx8p) {
        for (int i = 0; i < 256; ++i) b->SetPalette(i, TRGB{take(), take(), take()});
        b->SetPaletteUsed(256);
      }
      if (alpha) VXFuzzFillAlpha(*b, take);
    } else {
      // One or two rectangles (two far apart leave unchanged pixels between them, which the
      // writer may make transparent), their alpha opaque when asked (only then can OVER draw).
      b->Assign(images[k - 1].Bitmap.get());
      const int rects = 1 + (shape >> 3 & 1);
      const bool opaque = shape >> 4 & 1;
      for (int n = 0; n < rects; ++n) {
        const int x0 = in.Pick(b->Width()), y0 = in.Pick(b->Height());
        const int rw = 1 + in.Pick(b->Width() - x0), rh = 1 + in.Pick(b->Height() - y0);
        const int bits = BitsOf(pf);
        for (int y = y0; y < y0 + rh; ++y) {
          auto* row = static_cast<uint8_t*>(b->ScanLine(y));
          for (int64_t i = int64_t(x0) * bits / 8; i < (int64_t(x0 + rw) * bits + 7) / 8; ++i) row[i] = take();
          if (alpha && b->AlphaChannelOpt())
            for (int x = x0; x < x0 + rw; ++x)
              static_cast<uint8_t*>(b->AlphaChannelOpt()->ScanLine(y))[x] = opaque ? 255 : take();
        }
      }
    }
    auto p = std::make_shared<TIOParams>();
    const int32_t delay = int32_t(in.Byte()) * 300;  // up to 76.5 s: hundredths past 65.535 s
    p->SetPNG_DelayTime(delay);
    delays.push_back(delay <= 65535 ? delay : (delay + 5) / 10 * 10);
    images.Add(b, p);
  }

  std::vector<std::vector<uint8_t>> before;
  for (int k = 0; k < frames; ++k) before.push_back(VXFuzzBitmapBytes(*images[k].Bitmap));
  const TVXWriteImagesStream writer = VXBuiltinWriteImagesFunction(fftPNG);
  if (!writer) return "no writer of animations for the format";
  TVXMemoryStream out;
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  try {
    writer(out, images, file, progress);
  } catch (...) {
    return "an exception left the writer";
  }
  if (aborting) return "the save failed";
  for (int k = 0; k < frames; ++k)
    if (VXFuzzBitmapBytes(*images[k].Bitmap) != before[size_t(k)]) return "the save changed a bitmap";
  const std::vector<uint8_t> saved(out.Memory(), out.Memory() + out.Size());

  for (int k = 0; k < frames; ++k) {
    TVXFuzzRead r(saved.data(), saved.size());
    r.Params.SetImageIndex(k);
    if (const char* broken = r.Run(VXBuiltinReadFunction(fftPNG), false)) return broken;
    if (r.Failed) return "the library's reader cannot read a frame";
    if (r.Params.ImageCount() != frames) return "the reader counts other frames";
    if (r.Params.PNG_DelayTime() != delays[size_t(k)]) return "the reader finds another delay";
    if (r.Params.PNG_LoopCount() != loops) return "the reader finds another loop count";
    TVXBitmap& b = r.Bitmap;
    if (b.Width() != w || b.Height() != h) return "the reader composes another size";
    const std::vector<uint8_t> want = VXApngExpectedPicture(*images[k].Bitmap, w, h);
    if (want.empty()) return "the expected picture could not be made";
    TVXBitmap* a = b.AlphaChannelOpt();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* e = &want[(size_t(y) * size_t(w) + size_t(x)) * 4];
        const TRGB c = b.Pixels(x, y);
        if (c.b != e[0] || c.g != e[1] || c.r != e[2]) return "the reader composes other colours";
        if ((a ? a->Pixels_vx8(x, y) : 255) != e[3]) return "the reader composes another alpha";
      }
  }
  return nullptr;
}

}  // namespace vx
