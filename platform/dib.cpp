/*
 * Keeps a bottom-up, 4-byte-padded pixel block and its palette consistent through Reallocate,
 * which the constructor, SetSize and SetPixelFormat share. PixelColor reads any format as a
 * colour, and both Reallocate's conversions and DrawTo's nearest-entry path build on it. DrawTo
 * copies rows directly when the layouts match, and otherwise converts a temporary copy to the
 * destination's format first.
 */
#include "platform/dib.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {
// Two entries give black and white; 256 entries give grey i at index i, so an 8-bit grey value is
// its own index.
std::vector<TVXDibColor> GreyPalette(int n) {
  std::vector<TVXDibColor> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto v = static_cast<uint8_t>(n == 2 ? i * 255 : i);
    p[static_cast<size_t>(i)] = TVXDibColor{v, v, v, 0};
  }
  return p;
}
int PaletteSize(TVXDibFormat f) { return f == pf1bit ? 2 : f == pf8bit ? 256 : 0; }
// Index of the palette entry closest to c (squared RGB distance; the first of equals).
int NearestEntry(const std::vector<TVXDibColor>& pal, TVXDibColor c) {
  // The starting distance exceeds the largest possible one, 3 × 255² = 195075, so the first entry
  // is always taken unless a nearer one follows; an empty palette gives 0.
  int best = 0;
  int bestDist = 1 << 30;
  for (size_t i = 0; i < pal.size(); ++i) {
    int dr = pal[i].r - c.r, dg = pal[i].g - c.g, db = pal[i].b - c.b;
    int dist = dr * dr + dg * dg + db * db;
    if (dist < bestDist) {
      bestDist = dist;
      best = static_cast<int>(i);
      if (dist == 0) break;
    }
  }
  return best;
}
}  // namespace

// Pixels start at zero, and a 1- or 8-bit bitmap gets the grey palette because its empty palette
// differs in size.
TVXPlatformBitmap::TVXPlatformBitmap(int32_t w, int32_t h, TVXDibFormat f) {
  Reallocate(w, h, f, false);
}

int TVXPlatformBitmap::Bits(TVXDibFormat f) {
  switch (f) {
    case pf1bit: return 1;
    case pf8bit: return 8;
    case pf24bit: return 24;
    default: return 32;  // pf32bit and pfDevice
  }
}

int TVXPlatformBitmap::BitsPerPixel() const { return Bits(fFormat); }

// Rounds each row up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, so 8 words or 32
// bytes; at 1 bit they need one word, 4 bytes.
int64_t TVXPlatformBitmap::RowBytesFor(int32_t w, TVXDibFormat f) {
  return ((static_cast<int64_t>(std::max(w, 0)) * Bits(f) + 31) / 32) * 4;
}

int64_t TVXPlatformBitmap::RowBytes() const { return RowBytesFor(fWidth, fFormat); }

uint8_t* TVXPlatformBitmap::ScanLine(int32_t row) {
  if (row < 0 || row >= fHeight || fBits.empty()) return nullptr;
  return fBits.data() + static_cast<int64_t>(fHeight - 1 - row) * RowBytes();
}

const uint8_t* TVXPlatformBitmap::ScanLine(int32_t row) const {
  return const_cast<TVXPlatformBitmap*>(this)->ScanLine(row);
}

TVXDibColor TVXPlatformBitmap::PixelColor(int32_t x, int32_t y) const {
  if (x < 0 || x >= fWidth) return {};
  const uint8_t* r = ScanLine(y);
  if (!r) return {};
  auto pal = [&](int i) {
    return static_cast<size_t>(i) < fPalette.size() ? fPalette[static_cast<size_t>(i)] : TVXDibColor{};
  };
  switch (fFormat) {
    // The most significant bit comes first: x = 10 reads byte 1 shifted right by 5. Indexes past
    // the palette read as black.
    case pf1bit: return pal((r[x >> 3] >> (7 - (x & 7))) & 1);
    case pf8bit: return pal(r[x]);
    case pf24bit: return TVXDibColor{r[x * 3], r[x * 3 + 1], r[x * 3 + 2], 0};
    default: return TVXDibColor{r[x * 4], r[x * 4 + 1], r[x * 4 + 2], r[x * 4 + 3]};
  }
}

void TVXPlatformBitmap::Reallocate(int32_t w, int32_t h, TVXDibFormat f, bool keepPixels) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  TVXPlatformBitmap old;
  if (keepPixels) {
    old.fWidth = fWidth;
    old.fHeight = fHeight;
    old.fFormat = fFormat;
    // The swap hands the old block to old without copying it; the new block is then zero-filled.
    old.fBits.swap(fBits);
    old.fPalette = fPalette;
  }
  int64_t rb = RowBytesFor(w, f);
  fBits.assign(static_cast<size_t>(rb * h), 0);
  fWidth = w;
  fHeight = h;
  // The palette survives only when the format is unchanged and its size already fits; any change
  // to 1 or 8 bits installs the grey palette that the grey conversion below relies on.
  if (PaletteSize(f) == 0) {
    fPalette.clear();
  } else if (static_cast<int>(fPalette.size()) != PaletteSize(f) || fFormat != f) {
    fPalette = GreyPalette(PaletteSize(f));
  }
  TVXDibFormat prev = fFormat;
  fFormat = f;
  if (!keepPixels || old.fBits.empty()) return;

  int32_t cw = std::min(w, old.fWidth), ch = std::min(h, old.fHeight);
  if (cw <= 0 || ch <= 0) return;
  if (prev == f) {
    // Copy only the bytes of the kept pixels: the rest of a padded row (and, at 1 bit, the low
    // bits of the last byte) belongs to pixels that were cut off and must come back black.
    int64_t bits = static_cast<int64_t>(cw) * Bits(f);
    auto whole = static_cast<size_t>(bits / 8);
    auto rest = static_cast<int>(bits % 8);
    for (int32_t y = 0; y < ch; ++y) {
      uint8_t* d = ScanLine(y);
      const uint8_t* sl = old.ScanLine(y);
      std::memcpy(d, sl, whole);
      // For 10 pixels at 1 bit, whole = 1 and rest = 2; the mask truncates to 0xC0 and keeps the
      // two leftmost bits.
      if (rest) d[whole] = static_cast<uint8_t>(sl[whole] & (0xFF00 >> rest));
    }
    return;
  }
  for (int32_t y = 0; y < ch; ++y) {
    uint8_t* d = ScanLine(y);
    for (int32_t x = 0; x < cw; ++x) {
      TVXDibColor c = old.PixelColor(x, y);
      // Integer luminance with 21/71/8 percent weights: red (255, 0, 0) gives 53. Rows start
      // zeroed, so 1-bit output only sets bits where grey is 128 or more.
      int grey = (c.r * 21 + c.g * 71 + c.b * 8) / 100;
      switch (f) {
        case pf1bit:
          if (grey >= 128) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
          break;
        case pf8bit: d[x] = static_cast<uint8_t>(grey); break;
        case pf24bit: d[x * 3] = c.b; d[x * 3 + 1] = c.g; d[x * 3 + 2] = c.r; break;
        default: d[x * 4] = c.b; d[x * 4 + 1] = c.g; d[x * 4 + 2] = c.r; d[x * 4 + 3] = c.reserved; break;
      }
    }
  }
}

void TVXPlatformBitmap::SetSize(int32_t w, int32_t h) {
  if (w == fWidth && h == fHeight) return;
  Reallocate(w, h, fFormat, true);
}

void TVXPlatformBitmap::SetPixelFormat(TVXDibFormat f) {
  if (f == fFormat) return;
  Reallocate(fWidth, fHeight, f, true);
}

void TVXPlatformBitmap::SetPalette(const std::vector<TVXDibColor>& p) {
  // Copies at most the format's palette size; a shorter list leaves the later entries as they are,
  // and formats without a palette ignore the call.
  size_t n = static_cast<size_t>(PaletteSize(fFormat));
  for (size_t i = 0; i < n && i < p.size(); ++i) fPalette[i] = p[i];
}

void TVXPlatformBitmap::SetPaletteEntry(int i, TVXDibColor c) {
  if (i >= 0 && static_cast<size_t>(i) < fPalette.size()) fPalette[static_cast<size_t>(i)] = c;
}

void TVXPlatformBitmap::DrawTo(TVXPlatformBitmap& Dest) const {
  int32_t cw = std::min(fWidth, Dest.Width()), ch = std::min(fHeight, Dest.Height());
  if (cw <= 0 || ch <= 0) return;
  // The same format, palette and full width mean identical row layouts, so each row copies as
  // plain bytes.
  if (Dest.fFormat == fFormat && Dest.fPalette == fPalette && cw == fWidth && cw == Dest.Width()) {
    int64_t n = std::min(RowBytes(), Dest.RowBytes());
    for (int32_t y = 0; y < ch; ++y) std::memcpy(Dest.ScanLine(y), ScanLine(y), static_cast<size_t>(n));
    return;
  }
  // Different layout or a partial width: convert a copy to the destination's format first.
  TVXPlatformBitmap tmp;
  tmp.Assign(*this);
  // pfDevice rows also hold 4 bytes per pixel, so a 32-bit copy matches them.
  tmp.SetPixelFormat(Dest.fFormat == pfDevice ? pf32bit : Dest.fFormat);
  if ((Dest.fFormat == pf8bit || Dest.fFormat == pf1bit) && tmp.fPalette != Dest.fPalette) {
    if (cw == Dest.Width() && ch == Dest.Height()) {
      Dest.fPalette = tmp.fPalette;  // nothing of the destination remains: take the palette
    } else {
      // The rest of the destination keeps its colours, so its palette stays; each drawn pixel
      // takes the nearest entry.
      TVXDibColor last{};
      // The cache starts at black with its entry. Colours are read from this bitmap, not from the
      // converted copy, and reserved is cleared because equality compares all four bytes.
      int lastIndex = NearestEntry(Dest.fPalette, last);
      for (int32_t y = 0; y < ch; ++y) {
        uint8_t* d = Dest.ScanLine(y);
        for (int32_t x = 0; x < cw; ++x) {
          TVXDibColor c = PixelColor(x, y);
          c.reserved = 0;
          if (!(c == last)) {
            last = c;
            lastIndex = NearestEntry(Dest.fPalette, c);
          }
          if (Dest.fFormat == pf8bit) {
            d[x] = static_cast<uint8_t>(lastIndex);
          } else {
            auto m = static_cast<uint8_t>(0x80 >> (x & 7));
            // A nonzero index sets the pixel's bit and index 0 clears it, leaving the neighbouring
            // pixels untouched.
            d[x >> 3] = static_cast<uint8_t>(lastIndex ? (d[x >> 3] | m) : (d[x >> 3] & ~m));
          }
        }
      }
      return;
    }
  }
  int bpp = Bits(tmp.fFormat);
  for (int32_t y = 0; y < ch; ++y) {
    const uint8_t* s = tmp.ScanLine(y);
    uint8_t* d = Dest.ScanLine(y);
    // Byte-sized formats copy cw pixels at once; 1 bit goes bit by bit so that destination pixels
    // past cw in the last byte keep their values.
    if (bpp >= 8) {
      std::memcpy(d, s, static_cast<size_t>(cw) * static_cast<size_t>(bpp / 8));
      continue;
    }
    for (int32_t x = 0; x < cw; ++x) {
      auto m = static_cast<uint8_t>(0x80 >> (x & 7));
      d[x >> 3] = static_cast<uint8_t>((s[x >> 3] & m) ? (d[x >> 3] | m) : (d[x >> 3] & ~m));
    }
  }
}

void TVXPlatformBitmap::Assign(const TVXPlatformBitmap& Source) {
  if (&Source == this) return;
  fWidth = Source.fWidth;
  fHeight = Source.fHeight;
  fFormat = Source.fFormat;
  fBits = Source.fBits;
  fPalette = Source.fPalette;
}

}  // namespace vx
