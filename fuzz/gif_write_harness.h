#pragma once
// The GIF writer's round trip, shared by fuzz_gif_write.cpp and the test that replays its corpus.
// VXFuzzGifWriteCheck builds from the fuzzer's bytes an image of any pixel format (with or
// without an alpha channel, with few colours or many), or an animation of up to four pictures of
// it each with a rectangle changed, and random writing parameters (interlacing, a transparent
// colour, error diffusion, delays, a loop count); saves it through the GIF writer into memory
// (called directly, so that an exception leaving it is seen here) and holds the file to:
// - the save succeeding and leaving the bitmaps as they were;
// - the library's reader composing every frame at the image's size, with the frame count, each
//   frame's delay and the loop count written;
// - every pixel transparent exactly where the image is (alpha below 128, or the transparent
//   colour), and, for an image of at most 255 colours, of the image's colour;
// - the LZW encoder's data for the input bytes as indexes decoding back to them.
// Null when everything held, else what failed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/common/write_source.h"
#include "codecs/gif/gif_lzw.h"
#include "codecs/gif/gif_lzw_encode.h"
#include "codecs/gif/gif_reader.h"
#include "codecs/gif/gif_writer.h"
#include "fuzz/reader_contract.h"
#include "fuzz/write_image.h"
#include "io/image_list.h"
#include "io/io_params.h"

namespace vx {

constexpr size_t kVXFuzzGifWriteMaxInput = 4096;

// The LZW encoder against the decoder over the bytes as indexes of Bits bits.
inline const char* VXFuzzGifLzwRoundTrip(const uint8_t* Data, size_t Size, int Bits, bool Interlaced) {
  const int w = Size > 0 ? int(Size % 61) + 1 : 1;
  const int h = int(Size / size_t(w));
  if (h == 0) return nullptr;
  std::vector<uint8_t> index(size_t(w) * size_t(h));
  for (size_t i = 0; i < index.size(); ++i) index[i] = uint8_t(Data[i] & ((1 << Bits) - 1));
  TVXMemoryStream coded;
  VXGIFLZWCompress(coded, h, w, Interlaced, index.data(), Bits);
  std::vector<uint8_t> back(index.size(), 0xEE);
  coded.Seek(0, soBeginning);
  VXGIFLZWDecompress(coded, h, w, Interlaced, back.data());
  if (coded.Position() != coded.Size()) return "the LZW decoder does not take all the encoder's data";
  if (back != index) return "the LZW encoder's data decode to other indexes";
  return nullptr;
}

// The 24-bit colour and transparency the file must show for each pixel of a frame.
struct TVXGifExpected {
  std::vector<TRGB> Color;
  std::vector<bool> Clear;
  bool Exact = false;  // at most 255 colours: each pixel's colour is kept
};

inline TVXGifExpected VXGifExpected(TVXBitmap& Image, TIOParams& Params) {
  TVXGifExpected e;
  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* rgb = VXSourceAs(Image, vx24RGB, holder, false);
  if (!rgb) return e;
  const int w = Image.Width(), h = Image.Height();
  const bool alpha = VXHasTransparency(Image);
  std::set<uint32_t> colors;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TRGB c = rgb->Pixels(x, y);
      const bool clear = alpha ? Image.AlphaChannelOpt()->Pixels_vx8(x, y) < 128
                               : Params.GIF_FlagTranspColor() && c == Params.GIF_TranspColor();
      e.Color.push_back(c);
      e.Clear.push_back(clear);
      if (!clear) colors.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    }
  e.Exact = colors.size() <= 255;
  return e;
}

inline const char* VXGifWriteRoundTrip(TVXImageList& Images, TIOParams& Params) {
  const int n = Images.Count();
  std::vector<uint8_t> file;
  if (const char* failed = VXFuzzSaveImages(Images, Params, &VXWriteGIF, &VXWriteGIFImages, file)) return failed;
  bool exact = true;  // every picture so far of at most 255 colours: what shows through is exact too
  for (int k = 0; k < n; ++k) {
    TIOParams& fp = Images.ParamsOf(k, Params);
    TVXBitmap& image = *Images[k].Bitmap;
    const TVXGifExpected e = VXGifExpected(image, fp);
    if (e.Color.empty()) return "the expected image could not be made";
    exact = exact && e.Exact;
    TVXFuzzRead r(file.data(), file.size());
    r.Params.SetGIF_ImageIndex(k);
    r.Params.SetGIF_LZWDecompFunc(&VXGIFLZWDecompress);
    if (const char* broken = r.Run(&VXReadGIF, false)) return broken;
    if (r.Failed) return "the library's reader cannot read the file";
    TVXBitmap& b = r.Bitmap;
    if (b.Width() != image.Width() || b.Height() != image.Height()) return "the library's reader reads another size";
    if (r.Params.ImageCount() != n) return "the library's reader counts other frames";
    if (r.Params.GIF_DelayTime() != fp.GIF_DelayTime()) return "the library's reader reads another delay";
    if (r.Params.GIF_LoopCount() != (n > 1 ? Params.GIF_LoopCount() : -1)) return "the library's reader reads another loop count";
    TVXMask* mask = r.Progress.AlphaMask.get();
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        const size_t i = size_t(y) * size_t(b.Width()) + size_t(x);
        const bool clear = mask && mask->GetScanLine(y)[x] == 0;
        if (clear != e.Clear[i]) return "the library's reader finds other transparency";
        if (!clear && exact && !(b.Pixels(x, y) == e.Color[i])) return "the library's reader reads other colours";
      }
  }
  return nullptr;
}

// Input bytes: pixel format, width, height, switches (alpha channel, transparent colour,
// interlacing, error diffusion, few colours), frames and palette entries, delay, loop count; then
// the bytes the pixels, alpha, palette and changed rectangles are taken from, in turn.
inline const char* VXFuzzGifWriteCheck(const uint8_t* Data, size_t Size) {
  if (Size < 7) return nullptr;
  static constexpr TVXPixelFormat kFormats[] = {vx1g, vx8p, vx8g, vx16g, vx24RGB, vx32f, vxCMYK, vx48RGB, vxCIELab, vx32RGB};
  const TVXPixelFormat pf = kFormats[Data[0] % 10];
  const int w = Data[1] % 40 + 1, h = Data[2] % 40 + 1;
  const uint8_t flags = Data[3];
  const int frames = Data[4] % 4 + 1;
  const uint8_t* body = Data + 7;
  const size_t bodySize = Size - 7;
  if (const char* lzw = VXFuzzGifLzwRoundTrip(body, bodySize, Data[5] % 8 + 1, flags & 4)) return lzw;
  size_t at = 0;
  auto next = [&]() -> uint8_t { return bodySize ? body[at++ % bodySize] : uint8_t(at++ * 73 + 19); };
  // Few colours: every byte one of six values, so that even 24-bit images keep theirs.
  auto take = [&]() -> uint8_t { return (flags & 16) ? uint8_t(next() % 6 * 51) : next(); };

  TVXImageList images;
  auto first = std::make_shared<TVXBitmap>(w, h, pf);
  if (first->Width() != w || first->Height() != h) return "the test bitmap could not be made";
  VXFuzzFillRows(*first, take);
  if (pf == vx8p) {
    for (int i = 0; i < 256; ++i) first->SetPalette(i, TRGB{take(), take(), take()});
    first->SetPaletteUsed(Data[5]);
  }
  if (flags & 1) VXFuzzFillAlpha(*first, next);
  TIOParams params;
  params.SetGIF_LZWCompFunc(&VXGIFLZWCompress);
  params.SetGIF_Interlaced(flags & 4);
  params.SetGIF_Dithering(flags & 8);
  params.SetGIF_LoopCount(int(Data[6]) - 1);
  if (flags & 2) {
    params.SetGIF_FlagTranspColor(true);
    params.SetGIF_TranspColor(first->Pixels(0, 0));
  }
  for (int k = 0; k < frames; ++k) {
    std::shared_ptr<TVXBitmap> b = first;
    if (k > 0) {  // the picture before with a rectangle of new pixels
      b = std::make_shared<TVXBitmap>();
      b->Assign(images[k - 1].Bitmap.get());
      const int x0 = next() % w, y0 = next() % h, x1 = x0 + next() % (w - x0), y1 = y0 + next() % (h - y0);
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          b->SetPixels(x, y, TRGB{take(), take(), take()});
          if (b->HasAlphaChannel()) static_cast<uint8_t*>(b->AlphaChannel()->ScanLine(y))[x] = next();
        }
    }
    auto p = std::make_shared<TIOParams>();
    p->Assign(params);
    p->SetGIF_DelayTime(k * 7 + Data[5]);
    images.Add(b, p);
  }
  if (frames == 1) params.SetGIF_DelayTime(Data[5]);
  return VXGifWriteRoundTrip(images, params);
}

}  // namespace vx
