/*
 * Converts normalised TIFF rows into bitmap rows and mask rows. VXTIFFTargetFormat picks the
 * bitmap's pixel format from the layout. Choose then matches the layout against one case and
 * records what every row needs: the sample count, byte order, white-is-zero sense, alpha sample
 * and YCbCr subsampling. Choose must run before the row-size queries or Convert, since they read
 * fCtx through it. Convert dispatches on that case for each row, writing straight into the bitmap
 * or gathering samples into fScratch for the global colour conversion that ToBGR calls.
 */
#include "codecs/tiff/tiff_convert.h"

#include <algorithm>
#include <cstring>

#include "bitmap/color_space.h"
#include "codecs/common/convert_color.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

uint16_t U16(const uint8_t* p, bool BigEndian) {
  return static_cast<uint16_t>(BigEndian ? p[0] << 8 | p[1] : p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p, bool BigEndian) {
  return BigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A colour with its alpha divided out, in integers: c x Max / a rounded to the nearest (equal
// colour and alpha give Max), clamped to Max; a colour over a zero alpha is Max unless it is zero.
template <class T>
T Unassociate(unsigned c, unsigned a, unsigned Max) {
  // Worked example: c 100 and a 200 give (25500 + 100) / 200 = 128. c 250 over a 100 gives 637,
  // which is clamped to 255.
  if (a == 0) return static_cast<T>(c ? Max : 0);
  return static_cast<T>(std::min<uint64_t>((uint64_t(c) * Max + a / 2) / a, Max));
}

// Gives, for example, "photometric interpretation 4 with 1 sample of 1 bits" for the
// unsupported-layout message.
std::string LayoutText(const TTIFFReaderContext& C) {
  return "photometric interpretation " + std::to_string(C.PhotometricInterpretation) + " with " +
         std::to_string(C.SamplesPerPixel) + (C.SamplesPerPixel == 1 ? " sample" : " samples") + " of " +
         std::to_string(C.BitsPerSample) + " bits";
}

// Photometric 0 is WhiteIsZero and 1 is BlackIsZero.
bool Grey(int Photometric) { return Photometric == 0 || Photometric == 1; }

}  // namespace

TVXPixelFormat VXTIFFTargetFormat(const TTIFFReaderContext& C, bool Native) {
  const int p = C.PhotometricInterpretation, b = C.BitsPerSample, s = C.SamplesPerPixel;
  const bool grey = Grey(p);
  // Any single 1-bit sample except a palette index becomes 1-bit, whether or not a native format
  // was asked for.
  if (b == 1 && s == 1 && p != 3) return vx1g;
  if (grey && b == 32 && C.SampleFormat == 3) return vx32f;  // converted to 24 bits at the end unless native
  // Only with Native are grey, palette, CMYK and 48-bit formats kept. Every other layout falls
  // through to 24-bit RGB.
  if (Native) {
    if (b == 8 && s == 1 && p == 3) return vx8p;
    if (b == 8 && grey && (s == 1 || (s == 2 && C.ExtraSamplesCount >= 1))) return vx8g;
    if (b == 16 && grey) return vx16g;
    // 12-bit grey is widened into 16 bits; Convert shifts each value left by 4.
    if (b == 12 && s == 1 && grey) return vx16g;
    if (b == 8 && s > 3 && p == 5) return vxCMYK;
    if (b == 16 && s == 4 && p == 5) return vxCMYK;
    if (b == 16 && p == 2 && (s == 3 || (s == 4 && C.ExtraSamplesCount >= 1))) return vx48RGB;
  }
  return vx24RGB;
}

// Resets all per-layout state before matching, so no values from an earlier layout carry over.
bool TTIFFRowConverter::Choose(const TTIFFReaderContext& C, std::string& Why) {
  fCtx = &C;
  fFormat = C.TargetFormat;
  fSpp = C.SamplesPerPixel;
  fBigEndian = !C.LittleEndian;
  fWhiteIsZero = C.PhotometricInterpretation == 0;
  // The shift reduces 16-bit grey to 8 bits. With 4, 0x0FF0 becomes 0xFF; with 8, it becomes 0x0F.
  fShift16 = C.Software.compare(0, 15, "Look@Molli v1.1") == 0 ? 4 : 8;
  fVRows = 1;
  fAlpha = -1;
  fAssociated = false;
  const int p = C.PhotometricInterpretation, b = C.BitsPerSample, s = C.SamplesPerPixel;
  // Alpha goes to the mask only when a mask is being filled and alpha is not ignored.
  const bool mask = C.AlphaChannel && !C.IgnoreAlpha;
  // The first extra sample that is alpha (1 associated, 2 unassociated) after Base colour samples.
  auto extraAlpha = [&](int Base) {
    // The bound on Base + i keeps the alpha index inside the pixel's samples. Only the first alpha
    // extra sample counts, and fAssociated is set even when no mask is written.
    for (int i = 0; i < C.ExtraSamplesCount && Base + i < s; ++i)
      if (C.ExtraSamplesVal[i] == 1 || C.ExtraSamplesVal[i] == 2) {
        fAlpha = mask ? Base + i : -1;
        fAssociated = C.ExtraSamplesVal[i] == 1;
        return;
      }
  };
  fCase = cNone;
  // A palette photometric with three or more 8-bit samples is read as RGB.
  if ((p == 2 || (p == 3 && s >= 3)) && s >= 3 && b == 8) {
    fCase = cRGB8;
    extraAlpha(3);
  } else if (p == 2 && s >= 3 && b == 16) {
    fCase = cRGB16;
    extraAlpha(3);
  } else if (p == 2 && s == 1 && b == 16) {
    fCase = cRGB555;
  } else if (p == 3 && b == 1 && s == 1) {
    fCase = cPalette1;
  } else if (p == 3 && b >= 2 && b <= 8 && s <= 2) {
    fCase = cPalette;
    if (s == 2 && mask) fAlpha = 1;
  } else if (Grey(p) && b == 1 && s == 1) {
    fCase = cBilevel;
  } else if (Grey(p) && b >= 2 && b <= 8) {
    fCase = cGrey8;
    if (s >= 2 && mask) fAlpha = 1;
  } else if (Grey(p) && b == 16) {
    fCase = cGrey16;
    if (s >= 2 && mask) fAlpha = 1;
  } else if (Grey(p) && b == 12 && s == 1) {
    fCase = cGrey12;
  } else if (Grey(p) && b == 32 && C.SampleFormat == 3) {
    fCase = cGrey32f;
  } else if (Grey(p) && b == 32) {
    fCase = cGrey32;
  } else if (p == 5 && s >= 4 && b == 8) {
    fCase = cCMYK8;
    extraAlpha(4);
  } else if (p == 5 && s >= 4 && b == 16) {
    fCase = cCMYK16;
    extraAlpha(4);
  } else if (p == 8 && s >= 3 && b == 8) {
    fCase = cLab8;
  } else if (p == 6 && s == 3 && b == 8) {
    fH = C.YCbCrSubSampling[0];
    fV = C.YCbCrSubSampling[1];
    // Each factor must be 1, 2 or 4, and the vertical one may not exceed the horizontal. For
    // example, 2 x 1 is accepted and 1 x 2 is rejected.
    const bool valid = (fH == 1 || fH == 2 || fH == 4) && (fV == 1 || fV == 2 || fV == 4) && fV <= fH;
    if (!valid) {
      Why = "TIFF YCbCr subsampling " + std::to_string(fH) + " x " + std::to_string(fV) + " is not supported";
      return false;
    }
    fCase = cYCbCr;
    // Each fetched row of blocks covers fV image rows.
    fVRows = fV;
  }
  if (fCase == cNone) {
    Why = "TIFF images with " + LayoutText(C) + " are not supported";
    return false;
  }
  // Bilevel rows, float grey and an 8-bit palette target are let through without a conversion
  // function. Any other case fails here, before the bitmap is allocated.
  if (fCase != cBilevel && fCase != cGrey32f && fFormat != vx8p && !VXGlobalSettings().ConvertColorFunction()) {
    Why = "no colour conversion is installed for TIFF images";
    return false;
  }
  return true;
}

int64_t TTIFFRowConverter::StoredRowBytes(int64_t Width) const {
  // Blocks per row are rounded up, and each holds fH x fV luma samples plus Cb and Cr. Width 10 at
  // 2 x 2 gives 5 blocks of 6 bytes, 30 bytes.
  if (fCase == cYCbCr) return (Width + fH - 1) / fH * (int64_t(fH) * fV + 2);
  // For example, 4 bits, one sample and 5 pixels make 20 bits, which is 3 bytes.
  return (int64_t(fCtx->BitsPerSample) * fSpp * Width + 7) / 8;
}

int64_t TTIFFRowConverter::NormalisedRowBytes(int64_t Width) const {
  const int b = fCtx->BitsPerSample;
  // Bilevel and 12-bit rows stay packed, and YCbCr blocks stay as stored. Other depths of 2 to 8
  // bits become one byte per sample.
  if (fCase == cYCbCr || b == 1 || b == 12) return StoredRowBytes(Width);
  // For example, 16 bits with 3 samples at width 10 needs 60 bytes.
  return Width * fSpp * std::max(1, (b + 7) / 8);
}

bool TTIFFRowConverter::ConvertsInPlace() const {
  const TVXVantrixGlobalSettings& g = VXGlobalSettings();
  return fCase == cRGB8 && fSpp == 3 && fFormat == vx24RGB && g.ConvertColorFunction() == &VXConvertColorRow &&
         !g.EnableCMS();
}

bool TTIFFRowConverter::FaxRowsAreBitmapRows() const {
  return fCase == cBilevel && fWhiteIsZero && fCtx->Compression >= 2 && fCtx->Compression <= 4;
}

void TTIFFRowConverter::ToBGR(const void* In, int Space, uint8_t* Out, int64_t Count) {
  VXGlobalSettings().ConvertColorFunction()(In, Space, Out, vxcmsBGR, static_cast<int>(Count), fCtx->RefParams);
}

// Points at column X of mask row Y. It is null when Choose picked no alpha sample, and every case
// then skips the mask.
uint8_t* TTIFFRowConverter::MaskRow(int64_t Y, int64_t X) {
  if (fAlpha < 0 || !fCtx->AlphaChannel) return nullptr;
  uint8_t* m = fCtx->AlphaChannel->GetScanLine(static_cast<int32_t>(Y));
  return m ? m + X : nullptr;
}

void TTIFFRowConverter::Convert(const uint8_t* Row, int64_t Width, int64_t Count, TVXBitmap& Bitmap, int64_t Y,
                                int64_t X, int64_t Lines) {
  // YCbCr writes several bitmap rows from one row of blocks, so it has its own path.
  if (fCase == cYCbCr) return ConvertYCbCr(Row, Width, Count, Bitmap, Y, X, Lines);
  auto* line = static_cast<uint8_t*>(Bitmap.ScanLine(static_cast<int>(Y)));
  uint8_t* mask = MaskRow(Y, X);
  const int s = fSpp;
  const TTIFFReaderContext& C = *fCtx;
  // Three bytes per pixel from column X. It is used by the cases that write 24-bit rows; the
  // others index line themselves.
  uint8_t* bgr = line + X * 3;
  switch (fCase) {
    case cRGB8: {
      // With exactly three samples the row is already packed RGB and goes to the conversion as it
      // is.
      if (s == 3) {
        ToBGR(Row, vxcmsRGB, bgr, Count);
        break;
      }
      // With extra samples, the first three of each pixel are gathered, and associated alpha is
      // divided out first.
      fScratch.resize(static_cast<size_t>(Count * 3));
      uint8_t* rgb = fScratch.data();
      for (int64_t x = 0; x < Count; ++x, Row += s, rgb += 3) {
        if (fAlpha < 0) {
          std::memcpy(rgb, Row, 3);
          continue;
        }
        const uint8_t a = Row[fAlpha];
        mask[x] = a;
        for (int k = 0; k < 3; ++k) rgb[k] = fAssociated ? Unassociate<uint8_t>(Row[k], a, 255) : Row[k];
      }
      ToBGR(fScratch.data(), vxcmsRGB, bgr, Count);
      break;
    }
    case cRGB16: {
      if (fFormat == vx48RGB) {
        auto* d = reinterpret_cast<uint16_t*>(line) + X * 3;
        for (int64_t x = 0; x < Count; ++x, d += 3) {
          const uint8_t* px = Row + 2 * x * s;
          // Without a mask, alpha is taken as 65535, so no division happens.
          const unsigned a = mask ? U16(px + 2 * fAlpha, fBigEndian) : 65535;
          for (int k = 0; k < 3; ++k) {
            const unsigned c = U16(px + 2 * k, fBigEndian);
            d[k] = fAssociated && mask ? Unassociate<uint16_t>(c, a, 65535) : static_cast<uint16_t>(c);
          }
          if (mask) mask[x] = static_cast<uint8_t>(a >> 8);
        }
        break;
      }
      if (s == 3) {
        // Big-endian samples are handed over as the byte-swapped 48-bit space.
        ToBGR(Row, fBigEndian ? vxcmsRGB48_SE : vxcmsRGB48, bgr, Count);
        break;
      }
      // Six bytes per pixel: three 16-bit values gathered in host order, hence the plain
      // vxcmsRGB48 below.
      fScratch.resize(static_cast<size_t>(Count * 6));
      auto* rgb = reinterpret_cast<uint16_t*>(fScratch.data());
      for (int64_t x = 0; x < Count; ++x, Row += 2 * s, rgb += 3) {
        const unsigned a = fAlpha < 0 ? 65535 : U16(Row + 2 * fAlpha, fBigEndian);
        if (mask) mask[x] = static_cast<uint8_t>(a >> 8);
        for (int k = 0; k < 3; ++k) {
          const unsigned c = U16(Row + 2 * k, fBigEndian);
          rgb[k] = fAssociated && fAlpha >= 0 ? Unassociate<uint16_t>(c, a, 65535) : static_cast<uint16_t>(c);
        }
      }
      ToBGR(fScratch.data(), vxcmsRGB48, bgr, Count);
      break;
    }
    case cRGB555:
      for (int64_t x = 0; x < Count; ++x, bgr += 3) {
        // The 16-bit value is read little-endian. Each 5-bit field is multiplied by 8, so 31
        // becomes 248, and the low field goes to blue.
        const unsigned v = U16(Row + 2 * x, false);
        bgr[0] = static_cast<uint8_t>((v & 31) * 8);
        bgr[1] = static_cast<uint8_t>(((v >> 5) & 31) * 8);
        bgr[2] = static_cast<uint8_t>(((v >> 10) & 31) * 8);
      }
      break;
    case cPalette1:
      for (int64_t x = 0; x < Count; ++x) {
        // Bits are taken most significant first. A colour map with fewer than 2 entries gives
        // black.
        const TRGB c = C.ColorMap.size() >= 2 ? C.ColorMap[(Row[x >> 3] >> (7 - (x & 7))) & 1] : TRGB{0, 0, 0};
        std::memcpy(bgr + 3 * x, &c, 3);
      }
      break;
    case cPalette:
      for (int64_t x = 0; x < Count; ++x) {
        const uint8_t i = Row[x * s];
        if (fFormat == vx8p) {
          line[X + x] = i;
        } else {
          // An index past the colour map's end gives black.
          const TRGB c = i < C.ColorMap.size() ? C.ColorMap[i] : TRGB{0, 0, 0};
          std::memcpy(bgr + 3 * x, &c, 3);
        }
        if (mask) mask[x] = Row[x * s + 1];
      }
      break;
    case cBilevel: {
      // 1 is white in the bitmap: uncompressed and LZW/Deflate data of WhiteIsZero images, and
      // fax data of BlackIsZero ones (the fax decoders give 1 for a white run), are inverted.
      const bool fax = C.Compression >= 2 && C.Compression <= 4;
      // The bits are inverted when exactly one of WhiteIsZero and fax coding holds. A WhiteIsZero
      // fax row is therefore copied unchanged, as FaxRowsAreBitmapRows relies on.
      const uint8_t flip = (fWhiteIsZero != fax) ? 0xFF : 0;
      const int64_t bytes = (Count + 7) / 8;
      // When X starts on a byte, whole bytes are copied; otherwise each bit is placed one at a
      // time.
      if ((X & 7) == 0) {
        uint8_t* d = line + X / 8;
        const int64_t whole = Count / 8;
        if (flip) {
          // Eight bytes at a time (Row and the bitmap row may not be assumed apart).
          const uint64_t flip8 = ~uint64_t(0);
          int64_t i = 0;
          for (; i + 8 <= whole; i += 8) {
            uint64_t w;
            std::memcpy(&w, Row + i, 8);
            w ^= flip8;
            std::memcpy(d + i, &w, 8);
          }
          for (; i < whole; ++i) d[i] = static_cast<uint8_t>(~Row[i]);
        } else {
          std::memmove(d, Row, static_cast<size_t>(whole));
        }
        if (whole < bytes) {  // keep the bits past Count as they are
          // Example: Count 13 gives whole 1, bytes 2 and keep 0xFF >> 5 = 0x07. The top five bits
          // come from the row, and the low three bits of the bitmap byte stay.
          const uint8_t keep = static_cast<uint8_t>(0xFF >> (Count & 7));
          const uint8_t v = static_cast<uint8_t>(Row[whole] ^ flip);
          d[whole] = static_cast<uint8_t>((v & ~keep) | (d[whole] & keep));
        }
      } else {
        for (int64_t x = 0; x < Count; ++x) {
          const bool on = (((Row[x >> 3] ^ flip) >> (7 - (x & 7))) & 1) != 0;
          const int64_t t = X + x;
          if (on) line[t >> 3] = static_cast<uint8_t>(line[t >> 3] | (0x80 >> (t & 7)));
          else line[t >> 3] = static_cast<uint8_t>(line[t >> 3] & ~(0x80 >> (t & 7)));
        }
      }
      break;
    }
    case cGrey8: {
      // XOR with 0xFF equals 255 - v, the WhiteIsZero inversion.
      const uint8_t flip = fWhiteIsZero ? 0xFF : 0;
      if (fFormat == vx8g) {
        for (int64_t x = 0; x < Count; ++x) line[X + x] = static_cast<uint8_t>(Row[x * s] ^ flip);
      } else if (s == 1) {
        for (int64_t x = 0; x < Count; ++x, bgr += 3) bgr[0] = bgr[1] = bgr[2] = static_cast<uint8_t>(Row[x] ^ flip);
      } else if (fWhiteIsZero) {
        for (int64_t x = 0; x < Count; ++x, bgr += 3) bgr[0] = bgr[1] = bgr[2] = static_cast<uint8_t>(255 - Row[x * s]);
      } else {
        fScratch.resize(static_cast<size_t>(Count));
        for (int64_t x = 0; x < Count; ++x) fScratch[size_t(x)] = Row[x * s];
        ToBGR(fScratch.data(), vxcmsGray8, bgr, Count);
      }
      if (mask)
        for (int64_t x = 0; x < Count; ++x) mask[x] = Row[x * s + 1];
      break;
    }
    case cGrey16: {
      const bool offset = C.SampleFormat == 2;
      for (int64_t x = 0; x < Count; ++x) {
        unsigned v = U16(Row + 2 * x * s, fBigEndian);
        // Signed samples (SampleFormat 2) are offset by 0x8000, so 0x8000 (-32768) becomes 0 and 0
        // becomes 0x8000. A WhiteIsZero sample is only inverted.
        v = fWhiteIsZero ? (~v & 0xFFFF) : (offset ? (v + 0x8000) & 0xFFFF : v);
        if (fFormat == vx16g) {
          reinterpret_cast<uint16_t*>(line)[X + x] = static_cast<uint16_t>(v);
        } else {
          // The clamp matters with a shift of 4: 0x1234 >> 4 = 0x123, which is clamped to 255.
          const uint8_t g = static_cast<uint8_t>(std::min(v >> fShift16, 255u));
          bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = g;
        }
        if (mask) mask[x] = static_cast<uint8_t>(U16(Row + 2 * (x * s + 1), fBigEndian) >> 8);
      }
      break;
    }
    case cGrey12:
      for (int64_t x = 0; x < Count; ++x) {
        const uint8_t* g = Row + (x / 2) * 3;
        // Two 12-bit samples share three bytes. From AB CD EF, the even pixel gets 0xABC and the
        // odd one 0xDEF.
        unsigned v = (x & 1) ? ((g[1] & 15u) << 8 | g[2]) : (unsigned(g[0]) << 4 | g[1] >> 4);
        if (fWhiteIsZero) v = 4095 - v;
        // 4095 becomes 65520 in 16 bits, while 24-bit output keeps the top 8 bits.
        if (fFormat == vx16g) reinterpret_cast<uint16_t*>(line)[X + x] = static_cast<uint16_t>(v << 4);
        else bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = static_cast<uint8_t>(v >> 4);
      }
      break;
    case cGrey32f:
      for (int64_t x = 0; x < Count; ++x) {
        const uint32_t bits = U32(Row + 4 * x * s, fBigEndian);
        float v;
        std::memcpy(&v, &bits, 4);
        // The float is written straight into the vx32f row; WhiteIsZero swaps 0 and 1 by taking 1
        // - v.
        reinterpret_cast<float*>(line)[X + x] = fWhiteIsZero ? 1.0f - v : v;
      }
      break;
    case cGrey32:
      for (int64_t x = 0; x < Count; ++x) {
        uint32_t v = U32(Row + 4 * x * s, fBigEndian);
        // Signed values are offset into unsigned order, then the top byte is kept.
        if (C.SampleFormat == 2) v += 0x80000000u;
        if (fWhiteIsZero) v = ~v;
        bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = static_cast<uint8_t>(v >> 24);
      }
      break;
    case cCMYK8:
    case cCMYK16: {
      // Inks are held complemented (255 no ink), as vxCMYK and the CMYK colour space hold them.
      const int bytes = fCase == cCMYK16 ? 2 : 1;
      // A vxCMYK bitmap takes the inks straight into its row; otherwise they are gathered and
      // converted.
      uint8_t* cmyk = fFormat == vxCMYK ? line + X * 4 : nullptr;
      if (!cmyk) {
        fScratch.resize(static_cast<size_t>(Count * 4));
        cmyk = fScratch.data();
      }
      for (int64_t x = 0; x < Count; ++x) {
        const uint8_t* px = Row + x * s * bytes;
        for (int k = 0; k < 4; ++k)
          cmyk[4 * x + k] = static_cast<uint8_t>(255 - (bytes == 2 ? U16(px + 2 * k, fBigEndian) >> 8 : px[k]));
        if (mask) mask[x] = bytes == 2 ? static_cast<uint8_t>(U16(px + 2 * fAlpha, fBigEndian) >> 8) : px[fAlpha];
      }
      if (fFormat != vxCMYK) ToBGR(cmyk, vxcmsCMYK, bgr, Count);
      break;
    }
    case cLab8: {
      const uint8_t* lab = Row;
      // Samples past the first three of each Lab pixel are dropped by gathering.
      if (s != 3) {
        fScratch.resize(static_cast<size_t>(Count * 3));
        for (int64_t x = 0; x < Count; ++x) std::memcpy(&fScratch[size_t(3 * x)], Row + x * s, 3);
        lab = fScratch.data();
      }
      ToBGR(lab, vxcmsCIELab, bgr, Count);
      break;
    }
    default: break;
  }
}

// Blocks of H x V luma samples followed by Cb and Cr cover H x V pixels; each pixel takes its
// block's chroma.
void TTIFFRowConverter::ConvertYCbCr(const uint8_t* Row, int64_t, int64_t Count, TVXBitmap& Bitmap, int64_t Y,
                                     int64_t X, int64_t Lines) {
  const int64_t block = int64_t(fH) * fV + 2;
  fScratch.resize(static_cast<size_t>(Count * 3));
  // At most fV rows are written, and fewer when Lines says the image ends inside this block row.
  for (int64_t r = 0; r < std::min<int64_t>(Lines, fV); ++r) {
    uint8_t* ycc = fScratch.data();
    for (int64_t x = 0; x < Count; ++x, ycc += 3) {
      const uint8_t* b = Row + (x / fH) * block;
      // Example at 2 x 2 (block 6): x 3 and r 1 read block 1's luma at b[3], with Cb and Cr at
      // b[4] and b[5].
      ycc[0] = b[r * fH + x % fH];
      ycc[1] = b[block - 2];
      ycc[2] = b[block - 1];
    }
    auto* line = static_cast<uint8_t*>(Bitmap.ScanLine(static_cast<int>(Y + r)));
    ToBGR(fScratch.data(), vxcmsYCBCR, line + X * 3, Count);
  }
}

}  // namespace vx
