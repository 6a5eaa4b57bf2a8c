// The PNG writer's rows (see png_write_rows.h).
#include "codecs/png/png_write_rows.h"

#include <algorithm>
#include <cstring>

#include "codecs/common/byte_rows.h"

namespace vx {

namespace {

// Adam7: where each pass (1 .. 7) starts and how far apart its pixels and rows are.
constexpr int kPassX0[8] = {0, 0, 4, 0, 2, 0, 1, 0};
// Each table is indexed by pass, with pass 0 standing for a non-interlaced image: it starts at (0,
// 0) and steps by 1 both ways, so it covers every pixel of every row.
constexpr int kPassY0[8] = {0, 0, 0, 4, 0, 2, 0, 1};
constexpr int kPassDX[8] = {1, 8, 8, 4, 4, 2, 2, 1};
constexpr int kPassDY[8] = {1, 8, 8, 8, 4, 4, 2, 2};

// The number of pixels of a row that fall in Pass: those from x0 onwards, every dx-th. For Width
// 10 and pass 2 (x0 4, dx 8) it is (10 - 4 + 7) / 8 = 1. For Width 3 the same pass starts past the
// row's end and has 0.
int64_t PassWidth(int64_t Width, int Pass) {
  return Width > kPassX0[Pass] ? (Width - kPassX0[Pass] + kPassDX[Pass] - 1) / kPassDX[Pass] : 0;
}

// The smallest palette depth that holds indexes up to MaxIndex.
int DepthFor(int MaxIndex) { return MaxIndex < 2 ? 1 : MaxIndex < 4 ? 2 : MaxIndex < 16 ? 4 : 8; }

// Index x of a row packed Depth bits a pixel, most significant bits first (Dst cleared before).
inline void Pack(uint8_t* Dst, int64_t x, int Depth, unsigned v) {
  // At 8 bits an index is a whole byte and needs no shifting.
  if (Depth == 8) {
    Dst[x] = uint8_t(v);
    return;
  }
  // Pixel x starts at bit x * Depth. At Depth 2 and x 5 that is bit 10: byte 1, shifted left by 8
  // - 2 - 2 = 4. v is ORed in, so it must fit in Depth bits and the byte must start cleared.
  const int64_t bit = x * Depth;
  Dst[bit >> 3] = uint8_t(Dst[bit >> 3] | (v << (8 - Depth - (bit & 7))));
}

// The inverse of Pack: the Depth bits of pixel x, masked to 0 .. 2^Depth - 1.
inline unsigned Unpack(const uint8_t* Src, int64_t x, int Depth) {
  const int64_t bit = x * Depth;
  return (Src[bit >> 3] >> (8 - Depth - (bit & 7))) & ((1u << Depth) - 1);
}

}  // namespace

int TVXPngLayout::Channels() const {
  switch (ColorType) {
    case kVXPngRGB: return 3;
    case kVXPngGreyAlpha: return 2;
    case kVXPngRGBA: return 4;
    default: return 1;
  }
}

TVXPngImageRows::TVXPngImageRows(TVXBitmap& Image, TVXBitmap* Alpha, bool Interlaced)
    : fImage(Image), fAlpha(Alpha), fInterlaced(Interlaced) {}

// The lambda sets the kind of row conversion and the PNG colour type and depth together, so the
// three always agree. vx8p sets them in ScanPalette instead.
bool TVXPngImageRows::Prepare() {
  const bool alpha = fAlpha != nullptr;
  auto set = [&](TKind Kind, TVXPngColorType Type, int Depth) {
    fKind = Kind;
    fLayout.ColorType = Type;
    fLayout.Depth = Depth;
  };
  switch (fImage.PixelFormat()) {
    // A 1-bit grey image with alpha is widened to 8-bit grey and alpha, because PNG has no 1-bit
    // grey and alpha type.
    case vx1g: alpha ? set(kBitsAlpha8, kVXPngGreyAlpha, 8) : set(kBits, kVXPngGrey, 1); break;
    case vx8g: alpha ? set(kGreyAlpha8, kVXPngGreyAlpha, 8) : set(kGrey8, kVXPngGrey, 8); break;
    case vx16g: alpha ? set(kGreyAlpha16, kVXPngGreyAlpha, 16) : set(kGrey16, kVXPngGrey, 16); break;
    case vx32RGB: alpha ? set(kBGRXA, kVXPngRGBA, 8) : set(kBGRX, kVXPngRGB, 8); break;
    case vx48RGB: alpha ? set(kRGBA48, kVXPngRGBA, 16) : set(kRGB48, kVXPngRGB, 16); break;
    case vx8p:
      if (!ScanPalette()) return false;
      break;
    // Every other format is taken as 3-byte BGR, stored as 8-bit RGB.
    default: alpha ? set(kBGRA, kVXPngRGBA, 8) : set(kBGR, kVXPngRGB, 8); break;
  }
  const int64_t w = fImage.Width(), h = fImage.Height();
  // One row entry per image row that a pass covers, appended pass by pass. A pass with no pixels
  // in a row, or whose first row lies below the image, adds no rows. With a height of 3, pass 3
  // starts at row 4 and adds none.
  for (int pass = fInterlaced ? 1 : 0; pass <= (fInterlaced ? 7 : 0); ++pass) {
    if (PassWidth(w, pass) == 0) continue;
    for (int64_t y = kPassY0[pass]; y < h; y += kPassDY[pass]) fRows.push_back(TPassRow{int32_t(y), uint8_t(pass)});
  }
  // Interlaced rows are cut from a whole converted row, so a full-width buffer is kept. Without
  // interlacing, Fill writes straight into its destination.
  if (fInterlaced) fWhole.resize(fLayout.RowBytes(w));
  return true;
}

// A palette image: the largest index used and, with an alpha channel, the colour and alpha pairs.
bool TVXPngImageRows::ScanPalette() {
  const int w = fImage.Width();
  int maxIndex = 0;
  // A bit set for each (index, alpha) pair seen, 256 x 256 bits in all. The vector is empty
  // without an alpha channel, and then no pair is recorded.
  std::vector<uint8_t> pairs(fAlpha ? 65536 / 8 : 0);  // bit index x 256 + alpha
  int alphaOf[256];
  std::fill(alphaOf, alphaOf + 256, -1);
  bool onePerIndex = true;
  for (int y = 0; y < fImage.Height(); ++y) {
    const auto* s = static_cast<const uint8_t*>(fImage.ScanLine(y));
    const auto* a = fAlpha ? static_cast<const uint8_t*>(fAlpha->ScanLine(y)) : nullptr;
    if (!s || (fAlpha && !a)) {
      fFailure = "the image rows cannot be read";
      return false;
    }
    for (int x = 0; x < w; ++x) {
      maxIndex = std::max<int>(maxIndex, s[x]);
      if (!a) continue;
      const unsigned key = unsigned(s[x]) * 256 + a[x];
      pairs[key >> 3] = uint8_t(pairs[key >> 3] | (1u << (key & 7)));
      // The first alpha seen for an index is kept. Any later, different alpha for the same index
      // means the index alone cannot carry the transparency.
      if (alphaOf[s[x]] < 0) alphaOf[s[x]] = a[x];
      else if (alphaOf[s[x]] != a[x]) onePerIndex = false;
    }
  }
  auto colour = [&](int i) { return fImage.GetPalette(i); };
  fLayout.ColorType = kVXPngPalette;
  if (!fAlpha || onePerIndex) {
    // The image's own indexes; an index's alpha, when it has one, goes into tRNS.
    fKind = kIndexes;
    fLayout.Depth = DepthFor(maxIndex);
    // Entries is at least maxIndex + 1, so every index used has a colour. It is at most what the
    // depth can address. With maxIndex 5 (depth 4) and 256 palette entries in use, 16 entries are
    // written.
    const int entries = std::clamp(fImage.PaletteUsed(), maxIndex + 1, 1 << fLayout.Depth);
    for (int i = 0; i < entries; ++i) fLayout.Palette.push_back(colour(i));
    if (fAlpha) {
      int last = -1;
      for (int i = 0; i < entries; ++i)
        if (alphaOf[i] >= 0 && alphaOf[i] != 255) last = i;
      for (int i = 0; i <= last; ++i) fLayout.Trans.push_back(uint8_t(alphaOf[i] < 0 ? 255 : alphaOf[i]));
    }
    KeepTransparencyReadable();
    return true;
  }
  int count = 0;
  for (uint8_t b : pairs) count += __builtin_popcount(b);
  // The count of distinct pairs, each needing its own palette entry. Above 256 a palette cannot
  // hold them.
  if (count > 256) {
    // More colour and alpha pairs than a palette holds: the colours themselves, with alpha.
    fKind = kPaletteRGBA;
    fLayout.ColorType = kVXPngRGBA;
    fLayout.Depth = 8;
    // These 256 entries are not written as PLTE, since the colour type is RGBA. FillWhole looks up
    // each pixel's colour in them.
    for (int i = 0; i < 256; ++i) fLayout.Palette.push_back(colour(i));
    return true;
  }
  // One entry per pair: the translucent ones first, so that tRNS stops where the opaque begin.
  fKind = kIndexPairs;
  fIndexMap.assign(65536, 0);
  // Two sweeps over the pairs in key order: first every pair whose alpha is not 255, then the
  // opaque ones. The pairs (3, 128), (3, 255) and (7, 0) become entries 0, 1 and 2 for keys 896,
  // 1792 and 1023. tRNS is {128, 0}, and the depth is 2.
  for (int opaque = 0; opaque < 2; ++opaque)
    for (unsigned key = 0; key < 65536; ++key) {
      const bool used = (pairs[key >> 3] >> (key & 7)) & 1;
      if (!used || (key % 256 == 255) != bool(opaque)) continue;
      fIndexMap[key] = uint8_t(fLayout.Palette.size());
      fLayout.Palette.push_back(colour(int(key / 256)));
      if (!opaque) fLayout.Trans.push_back(uint8_t(key % 256));
    }
  fLayout.Depth = DepthFor(int(fLayout.Palette.size()) - 1);
  KeepTransparencyReadable();
  return true;
}

// A palette with transparency is not written with 1-bit indexes: the library's own reader (as its
// format description fixes) reads no tRNS from 1-bit images, so the transparency would be lost to it.
void TVXPngImageRows::KeepTransparencyReadable() {
  // Raising the depth from 1 to 2 is enough, since a 1-bit palette has at most 2 entries.
  if (!fLayout.Trans.empty() && fLayout.Depth == 1) fLayout.Depth = 2;
}

size_t TVXPngImageRows::RowBytes(int64_t Row) const {
  // Row counts rows of the whole sequence built by Prepare, not image rows. Its pass sets the
  // width.
  const int pass = fRows[size_t(Row)].Pass;
  return fLayout.RowBytes(PassWidth(fImage.Width(), pass));
}

bool TVXPngImageRows::StartsPass(int64_t Row) const {
  // Rows were appended pass by pass, so a pass begins at the first row and wherever the pass
  // number changes.
  return Row == 0 || fRows[size_t(Row - 1)].Pass != fRows[size_t(Row)].Pass;
}

bool TVXPngImageRows::Fill(int64_t Row, uint8_t* Dst) {
  const TPassRow r = fRows[size_t(Row)];
  // A non-interlaced row is the whole image row, converted in place.
  if (r.Pass == 0) return FillWhole(r.Y, Dst);
  if (!FillWhole(r.Y, fWhole.data())) return false;
  // The pass's pixels of the whole row.
  const int64_t n = PassWidth(fImage.Width(), r.Pass);
  const int64_t x0 = kPassX0[r.Pass], dx = kPassDX[r.Pass];
  const int bits = fLayout.BitsPerPixel();
  // Pixels of whole bytes are copied byte by byte. Packed pixels are taken out of the whole row
  // one by one and packed again from bit 0, which needs a cleared destination.
  if (bits >= 8) {
    const size_t bytes = size_t(bits / 8);
    for (int64_t i = 0; i < n; ++i) std::memcpy(Dst + size_t(i) * bytes, &fWhole[size_t(x0 + i * dx) * bytes], bytes);
  } else {
    std::memset(Dst, 0, fLayout.RowBytes(n));
    for (int64_t i = 0; i < n; ++i) Pack(Dst, i, bits, Unpack(fWhole.data(), x0 + i * dx, bits));
  }
  return true;
}

bool TVXPngImageRows::FillWhole(int y, uint8_t* d) {
  const auto* s = static_cast<const uint8_t*>(fImage.ScanLine(y));
  const auto* a = fAlpha ? static_cast<const uint8_t*>(fAlpha->ScanLine(y)) : nullptr;
  if (!s || (fAlpha && !a)) {
    fFailure = "the image rows cannot be read";
    return false;
  }
  const int64_t w = fImage.Width();
  const size_t bytes = fLayout.RowBytes(w);
  switch (fKind) {
    case kBits:
      std::memcpy(d, s, bytes);
      // Only the first w % 8 bits of the last byte are pixels. With w = 10, the mask is 0xFF << 6,
      // which keeps the top 2 bits.
      if (w % 8) d[bytes - 1] = uint8_t(d[bytes - 1] & (0xFF << (8 - w % 8)));  // no stray padding bits
      break;
    case kBitsAlpha8:
      for (int64_t x = 0; x < w; ++x) {
        // Bit x of the 1-bit row, counted from the most significant bit of each byte, becomes
        // black 0 or white 255.
        d[2 * x] = ((s[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
        d[2 * x + 1] = a[x];
      }
      break;
    case kIndexes:
      if (fLayout.Depth == 8) {
        std::memcpy(d, s, bytes);
        break;
      }
      std::memset(d, 0, bytes);
      for (int64_t x = 0; x < w; ++x) Pack(d, x, fLayout.Depth, s[x]);
      break;
    case kIndexPairs:
      std::memset(d, 0, bytes);
      // Each pixel's entry comes from its (index, alpha) key, laid out as in ScanPalette.
      for (int64_t x = 0; x < w; ++x) Pack(d, x, fLayout.Depth, fIndexMap[size_t(s[x]) * 256 + a[x]]);
      break;
    case kPaletteRGBA:
      for (int64_t x = 0; x < w; ++x) {
        // This kind keeps all 256 colours in the palette, so any 8-bit index is in range.
        const TRGB c = fLayout.Palette[s[x]];
        d[4 * x] = c.r;
        d[4 * x + 1] = c.g;
        d[4 * x + 2] = c.b;
        d[4 * x + 3] = a[x];
      }
      break;
    case kGrey8:
      std::memcpy(d, s, bytes);
      break;
    case kGreyAlpha8:
      for (int64_t x = 0; x < w; ++x) {
        d[2 * x] = s[x];
        d[2 * x + 1] = a[x];
      }
      break;
    case kGrey16:
      std::memcpy(d, s, bytes);
      VXSwapBytes16(d, w);
      break;
    case kGreyAlpha16:
      for (int64_t x = 0; x < w; ++x) {
        // Each 16-bit grey sample's two bytes are written in swapped order, as VXSwapBytes16 does
        // for kGrey16. The 8-bit alpha fills both bytes of the 16-bit alpha.
        d[4 * x] = s[2 * x + 1];
        d[4 * x + 1] = s[2 * x];
        d[4 * x + 2] = d[4 * x + 3] = a[x];  // v x 257 is the byte twice
      }
      break;
    case kBGR:
      std::memcpy(d, s, bytes);
      VXSwapRedBlue(d, w);
      break;
    case kBGRA:
      for (int64_t x = 0; x < w; ++x) {
        // 3-byte pixels are stored blue first. PNG wants red first.
        d[4 * x] = s[3 * x + 2];
        d[4 * x + 1] = s[3 * x + 1];
        d[4 * x + 2] = s[3 * x];
        d[4 * x + 3] = a[x];
      }
      break;
    case kBGRX:
    case kBGRXA:
      if (fKind == kBGRX) {
        for (int64_t x = 0; x < w; ++x) {
          // 4-byte source pixels: the fourth byte is dropped, and alpha, when present, comes from
          // the alpha channel.
          d[3 * x] = s[4 * x + 2];
          d[3 * x + 1] = s[4 * x + 1];
          d[3 * x + 2] = s[4 * x];
        }
      } else {
        for (int64_t x = 0; x < w; ++x) {
          d[4 * x] = s[4 * x + 2];
          d[4 * x + 1] = s[4 * x + 1];
          d[4 * x + 2] = s[4 * x];
          d[4 * x + 3] = a[x];
        }
      }
      break;
    case kRGB48:
      std::memcpy(d, s, bytes);
      VXSwapBytes16(d, w * 3);
      break;
    case kRGBA48:
      for (int64_t x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          // The three 16-bit samples are byte-swapped one by one, and the 8-bit alpha is widened
          // by repeating its byte.
          d[8 * x + 2 * c] = s[6 * x + 2 * c + 1];
          d[8 * x + 2 * c + 1] = s[6 * x + 2 * c];
        }
        d[8 * x + 6] = d[8 * x + 7] = a[x];
      }
      break;
  }
  return true;
}

}  // namespace vx
