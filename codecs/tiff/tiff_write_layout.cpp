// The stored layout of each pixel format and the packing of rows (see tiff_write_layout.h).
#include "codecs/tiff/tiff_write_layout.h"

#include <cstring>

#include "codecs/common/byte_rows.h"
#include "codecs/common/write_source.h"
#include "io/io_params.h"
#include "io/writer.h"

namespace vx {

namespace {

// Picks the fewest of 2, 4 or 8 bits, never 1. For example, 2 entries give 2 bits, 5 give 4 bits
// and 17 give 8 bits.
int PaletteBits(int Entries) { return Entries <= 4 ? 2 : Entries <= 16 ? 4 : 8; }

}  // namespace

bool VXTIFFChooseLayout(TVXBitmap& Bitmap, TIOParams& P, bool Fax, bool Jpeg, std::unique_ptr<TVXBitmap>& Holder,
                        TVXTIFFLayout& L, std::string& Why) {
  L = TVXTIFFLayout{};
  L.Width = Bitmap.Width();
  L.Height = Bitmap.Height();
  // Only a transparent bitmap contributes alpha. An alpha channel of a different size or format
  // than 8-bit grey is dropped with a warning.
  TVXBitmap* alpha = VXHasTransparency(Bitmap) ? Bitmap.AlphaChannelOpt() : nullptr;
  if (alpha && (alpha->Width() != Bitmap.Width() || alpha->Height() != Bitmap.Height() || alpha->PixelFormat() != vx8g)) {
    VXAddWarning(P, "the alpha channel does not match the image: it was left out");
    alpha = nullptr;
  }
  if (alpha && Jpeg) {
    VXAddWarning(P, "TIFF JPEG compression holds no alpha channel: it was left out");
    alpha = nullptr;
  }
  TVXPixelFormat pf = Bitmap.PixelFormat();
  TVXBitmap* src = &Bitmap;
  // The converted copy lives in Holder. pf follows it so that the later checks and the switch see
  // the new format, and a null result is reported as a memory failure.
  auto convert = [&](TVXPixelFormat To) {
    src = VXSourceAs(Bitmap, To, Holder, false);
    pf = To;
    return src != nullptr;
  };
  // 1-bit data cannot carry an alpha sample. Without a fax compression it becomes 8-bit grey plus
  // alpha; with one, the alpha is dropped.
  if (pf == vx1g && alpha) {
    if (Fax) {
      VXAddWarning(P, "the fax compressions hold black and white only: the alpha channel was left out");
      alpha = nullptr;
    } else if (!convert(vx8g)) {
      Why = "not enough memory to convert the image for the TIFF file";
      return false;
    }
  }
  // A TIFF palette has no alpha and JPEG codes no indexes, so a palette image becomes RGB in
  // either case.
  if (pf == vx8p && (alpha || Jpeg) && !convert(vx24RGB)) {
    Why = "not enough memory to convert the image for the TIFF file";
    return false;
  }
  // vx32RGB is always converted, because its fourth byte is not written.
  if (pf == vx32RGB && !convert(vx24RGB)) {
    Why = "not enough memory to convert the image for the TIFF file";
    return false;
  }
  if ((pf == vxCIELab || pf == vx32f) && alpha) {
    VXAddWarning(P, pf == vx32f ? "TIFF floating-point grey is written without its alpha channel: it was left out"
                                : "TIFF L*a*b* images are written without their alpha channel: it was left out");
    alpha = nullptr;
  }
  L.Source = src;
  L.Alpha = alpha;
  const int extra = alpha ? 1 : 0;
  switch (pf) {
    case vx1g:
      // Photometric 0 is WhiteIsZero, used for the fax coders; 1 is BlackIsZero.
      L.Photometric = Fax ? 0 : 1;
      L.Bits = 1;
      break;
    case vx8p: {
      const int entries = VXPaletteEntriesNeeded(*src);
      L.Photometric = 3;
      L.Bits = PaletteBits(entries);
      // The palette is padded with black to 2^Bits entries. For example, 5 used entries at 4 bits
      // give 16 entries, the last 11 of them black.
      L.Palette.assign(size_t(1) << L.Bits, TRGB{0, 0, 0});
      for (int i = 0; i < entries; ++i) L.Palette[size_t(i)] = src->GetPalette(i);
      break;
    }
    case vx8g: L.Bits = 8; L.Samples = 1 + extra; break;
    case vx16g: L.Bits = 16; L.Samples = 1 + extra; break;
    case vx24RGB: L.Photometric = 2; L.Bits = 8; L.Samples = 3 + extra; break;
    case vx48RGB: L.Photometric = 2; L.Bits = 16; L.Samples = 3 + extra; break;
    case vxCMYK: L.Photometric = 5; L.Bits = 8; L.Samples = 4 + extra; break;
    // CIELab ignores extra, because its alpha was already cleared above.
    case vxCIELab: L.Photometric = 8; L.Bits = 8; L.Samples = 3; break;
    case vx32f: L.Bits = 32; L.SampleFormat = 3; break;
    default:
      Why = "the image's pixel format cannot be written to a TIFF file";
      return false;
  }
  // Bits are rounded up to whole bytes. For example, width 10 at 1 bit gives 2 bytes, and width
  // 100 of 16-bit RGBA gives 800 bytes.
  L.RowBytes = (L.Width * L.Bits * L.Samples + 7) / 8;
  return true;
}

void TVXTIFFLayout::PackRow(int Y, uint8_t* Out) const {
  const auto* row = static_cast<const uint8_t*>(Source->ScanLine(Y));
  const uint8_t* a = Alpha ? static_cast<const uint8_t*>(Alpha->ScanLine(Y)) : nullptr;
  const int64_t w = Width;
  const TVXPixelFormat pf = Source->PixelFormat();
  switch (pf) {
    case vx1g:
    // These rows are already in the stored form, so RowBytes bytes are copied as they are.
    case vx32f: std::memcpy(Out, row, size_t(RowBytes)); return;
    case vx8p:
      if (Bits == 8) {
        std::memcpy(Out, row, size_t(w));
        return;
      }
      // Indexes are ORed in, most significant first, so the row must start zeroed. For example,
      // with 4 bits, x = 3 lands in byte 1 at shift 0, its low nibble.
      std::memset(Out, 0, size_t(RowBytes));
      for (int64_t x = 0; x < w; ++x) {
        const int64_t bit = x * Bits;
        Out[bit >> 3] |= uint8_t((row[x] & ((1 << Bits) - 1)) << (8 - Bits - (bit & 7)));
      }
      return;
    case vx8g:
      if (!a) {
        std::memcpy(Out, row, size_t(w));
        return;
      }
      // Grey and alpha are interleaved, two bytes per pixel.
      for (int64_t x = 0; x < w; ++x) Out[2 * x] = row[x], Out[2 * x + 1] = a[x];
      return;
    case vx16g: {
      const auto* s = reinterpret_cast<const uint16_t*>(row);
      auto* d = reinterpret_cast<uint16_t*>(Out);
      if (!a) {
        std::memcpy(Out, row, size_t(w) * 2);
        return;
      }
      // Multiplying by 257 widens the 8-bit alpha to 16 bits, so 255 becomes 65535.
      for (int64_t x = 0; x < w; ++x) d[2 * x] = s[x], d[2 * x + 1] = uint16_t(a[x] * 257);
      return;
    }
    case vx24RGB: {
      if (!a) {
        VXCopySwapRedBlue(row, Out, w);
        return;
      }
      const int n = Samples;
      for (int64_t x = 0; x < w; ++x, row += 3, Out += n) {
        // The bitmap holds the bytes as blue, green, red, and they are written in red, green, blue
        // order.
        Out[0] = row[2];
        Out[1] = row[1];
        Out[2] = row[0];
        if (a) Out[3] = a[x];
      }
      return;
    }
    case vx48RGB: {
      const auto* s = reinterpret_cast<const uint16_t*>(row);
      auto* d = reinterpret_cast<uint16_t*>(Out);
      if (!a) {
        std::memcpy(Out, row, size_t(w) * 6);
        return;
      }
      for (int64_t x = 0; x < w; ++x, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = uint16_t(a[x] * 257);
      }
      return;
    }
    case vxCMYK: {
      // The bitmap holds inks complemented (255 no ink); TIFF holds the amount of ink.
      const int n = Samples;
      for (int64_t x = 0; x < w; ++x, row += 4, Out += n) {
        // The complement turns the bitmap's values into ink amounts. For example, a stored 255 is
        // written as 0 ink, and a stored 0 as 255.
        for (int k = 0; k < 4; ++k) Out[k] = uint8_t(255 - row[k]);
        if (a) Out[4] = a[x];
      }
      return;
    }
    case vxCIELab: std::memcpy(Out, row, size_t(w) * 3); return;
    // A format that VXTIFFChooseLayout does not accept gets a zeroed row.
    default: std::memset(Out, 0, size_t(RowBytes)); return;
  }
}

}  // namespace vx
