#pragma once
// The JPEG 2000 writer's round trip, shared by fuzz_jp2_write.cpp and the tests that replay its
// corpus and check the writer. VXJp2WriteRoundTrip saves a bitmap through VXWriteJP2 or
// VXWriteJ2K (called directly, so that an exception leaving them is seen here) and holds the file
// to:
// - the save succeeding and leaving the bitmap and its alpha channel byte for byte as they were;
// - the library's JPEG 2000 decoder (the adapter's, in this process, in native pixel format)
//   reading it at the image's size in the pixel format the writer codes (8 or 16-bit grey or
//   RGB, VXJp2WrittenFormat), with an alpha channel exactly when the image holds transparency;
// - lossless coding: every sample and alpha value as the writer's source holds it;
// - subsampled chroma (J2000_SubSamplingH/V in a YCbCr JP2 file): no bound on the samples;
// - lossy coding: the code stream within the rate's budget (J2000_Rate of the samples' bytes, and
//   the headers' bytes beside); the samples are not bounded (the rate may leave a noisy picture
//   almost nothing).
// VXFuzzJp2WriteCheck builds the bitmap and the parameters from the fuzzer's bytes. Both return
// null when everything held, else what failed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/common/write_color.h"
#include "codecs/common/write_source.h"
#include "codecs/jp2/jp2_codec.h"
#include "codecs/jp2/jp2_writer.h"
#include "fuzz/write_image.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

constexpr size_t kVXFuzzJp2WriteMaxInput = 4096;

// The pixel format the writer codes an image of format Pf in (see jp2_writer.h).
inline TVXPixelFormat VXJp2WrittenFormat(TVXPixelFormat Pf, bool Grey) {
  switch (Pf) {
    case vx8g:
    case vx1g: return vx8g;
    case vx16g:
    case vx32f: return vx16g;
    case vx48RGB: return Grey ? vx16g : vx48RGB;
    default: return Grey ? vx8g : vx24RGB;
  }
}

// The picture the writer owes the file: Image converted as the writer converts it (CMYK and
// L*a*b* to RGB by the writers' colour conversion, a palette and 32-bit RGB to 24-bit RGB, then to
// the format written).
inline std::unique_ptr<TVXBitmap> VXJp2Expected(TVXBitmap& Image, TIOParams& Params) {
  const TVXPixelFormat pf = Image.PixelFormat();
  const TVXPixelFormat target = VXJp2WrittenFormat(pf, Params.J2000_ColorSpace() == ioJ2000_GRAYLEV);
  std::unique_ptr<TVXBitmap> rgb;
  TVXBitmap* from = &Image;
  if (pf == vxCMYK || pf == vxCIELab) from = VXColorSourceRGB24(Image, Params, rgb);
  else if (pf == vx8p || pf == vx32RGB) from = VXSourceAs(Image, vx24RGB, rgb, false);
  if (!from) return nullptr;
  auto out = std::make_unique<TVXBitmap>();
  out->AssignEx(from, false);
  out->FreeAlphaChannel();
  out->SetPixelFormat(target);
  if (out->PixelFormat() != target) return nullptr;
  return out;
}

// The bytes of a bitmap's rows (the pixels in use).
inline std::vector<uint8_t> VXJp2RowBytes(TVXBitmap& B) {
  std::vector<uint8_t> v;
  const size_t used = (size_t(B.Width()) * size_t(BitsOf(B.PixelFormat())) + 7) / 8;
  for (int y = 0; y < B.Height(); ++y) {
    const auto* p = static_cast<const uint8_t*>(B.ScanLine(y));
    v.insert(v.end(), p, p + used);
  }
  return v;
}

// Saves Image (as a JP2 file when Container, else a bare code stream) and decodes it back; Out gets
// the file's bytes when given.
inline const char* VXJp2WriteRoundTrip(TVXBitmap& Image, TIOParams& Params, bool Container,
                                       std::vector<uint8_t>* Out = nullptr) {
  std::vector<uint8_t> file;
  if (const char* failed = VXFuzzSaveImage(Image, Params, Container ? &VXWriteJP2 : &VXWriteJ2K, file)) return failed;
  if (Out) *Out = file;

  std::unique_ptr<TVXBitmap> want = VXJp2Expected(Image, Params);
  if (!want) return "the expected image could not be made";
  TVXBitmap back;
  TIOParams readParams;
  readParams.SetNativePixelFormat(true);
  bool readAborting = false;
  TProgressRec readProgress;
  readProgress.Aborting = &readAborting;
  try {
    kVXJP2Codec.Decode(file.data(), file.size(), back, readParams, readProgress, false);
  } catch (...) {
    return "an exception left the decoder";
  }
  if (readAborting) return "the library's decoder cannot read the file";
  if (back.Width() != Image.Width() || back.Height() != Image.Height()) return "the decoder reads another size";
  if (back.PixelFormat() != want->PixelFormat()) return "the decoder reads another pixel format";
  const bool alpha = VXHasTransparency(Image);
  if (alpha != VXHasTransparency(back)) return "the decoder finds other transparency";

  const bool lossless = Params.J2000_Rate() >= 1 || Params.J2000_Quality() == 100;
  // Subsampled chroma (a colour JP2 file in YCbCr): the colours only as close as the block means
  // let them be, which noise does not bound; the decode, its size and format are checked above.
  const bool subsampled = Container && Params.J2000_ColorSpace() == ioJ2000_YCbCr &&
                          want->PixelFormat() != vx8g && want->PixelFormat() != vx16g &&
                          (Params.J2000_SubSamplingH() > 1 || Params.J2000_SubSamplingV() > 1);
  if (subsampled && lossless) return nullptr;
  if (!lossless) {
    const int comps = (want->PixelFormat() == vx8g || want->PixelFormat() == vx16g ? 1 : 3) + (alpha ? 1 : 0);
    const int bytes = want->PixelFormat() == vx16g || want->PixelFormat() == vx48RGB ? 2 : 1;
    const double budget = Params.J2000_Rate() * double(Image.Width()) * Image.Height() * comps * bytes;
    // The headers: the container's boxes (Exif and profiles aside), the main header and a tile's.
    if (double(file.size()) > budget + 400) return "the lossy file exceeds the rate's budget";
    return nullptr;
  }
  if (VXJp2RowBytes(back) != VXJp2RowBytes(*want)) return "the lossless file decodes to other samples";
  if (alpha) {
    TVXBitmap* a = Image.AlphaChannelOpt();
    TVXBitmap* b = back.AlphaChannelOpt();
    for (int y = 0; y < a->Height(); ++y)
      if (std::memcmp(a->ScanLine(y), b->ScanLine(y), size_t(a->Width())) != 0)
        return "the lossless file decodes to other alpha values";
  }
  return nullptr;
}

// Input bytes: pixel format, width, height, switches (alpha channel, container, lossless, colour
// space, packet order, chroma subsampling), the rate (and the subsampling); then the bytes the pixels and alpha are taken from.
inline const char* VXFuzzJp2WriteCheck(const uint8_t* Data, size_t Size) {
  if (Size < 5) return nullptr;
  TVXFuzzChoices in(Data, Size);
  const TVXPixelFormat pf = kVXFuzzWritePixelFormats[in.Pick(10)];
  const int w = in.Pick(24) + 1, h = in.Pick(24) + 1;
  const uint8_t flags = in.Byte();
  const uint8_t rate = in.Byte();
  TVXBitmap image(w, h, pf);
  if (image.Width() != w || image.Height() != h) return "the test bitmap could not be made";
  if (pf == vx8p)
    for (int i = 0; i < 256; ++i) image.SetPalette(i, TRGB{uint8_t(i * 53 + 7), uint8_t(i * 97 + 3), uint8_t(255 - i)});
  size_t at = 0;
  auto take = [&] { return in.Fill(at++); };
  VXFuzzFillRows(image, take);
  if (flags & 1) VXFuzzFillAlpha(image, take);
  TIOParams params;
  params.SetJ2000_ColorSpace(TIOJ2000ColorSpace((flags >> 3 & 3) % 3));
  params.SetJ2000_ScalableBy(TIOJ2000ScalableBy((flags >> 5 & 3) % 3));
  if (flags & 128) {  // chroma subsampling, 1 to 4 each way
    params.SetJ2000_SubSamplingH(rate % 4 + 1);
    params.SetJ2000_SubSamplingV(rate / 4 % 4 + 1);
  }
  if (flags & 4) {
    params.SetJ2000_Quality(100);
  } else {
    params.SetJ2000_Quality(50);
    params.SetJ2000_Rate((rate + 1) / 256.0);
  }
  return VXJp2WriteRoundTrip(image, params, (flags & 2) != 0);
}

}  // namespace vx
