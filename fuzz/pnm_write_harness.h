#pragma once
// The body of the PNM/PAM and WBMP writers' round-trip fuzzer, shared by fuzz_pnm_write.cpp and
// the test that replays its corpus. An input chooses a small bitmap (pixel format, size, alpha
// channel, palette and pixels from the input's bytes) and the writing parameters (format, kind,
// plain form, comments); the image is saved into memory through the IO component, which must
// succeed and leave the bitmap as it was. The file is then decoded by an independent decoder
// (fuzz/netpbm_decode.h), whose samples must be the image's as the writer's contract describes
// them, and loaded by the library's reader, whose pixels and comments must agree with it (PAM,
// which the library does not read, only through the decoder). WBMP files must load back as the
// image converted to 1 bit. VXFuzzPnmWriteCheck returns null when everything held, else what
// failed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/color_convert.h"
#include "fuzz/netpbm_decode.h"
#include "fuzz/write_image.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"

namespace vx {

// The samples a PGM, PPM or PAM of the image holds (colour or grey, 8 or 16 bits, alpha after
// the colour), read through the bitmap's pixel accessors.
inline std::vector<uint16_t> VXFuzzExpectedSamples(TVXBitmap& B, bool Grey, bool Wide, bool Alpha) {
  std::vector<uint16_t> s;
  const TVXPixelFormat pf = B.PixelFormat();
  const TVXVantrixGlobalSettings& g = VXGlobalSettings();
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) {
      uint16_t r, gr, b;
      if (Wide && pf == vx48RGB) {
        const TRGB48 c = B.Pixels_vx48RGB(x, y);
        r = c.r, gr = c.g, b = c.b;
      } else if (Wide) {
        r = gr = b = B.Pixels_vx16g(x, y);
      } else {
        const TRGB c = B.Pixels(x, y);
        r = c.r, gr = c.g, b = c.b;
      }
      if (Grey) {
        if (r == gr && gr == b) {
          s.push_back(r);
        } else {
          const int64_t v = (int64_t(r) * g.RedToGrayCoef() + int64_t(gr) * g.GreenToGrayCoef() +
                             int64_t(b) * g.BlueToGrayCoef()) / 100;
          s.push_back(uint16_t(std::min<int64_t>(std::max<int64_t>(v, 0), Wide ? 65535 : 255)));
        }
      } else {
        s.insert(s.end(), {r, gr, b});
      }
      if (Alpha) s.push_back(uint16_t(B.Alpha(x, y) * (Wide ? 257 : 1)));
    }
  return s;
}

// The pixels of a loaded bitmap as samples of Depth channels (1 or 3): what the reader made of
// the file, in the file's terms (vx24RGB grey files give their red component).
inline std::vector<uint16_t> VXFuzzLoadedSamples(TVXBitmap& B, int Depth) {
  std::vector<uint16_t> s;
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) {
      switch (B.PixelFormat()) {
        case vx1g: s.push_back(B.Pixels_vx1g(x, y) ? 1 : 0); break;
        case vx16g: s.push_back(B.Pixels_vx16g(x, y)); break;
        case vx48RGB: {
          const TRGB48 c = B.Pixels_vx48RGB(x, y);
          s.insert(s.end(), {c.r, c.g, c.b});
          break;
        }
        default: {
          const TRGB c = B.Pixels_vx24RGB(x, y);
          if (Depth == 1) s.push_back(c.r);
          else s.insert(s.end(), {c.r, c.g, c.b});
        }
      }
    }
  return s;
}

inline const char* VXFuzzPnmWriteCheck(const uint8_t* Data, size_t Size) {
  if (Size > 4096) return nullptr;
  TVXFuzzChoices in(Data, Size);
  const TVXPixelFormat pf = kVXFuzzWritePixelFormats[in.Pick(10)];
  const int w = 1 + in.Pick(23), h = 1 + in.Pick(9);
  const uint8_t flags = in.Byte();
  const bool wbmp = flags & 1, alpha = flags & 2, plain = flags & 4, greyPalette = flags & 8;
  const auto kind = static_cast<TIOPXMKind>(in.Pick(5));
  const int comments = in.Pick(3);

  TVXBitmap b;
  if (!b.Allocate(w, h, pf)) return nullptr;
  size_t k = 0;
  for (int y = 0; y < h; ++y) {
    auto* p = static_cast<uint8_t*>(b.ScanLine(y));
    const size_t n = (size_t(w) * size_t(BitsOf(pf)) + 7) / 8;
    for (size_t i = 0; i < n; ++i) p[i] = in.Fill(k++);
  }
  if (pf == vx8p)
    for (int i = 0; i < 256; ++i) {
      const uint8_t v = in.Fill(k), g = in.Fill(k + 1), bl = in.Fill(k + 2);
      k += 3;
      b.SetPalette(i, greyPalette ? CreateRGB(v, v, v) : CreateRGB(v, g, bl));
    }
  if (alpha)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.SetAlpha(x, y, in.Fill(k++));
  const std::vector<uint8_t> before = VXFuzzBitmapBytes(b);

  TVantrixIO io;
  io.SetAttachedVXBitmap(&b);
  TIOParams& p = io.ActiveParams();
  p.SetPXM_Kind(kind);
  p.SetPXM_Plain(plain);
  for (int i = 0; i < comments; ++i) p.PXM_Comments().push_back("comment " + std::to_string(i) + (i == 1 ? "\nnext" : ""));
  std::vector<uint8_t> file;
  if (!io.SaveToBuffer(file, wbmp ? fftWBMP : fftPXM)) return "the save failed";
  if (!io.SaveError().empty()) return "a successful save with an error";
  if (VXFuzzBitmapBytes(b) != before) return "the save changed the bitmap";

  // The image as 1 bit, as the bitmap's own conversion makes it: what PBM and WBMP files hold.
  TVXBitmap bits;
  bits.AssignEx(&b, false);
  bits.FreeAlphaChannel();
  bits.SetPixelFormat(vx1g);
  std::vector<uint16_t> bitSamples;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bitSamples.push_back(bits.Pixels_vx1g(x, y) ? 1 : 0);

  if (wbmp) {
    TVantrixIO back;
    if (!back.LoadFromBuffer(file.data(), int64_t(file.size()), fftWBMP)) return "the WBMP file does not load";
    TVXBitmap& got = *back.VXBitmap();
    if (got.Width() != w || got.Height() != h || got.PixelFormat() != vx1g) return "the WBMP file loads another image";
    if (VXFuzzLoadedSamples(got, 1) != bitSamples) return "the WBMP pixels differ from the 1-bit image";
    return nullptr;
  }

  const TVXNetpbm d = VXDecodeNetpbm(file);
  if (!d.Error.empty()) return "the decoder cannot read the file";
  if (d.Width != w || d.Height != h) return "the file has another size";
  const bool transparent = alpha && [&] {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (b.Alpha(x, y) != 255) return true;
    return false;
  }();
  // A palette is grey when all its entries are, whether the input asked for it or its bytes made it.
  const bool paletteIsGrey = [&] {
    for (int i = 0; i < b.GetPaletteLength(); ++i) {
      const TRGB c = b.GetPalette(i);
      if (c.r != c.g || c.g != c.b) return false;
    }
    return true;
  }();
  const bool greyImage = pf == vx1g || pf == vx8g || pf == vx16g || (pf == vx8p && paletteIsGrey);
  char want = kind == ioPXM_PBM ? '1' : kind == ioPXM_PGM ? '2' : kind == ioPXM_PPM ? '3' : kind == ioPXM_PAM ? '7' : 0;
  if (!want) want = transparent ? '7' : pf == vx1g ? '1' : greyImage ? '2' : '3';
  if (want != '7' && !plain) want = char(want + 3);
  if (d.Magic[1] != want) return "the file is of another kind than asked";
  std::vector<std::string> wantComments;
  for (int i = 0; i < comments; ++i) {
    wantComments.push_back("comment " + std::to_string(i));
    if (i == 1) wantComments.push_back("next");
  }
  if (d.Comments != wantComments) return "the comments differ";
  const bool wide = want != '1' && want != '4' && (pf == vx16g || pf == vx48RGB);
  if (d.MaxVal != (want == '1' || want == '4' ? 1 : wide ? 65535 : 255)) return "unexpected maximum value";
  if (want == '7') {
    const bool grey = greyImage;
    if (d.Depth != (grey ? 1 : 3) + (alpha ? 1 : 0)) return "unexpected PAM depth";
    if (d.Samples != VXFuzzExpectedSamples(b, grey, wide, alpha)) return "the PAM samples differ from the image";
    return nullptr;
  }
  if (want == '1' || want == '4' ? d.Samples != bitSamples : d.Samples != VXFuzzExpectedSamples(b, d.Depth == 1, wide, false))
    return "the samples differ from the image";

  // The library's reader: the same pixels (plain files at 8 bits, as it scales them).
  TVantrixIO back;
  back.SetNativePixelFormat(true);
  if (!back.LoadFromBuffer(file.data(), int64_t(file.size()), fftPXM)) return "the file does not load";
  if (back.Params().PXM_Comments() != wantComments) return "the loaded comments differ";
  if (back.Params().PXM_Plain() != plain) return "the loaded plain flag differs";
  std::vector<uint16_t> samples = d.Samples;
  if (plain && wide)
    for (uint16_t& v : samples) v = uint16_t(uint32_t(v) * 255 / 65535);
  if (VXFuzzLoadedSamples(*back.VXBitmap(), d.Depth) != samples) return "the loaded pixels differ from the file's";
  return nullptr;
}

}  // namespace vx
