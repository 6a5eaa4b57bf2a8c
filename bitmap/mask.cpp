/*
 * Keeps a one-channel raster of 1 or 8 bits per pixel whose rows lie bottom-up in a byte vector,
 * each padded to a multiple of 4 bytes and allocated zero-filled on first write access, next to an
 * inclusive bounding box of set pixels and a Full flag. Drawing methods clip to the mask, write
 * through Span and widen the box with GrowBox. Whole-mask operations rescan the bits with SyncRect
 * and SyncFull. CopyThrough walks the box and copies or blends Source pixels into Dest by each
 * mask value. The free functions move pixels between the mask and vx1g, vx8g or vx24RGB bitmaps.
 */
#include "bitmap/mask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "bitmap/bitmap.h"
#include "bitmap/color_convert.h"
#include "bitmap/palette_map.h"
#include "platform/dib.h"

namespace vx {

// ---- storage ----------------------------------------------------------------------------------

void TVXMask::AllocateBits(int32_t width, int32_t height, int32_t bitsperpixel) {
  // Old bits are dropped here and the new ones are not allocated until EnsureBits runs, so the
  // buffer reads as empty until the first write access.
  FreeBits();
  fWidth = std::max(width, 0);
  fHeight = std::max(height, 0);
  fBitsperpixel = bitsperpixel == 1 ? 1 : 8;
  // Rows are padded to whole 32-bit words: width 10 gives (10 + 31) / 32 * 4 = 4 bytes at 1 bit
  // and (80 + 31) / 32 * 4 = 12 bytes at 8 bits.
  fRowlen = ((static_cast<int64_t>(fWidth) * fBitsperpixel + 31) / 32) * 4;
  ClearBox();
  fFull = false;
}

void TVXMask::FreeBits() {
  fBits.clear();
  fBits.shrink_to_fit();
  fWidth = fHeight = fBitsperpixel = 0;
  fRowlen = 0;
}

void TVXMask::EnsureBits() {
  // Allocates once, zero-filled; a zero width or height leaves the vector empty, and callers then
  // get null rows.
  if (fBits.empty() && fRowlen > 0 && fHeight > 0) fBits.assign(static_cast<size_t>(fRowlen * fHeight), 0);
}

uint8_t* TVXMask::GetBits() {
  EnsureBits();
  return fBits.empty() ? nullptr : fBits.data();
}

uint8_t* TVXMask::GetScanLine(int32_t y) {
  if (y < 0 || y >= fHeight) return nullptr;
  EnsureBits();
  // Row 0 is the top but is stored last: with height 4, y = 0 starts at offset 3 * fRowlen.
  return fBits.empty() ? nullptr : fBits.data() + static_cast<int64_t>(fHeight - 1 - y) * fRowlen;
}

const uint8_t* TVXMask::Row(int32_t y) const {
  // Unlike GetScanLine this never allocates, so it returns null for every row until the bits
  // exist.
  if (y < 0 || y >= fHeight || fBits.empty()) return nullptr;
  return fBits.data() + static_cast<int64_t>(fHeight - 1 - y) * fRowlen;
}

void TVXMask::ClearBox() {
  // INT32_MAX in fX1 is the empty marker that IsEmpty tests; fX2 = fY2 = 0 lets the first GrowBox
  // take its maxima directly.
  fX1 = fY1 = INT32_MAX;
  fX2 = fY2 = 0;
}

void TVXMask::GrowBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (fWidth <= 0 || fHeight <= 0) return;
  // Clamping keeps the box inside the mask even for shapes reaching past its edges; a zero-size
  // mask never gets a box.
  x1 = std::clamp(x1, 0, fWidth - 1);
  x2 = std::clamp(x2, 0, fWidth - 1);
  y1 = std::clamp(y1, 0, fHeight - 1);
  y2 = std::clamp(y2, 0, fHeight - 1);
  fX1 = std::min(fX1, x1);
  fY1 = std::min(fY1, y1);
  fX2 = std::max(fX2, x2);
  fY2 = std::max(fY2, y2);
}

// ---- pixels -----------------------------------------------------------------------------------

int TVXMask::GetPixel(int32_t x, int32_t y) const {
  if (x < 0 || x >= fWidth) return 0;
  const uint8_t* r = Row(y);
  if (!r) return 0;
  // The result is the masked bit, not 0 or 1: a set pixel at x = 9 returns 0x40, so callers test
  // for non-zero.
  if (fBitsperpixel == 1) return r[x >> 3] & (0x80 >> (x & 7));
  return r[x];
}

void TVXMask::SetPixel(int32_t x, int32_t y, int Alpha) {
  if (x < 0 || x >= fWidth || y < 0 || y >= fHeight) return;
  if (Alpha != 0) GrowBox(x, y, x, y);
  // Span sets a 1-bit pixel only for Alpha 1, so any other non-zero Alpha becomes 1 here; Alpha 0
  // clears the pixel and leaves the box as it is.
  Span(GetScanLine(y), x, x, Alpha != 0 && fBitsperpixel == 1 ? 1 : Alpha);
}

void TVXMask::Span(uint8_t* row, int32_t x1, int32_t x2, int Alpha) {
  if (!row || x1 > x2) return;
  // In a 1-bit row only Alpha 1 sets the bits; every other value clears them.
  if (fBitsperpixel == 1) {
    for (int32_t x = x1; x <= x2; ++x) {
      auto m = static_cast<uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<uint8_t>(Alpha == 1 ? (row[x >> 3] | m) : (row[x >> 3] & ~m));
    }
    return;
  }
  // The low byte of Alpha is written; any value other than 255 means the mask can no longer be
  // wholly opaque.
  std::memset(row + x1, static_cast<uint8_t>(Alpha), static_cast<size_t>(x2 - x1 + 1));
  if (Alpha != 255) fFull = false;
}

void TVXMask::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int Alpha) {
  // Only the part inside the mask is written: a rectangle wholly outside leaves it alone.
  int32_t cx1 = std::max(x1, 0), cx2 = std::min(x2, fWidth - 1);
  int32_t cy1 = std::max(y1, 0), cy2 = std::min(y2, fHeight - 1);
  if (cx1 > cx2 || cy1 > cy2) return;
  // Alpha is passed on unchanged, so on a 1-bit mask only Alpha 1 sets pixels; the box grows over
  // the clipped rectangle even when the pixels are cleared.
  for (int32_t y = cy1; y <= cy2; ++y) Span(GetScanLine(y), cx1, cx2, Alpha);
  GrowBox(cx1, cy1, cx2, cy2);
}

void TVXMask::SetEllipse(int32_t CenterX, int32_t CenterY, int32_t Width, int32_t Height, int Alpha) {
  // Half axes come from integer division: Width 7 gives a = 3, so the ellipse spans 2a + 1 = 7
  // columns.
  const int64_t a = Width / 2, b = Height / 2;
  if (a < 0 || b < 0) return;
  auto span = [&](int64_t y, int64_t xa, int64_t xb) {
    if (y < 0 || y >= fHeight) return;
    int64_t l = std::max<int64_t>(xa, 0), r = std::min<int64_t>(xb, fWidth - 1);
    if (l <= r) Span(GetScanLine(static_cast<int32_t>(y)), static_cast<int32_t>(l), static_cast<int32_t>(r), Alpha);
  };
  // Returns before touching the box when the ellipse's bounding rectangle misses the mask.
  bool any = CenterX + a >= 0 && CenterX - a < fWidth && CenterY + b >= 0 && CenterY - b < fHeight;
  if (!any) return;
  GrowBox(static_cast<int32_t>(std::max<int64_t>(CenterX - a, 0)), static_cast<int32_t>(std::max<int64_t>(CenterY - b, 0)),
          static_cast<int32_t>(std::min<int64_t>(CenterX + a, fWidth - 1)),
          static_cast<int32_t>(std::min<int64_t>(CenterY + b, fHeight - 1)));
  // The half-width of row CenterY +/- k is what a midpoint walk gives: near the centre row the
  // nearest x to the curve at height k (b^2 (2x - 1)^2 + 4 a^2 k^2 <= 4 a^2 b^2), near the top
  // every x whose curve height rounds to k or more (4 b^2 x^2 + a^2 (2k - 1)^2 <= 4 a^2 b^2);
  // the larger of the two. 128-bit products let half axes of any 32-bit size work, and only
  // rows inside the mask are visited.
  using Wide = __int128;
  const Wide a2 = Wide{a} * a, b2 = Wide{b} * b, lim = 4 * a2 * b2;
  // Binary search with the upper midpoint, so lo = hi - 1 still advances and the loop ends; -1
  // when not even x = 0 fits.
  auto largest = [a](auto fits) {  // the largest x in 0..a that fits (fits is monotonic)
    int64_t lo = 0, hi = a;
    if (!fits(0)) return int64_t{-1};
    while (lo < hi) {
      int64_t mid = lo + (hi - lo + 1) / 2;
      if (fits(mid)) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  };
  // Example with a = b = 2: k = 0 gives 2 (rounded is a); k = 1 gives nearest 2, as 4 (2x - 1)^2 +
  // 16 <= 64 holds up to x = 2; k = 2 gives nearest -1 and rounded 1, as 16 x^2 + 36 <= 64 holds
  // up to x = 1. The rows are 3, 5, 5, 5 and 3 pixels wide.
  auto halfWidth = [&](int64_t k) {
    const Wide k2 = Wide{2 * k - 1} * (2 * k - 1);
    int64_t nearest = largest([&](int64_t x) { return b2 * Wide{2 * x - 1} * (2 * x - 1) + 4 * a2 * k * k <= lim; });
    int64_t rounded = k == 0 ? a : largest([&](int64_t x) { return 4 * b2 * x * x + a2 * k2 <= lim; });
    // The floor of 0 keeps at least the centre column of each row when neither search finds an x.
    return std::max<int64_t>({nearest, rounded, 0});
  };
  // Rows at or below the centre; k starts where row CenterY + k enters the mask and stops at b or
  // the last row. With CenterY = 2, b = 5 and height 10 this visits rows 2 to 7.
  for (int64_t k = std::max<int64_t>(0, -static_cast<int64_t>(CenterY));
       k <= std::min<int64_t>(b, static_cast<int64_t>(fHeight) - 1 - CenterY); ++k) {
    const int64_t x = halfWidth(k);
    span(CenterY + k, CenterX - x, CenterX + x);
  }
  // Rows above the centre, from k = 1 so the centre row is not drawn twice; with CenterY = 2 only
  // rows 1 and 0 remain.
  for (int64_t k = std::max<int64_t>(1, static_cast<int64_t>(CenterY) - fHeight + 1);
       k <= std::min<int64_t>(b, CenterY); ++k) {
    const int64_t x = halfWidth(k);
    span(CenterY - k, CenterX - x, CenterX + x);
  }
}

void TVXMask::DrawPolygon(int Alpha, const TPoint* SelPoly, int SelPolyCount) {
  if (!SelPoly || SelPolyCount < 3 || fWidth <= 0 || fHeight <= 0) return;
  int32_t minY = SelPoly[0].Y, maxY = SelPoly[0].Y;
  for (int i = 1; i < SelPolyCount; ++i) {
    minY = std::min(minY, SelPoly[i].Y);
    maxY = std::max(maxY, SelPoly[i].Y);
  }
  minY = std::max(minY, 0);
  maxY = std::min(maxY, fHeight - 1);
  std::vector<double> xs;
  for (int32_t y = minY; y <= maxY; ++y) {
    // Sampling at the pixel centre means a vertex on an integer y never lies exactly on the scan
    // line.
    const double cy = y + 0.5;
    xs.clear();
    for (int i = 0; i < SelPolyCount; ++i) {
      const TPoint& p0 = SelPoly[i];
      const TPoint& p1 = SelPoly[(i + 1) % SelPolyCount];
      if ((p0.Y <= cy) == (p1.Y <= cy)) continue;  // the edge does not cross this row's centre
      // Horizontal edges never get here (both ends lie on the same side), so the divisor is
      // non-zero.
      xs.push_back(p0.X + (cy - p0.Y) * (p1.X - p0.X) / static_cast<double>(p1.Y - p0.Y));
    }
    // Sorted crossings are paired first with second, third with fourth, which is the even-odd
    // rule; an odd leftover is ignored.
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Pixels whose centre lies between the two crossings.
      auto x1 = static_cast<int64_t>(std::ceil(xs[i] - 0.5));
      // Crossings 2.3 and 5.7 give x1 = ceil(1.8) = 2 and x2 = ceil(5.2) - 1 = 5: the pixels whose
      // centres 2.5 .. 5.5 lie in [2.3, 5.7).
      auto x2 = static_cast<int64_t>(std::ceil(xs[i + 1] - 0.5)) - 1;
      x1 = std::max<int64_t>(x1, 0);
      x2 = std::min<int64_t>(x2, fWidth - 1);
      if (x1 > x2) continue;
      Span(GetScanLine(y), static_cast<int32_t>(x1), static_cast<int32_t>(x2), fBitsperpixel == 1 && Alpha != 0 ? 1 : Alpha);
      if (Alpha != 0) GrowBox(static_cast<int32_t>(x1), y, static_cast<int32_t>(x2), y);
    }
  }
}

// ---- whole-mask operations --------------------------------------------------------------------

void TVXMask::Fill(int Alpha) {
  // Allocates first so the fill reaches every byte, padding included; the box is not changed.
  EnsureBits();
  std::fill(fBits.begin(), fBits.end(), static_cast<uint8_t>(Alpha));
  // A 1-bit mask gets the byte value in every group of 8 pixels, so Alpha 255 sets all bits and 0
  // clears them.
  if (fBitsperpixel == 8) fFull = Alpha == 255;
  else fFull = Alpha != 0;
}

void TVXMask::Empty() {
  if (!fBits.empty()) std::fill(fBits.begin(), fBits.end(), 0);
  ClearBox();
  fFull = false;
}

void TVXMask::SyncRect() {
  ClearBox();
  for (int32_t y = 0; y < fHeight; ++y) {
    const uint8_t* r = Row(y);
    // Unallocated bits have no rows; the box then stays empty.
    if (!r) return;
    for (int32_t x = 0; x < fWidth; ++x) {
      bool set = fBitsperpixel == 1 ? (r[x >> 3] & (0x80 >> (x & 7))) != 0 : r[x] != 0;
      if (!set) continue;
      fX1 = std::min(fX1, x);
      fX2 = std::max(fX2, x);
      fY1 = std::min(fY1, y);
      fY2 = std::max(fY2, y);
    }
  }
}

void TVXMask::SyncFull() {
  // Starts true only for an allocated, non-empty mask and stops at the first pixel not set (1 bit)
  // or not 255 (8 bits); padding is not examined.
  fFull = fWidth > 0 && fHeight > 0 && !fBits.empty();
  for (int32_t y = 0; y < fHeight && fFull; ++y) {
    const uint8_t* r = Row(y);
    for (int32_t x = 0; x < fWidth && fFull; ++x)
      fFull = fBitsperpixel == 1 ? (r[x >> 3] & (0x80 >> (x & 7))) != 0 : r[x] == 255;
  }
}

void TVXMask::Negative(int MaxVal) {
  if (IsEmpty()) return;
  for (int32_t y = 0; y < fHeight; ++y) {
    uint8_t* r = GetScanLine(y);
    for (int32_t x = 0; x < fWidth; ++x) {
      if (fBitsperpixel == 1) {
        r[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
      } else {
        // Any non-zero value becomes 0 and 0 becomes MaxVal; intermediate alphas are not scaled.
        r[x] = r[x] == 0 ? static_cast<uint8_t>(MaxVal) : 0;
      }
    }
  }
  // Set pixels can now lie anywhere, so the box is rebuilt by a full scan.
  SyncRect();
  fFull = false;
}

void TVXMask::Intersect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!IsEmpty()) {
    // Only the box is walked: pixels outside it are already zero when the box matches the bits.
    for (int32_t y = fY1; y <= fY2; ++y) {
      uint8_t* r = GetScanLine(y);
      for (int32_t x = fX1; x <= fX2; ++x) {
        // Pixels inside the given inclusive rectangle are kept; all others in the box are cleared.
        if (x >= x1 && x <= x2 && y >= y1 && y <= y2) continue;
        if (fBitsperpixel == 1) r[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
        else r[x] = 0;
      }
    }
  }
  SyncRect();
  SyncFull();
}

void TVXMask::Resize(int32_t NewWidth, int32_t NewHeight) {
  TVXMask old;
  // The old content is snapshotted because AllocateBits drops the buffer.
  old.Assign(*this);
  const int32_t bpp = fBitsperpixel ? fBitsperpixel : 8;
  const bool wasEmpty = IsEmpty();
  const int32_t bx1 = fX1, by1 = fY1, bx2 = fX2, by2 = fY2;
  const bool full = fFull;
  AllocateBits(NewWidth, NewHeight, bpp);
  if (!old.fBits.empty()) {
    // Rows stay aligned to the top-left corner: each keeps its first n bytes, the shorter of the
    // two row lengths.
    const int64_t n = std::min(fRowlen, old.fRowlen);
    const int32_t w = std::min(fWidth, old.fWidth);
    for (int32_t y = 0; y < std::min(fHeight, old.fHeight); ++y) {
      uint8_t* d = GetScanLine(y);
      std::memcpy(d, old.Row(y), static_cast<size_t>(n));
      // Clear what lies right of the kept columns within the copied bytes.
      if (bpp == 8) {
        // When narrowing, the copied bytes past the new width still hold old pixels and would
        // otherwise remain as padding.
        std::fill(d + w, d + fRowlen, 0);
      } else {
        // The same for 1-bit rows, bit by bit up to the end of the copied bytes.
        for (int32_t x = w; x < static_cast<int32_t>(n * 8) && x < static_cast<int32_t>(fRowlen * 8); ++x)
          d[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
      }
    }
  }
  // The box is clamped into the new size rather than rescanned, so it can be larger than the kept
  // content.
  if (!wasEmpty && fWidth > 0 && fHeight > 0) {
    fX1 = std::min(bx1, fWidth - 1);
    fY1 = std::min(by1, fHeight - 1);
    fX2 = std::min(bx2, fWidth - 1);
    fY2 = std::min(by2, fHeight - 1);
  }
  // Full survives only when neither side grew, as added pixels start cleared.
  fFull = full && NewWidth <= old.fWidth && NewHeight <= old.fHeight;
}

std::unique_ptr<TVXMask> TVXMask::CreateResampledMask(int32_t NewWidth, int32_t NewHeight) const {
  auto m = std::make_unique<TVXMask>();
  m->AllocateBits(NewWidth, NewHeight, fBitsperpixel ? fBitsperpixel : 8);
  if (!fBits.empty() && m->fWidth > 0 && m->fHeight > 0) {
    for (int32_t y = 0; y < m->fHeight; ++y) {
      // Nearest neighbour by integer scaling: a source height of 4 into 8 rows maps y = 5 to 5 * 4
      // / 8 = 2.
      auto sy = static_cast<int32_t>(static_cast<int64_t>(y) * fHeight / m->fHeight);
      for (int32_t x = 0; x < m->fWidth; ++x) {
        auto sx = static_cast<int32_t>(static_cast<int64_t>(x) * fWidth / m->fWidth);
        int v = GetPixel(sx, sy);
        // For 1-bit sources GetPixel returns the masked bit, so a set bit becomes 1 here.
        if (v) m->Span(m->GetScanLine(y), x, x, m->fBitsperpixel == 1 ? 1 : v);
      }
    }
  }
  if (!IsEmpty() && fWidth > 0 && fHeight > 0) {
    // The box is scaled, not rescanned: fX2 = 9 in width 10 scaled to width 5 becomes 9 * 5 / 10 =
    // 4.
    auto sx = [&](int32_t v) { return static_cast<int32_t>(static_cast<int64_t>(v) * NewWidth / fWidth); };
    auto sy = [&](int32_t v) { return static_cast<int32_t>(static_cast<int64_t>(v) * NewHeight / fHeight); };
    m->fX1 = sx(fX1);
    m->fX2 = sx(fX2);
    m->fY1 = sy(fY1);
    m->fY2 = sy(fY2);
  }
  m->fFull = fFull;
  return m;
}

void TVXMask::Assign(const TVXMask& Source) {
  if (&Source == this) return;
  fWidth = Source.fWidth;
  fHeight = Source.fHeight;
  fBitsperpixel = Source.fBitsperpixel;
  fRowlen = Source.fRowlen;
  fBits = Source.fBits;
  fX1 = Source.fX1;
  fY1 = Source.fY1;
  fX2 = Source.fX2;
  fY2 = Source.fY2;
  fFull = Source.fFull;
}

void TVXMask::Assign(TVXBitmap& Source, bool AdaptSource) {
  TVXBitmap copy;
  TVXBitmap* from = &Source;
  TVXPixelFormat pf = Source.PixelFormat();
  if (AdaptSource) {
    // Nearest-neighbour to the mask's size, then to the mask's depth.
    const int32_t w = fWidth > 0 ? fWidth : Source.Width(), h = fHeight > 0 ? fHeight : Source.Height();
    copy.Allocate(w, h, vx24RGB);
    for (int32_t y = 0; y < copy.Height(); ++y)
      for (int32_t x = 0; x < copy.Width(); ++x)
        copy.SetPixels_vx24RGB(x, y, Source.Pixels(static_cast<int>(static_cast<int64_t>(x) * Source.Width() / w),
                                                   static_cast<int>(static_cast<int64_t>(y) * Source.Height() / h)));
    copy.SetPixelFormat(fBitsperpixel == 1 ? vx1g : vx8g);
    from = &copy;
  } else if (pf != vx1g && pf != vx8g && pf != vx24RGB) {
    // Formats VXCopyToTVXMask cannot read are turned into 8-bit grey first.
    copy.Assign(&Source);
    copy.SetPixelFormat(vx8g);
    from = &copy;
  }
  // This reallocates the mask to the bitmap's size and leaves the box cleared.
  VXCopyToTVXMask(*from, *this);
  if (fWidth > 0 && fHeight > 0) {
    // The box is set to the whole mask without scanning, whatever the pixels hold.
    fX1 = fY1 = 0;
    fX2 = fWidth - 1;
    fY2 = fHeight - 1;
  }
}

void TVXMask::CombineWithAlpha(TVXBitmap& SourceAlpha, int32_t ox, int32_t oy, bool SynchronizeBoundingRect) {
  TVXPixelFormat pf = SourceAlpha.PixelFormat();
  // Other formats leave the mask unchanged.
  if (pf != vx8g && pf != vx8p) return;
  const int32_t sw = SourceAlpha.Width(), sh = SourceAlpha.Height();
  for (int32_t sy = 0; sy < sh; ++sy) {
    const int32_t y = oy + sy;
    if (y < 0 || y >= fHeight) continue;
    const auto* s = static_cast<const uint8_t*>(SourceAlpha.ScanLine(sy));
    uint8_t* d = GetScanLine(y);
    if (!s || !d) continue;
    for (int32_t sx = 0; sx < sw; ++sx) {
      const int32_t x = ox + sx;
      if (x < 0 || x >= fWidth) continue;
      if (fBitsperpixel == 1) {
        // A 1-bit mask keeps a pixel only where the source is non-zero; an 8-bit mask takes the
        // smaller value, so the mask can only shrink.
        if (s[sx] == 0) d[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
      } else {
        d[x] = std::min(d[x], s[sx]);
      }
    }
  }
  // Without SynchronizeBoundingRect the box keeps its old extent and may be larger than the
  // content.
  if (SynchronizeBoundingRect) SyncRect();
  SyncFull();
}

// ---- copying through the mask -----------------------------------------------------------------

namespace {

// d + floor(a (s - d) / 256) for one sample: an arithmetic shift floors negative products too.
template <typename T>
void BlendSamples(uint8_t* dp, const uint8_t* sp, int count, int a) {
  for (int i = 0; i < count; ++i) {
    T s, d;
    std::memcpy(&s, sp + i * sizeof(T), sizeof(T));
    std::memcpy(&d, dp + i * sizeof(T), sizeof(T));
    if constexpr (std::is_floating_point_v<T>) {
      d = static_cast<T>(d + (s - d) * a / 256.0);
    } else {
      // Example: a = 128, s = 0, d = 100 gives 100 + (-12800 >> 8) = 50; a = 255, s = 200, d = 0
      // gives 199, one short of the source.
      d = static_cast<T>(d + ((static_cast<int64_t>(a) * (s - d)) >> 8));
    }
    std::memcpy(dp + i * sizeof(T), &d, sizeof(T));
  }
}

// Blends one pixel of format pf (Source and Dest alike, or vx24RGB into vx32RGB) by the mask
// value a (1 .. 255), sample by sample in the format's own sample type.
void BlendPixel(TVXPixelFormat pf, uint8_t* dp, const uint8_t* sp, int a) {
  switch (pf) {
    case vx16g: BlendSamples<uint16_t>(dp, sp, 1, a); break;
    case vx48RGB: BlendSamples<uint16_t>(dp, sp, 3, a); break;
    case vx32f: BlendSamples<float>(dp, sp, 1, a); break;
    case vxCIELab:
      // L is stored as an unsigned byte and a, b as signed bytes, so each part is blended in its
      // own type.
      BlendSamples<uint8_t>(dp, sp, 1, a);
      BlendSamples<int8_t>(dp + 1, sp + 1, 2, a);
      break;
    default: BlendSamples<uint8_t>(dp, sp, BitsOf(pf) / 8, a); break;  // 8-bit samples
  }
}

// Whether every pixel of Dest is set in a 1-bit mask (so a copy through it replaces Dest whole).
bool CoversWholeImage(TVXMask& m, TVXBitmap& Dest, bool dstonlymask) {
  // Only a 1-bit mask whose box is exactly the destination's size qualifies, and never when Dest
  // holds just the box.
  if (m.Bitsperpixel() != 1 || m.X1() != 0 || m.Y1() != 0 || m.X2() != Dest.Width() - 1 ||
      m.Y2() != Dest.Height() - 1 || dstonlymask)
    return false;
  for (int32_t y = 0; y <= m.Y2(); ++y) {
    const uint8_t* r = m.GetScanLine(y);
    if (!r) return false;
    for (int32_t x = 0; x <= m.X2(); ++x)
      if (!(r[x >> 3] & (0x80 >> (x & 7)))) return false;
  }
  return true;
}

}  // namespace

void TVXMask::CopyThrough(TVXBitmap& Dest, TVXBitmap& Source, bool dstonlymask, bool srconlymask) {
  // An empty box or unallocated bits copy nothing.
  if (IsEmpty() || fBits.empty()) return;
  int32_t x1 = fX1, y1 = fY1, x2 = fX2, y2 = fY2;
  if (srconlymask) {
    // With srconlymask Source is only as large as its part of the box, so the walk is cut to
    // Source's size.
    x2 = std::min(x2, x1 + Source.Width() - 1);
    y2 = std::min(y2, y1 + Source.Height() - 1);
  }
  const TVXPixelFormat sf = Source.PixelFormat(), df = Dest.PixelFormat();
  const bool bit = fBitsperpixel == 1;
  // Pairs copied: equal formats (bytes per pixel, or bits for vx1g), and vx24RGB into vx32RGB
  // through an 8-bit mask (the fourth byte kept).
  if (sf == vxnull || !(sf == df || (!bit && sf == vx24RGB && df == vx32RGB))) return;
  // vx1g gives 0, which selects the bit-copy path; the vx24RGB to vx32RGB pair moves 3 bytes per
  // pixel.
  const int bytes = sf == df ? BitsOf(sf) / 8 : 3;  // 0 for vx1g
  // Palette images: pixels copied by colour. A copy that replaces every pixel takes the source's
  // palette; any other maps each colour into the destination's palette, which keeps its entries
  // for the pixels left alone.
  const bool palette = sf == vx8p;
  std::unique_ptr<TVXPaletteMapper> mapper;
  // Maps source palette index to destination index, -1 until first looked up; used only for
  // full-strength pixels.
  int indexMap[256];
  if (palette) {
    if (CoversWholeImage(*this, Dest, dstonlymask)) {
      // The destination palette is replaced, so source indices are copied unchanged below.
      Source.CopyPaletteTo(&Dest);
      Dest.SetPaletteUsed(Source.PaletteUsed());
    } else {
      mapper = std::make_unique<TVXPaletteMapper>(Dest);
    }
    std::fill(std::begin(indexMap), std::end(indexMap), -1);
  }
  const int sstep = BitsOf(sf) / 8, dstep = BitsOf(df) / 8;
  // With an onlymask flag that bitmap's origin is the box corner: corner (10, 20) puts mask pixel
  // (12, 25) at bitmap pixel (2, 5).
  const int32_t sOx = srconlymask ? fX1 : 0, sOy = srconlymask ? fY1 : 0;
  const int32_t dOx = dstonlymask ? fX1 : 0, dOy = dstonlymask ? fY1 : 0;
  for (int32_t y = y1; y <= y2; ++y) {
    const int32_t sy = y - sOy, dy = y - dOy;
    if (sy < 0 || sy >= Source.Height() || dy < 0 || dy >= Dest.Height()) continue;
    const uint8_t* m = Row(y);
    const auto* s = static_cast<const uint8_t*>(Source.GetRow(sy));
    auto* d = static_cast<uint8_t*>(Dest.GetRow(dy));
    if (m && s && d) {
      for (int32_t x = x1; x <= x2; ++x) {
        const int32_t sx = x - sOx, dx = x - dOx;
        if (sx < 0 || sx >= Source.Width() || dx < 0 || dx >= Dest.Width()) continue;
        // Mask value 1 .. 255; 255 for a set bit.
        const int a = bit ? ((m[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0) : m[x];
        if (a == 0) continue;
        if (bytes == 0) {  // 1-bit image: a set bit, or an 8-bit mask value of at least 128
          // For 1-bit images an 8-bit mask value below 128 leaves the pixel unchanged.
          if (a < 128) continue;
          auto dm = static_cast<uint8_t>(0x80 >> (dx & 7));
          bool v = (s[sx >> 3] & (0x80 >> (sx & 7))) != 0;
          d[dx >> 3] = static_cast<uint8_t>(v ? (d[dx >> 3] | dm) : (d[dx >> 3] & ~dm));
          continue;
        }
        const uint8_t* sp = s + static_cast<int64_t>(sx) * sstep;
        uint8_t* dp = d + static_cast<int64_t>(dx) * dstep;
        if (palette) {
          if (!mapper) {  // the destination took the source's palette (a set bit: a is 255)
            *dp = *sp;
            continue;
          }
          if (a == 255) {
            int& i = indexMap[*sp];
            // Looked up once per source index; later pixels reuse the cached result.
            if (i < 0) i = mapper->IndexOf(Source.GetPalette(*sp));
            *dp = static_cast<uint8_t>(i);
          } else {
            // Partial strength mixes the two palette colours as three 8-bit samples and stores the
            // index the mapper returns for the mix.
            TRGB c = Dest.GetPalette(*dp);
            const TRGB sc = Source.GetPalette(*sp);
            BlendPixel(vx24RGB, reinterpret_cast<uint8_t*>(&c), reinterpret_cast<const uint8_t*>(&sc), a);
            *dp = mapper->IndexOf(c);
          }
        } else if (a == 255 && bit) {
          std::memcpy(dp, sp, static_cast<size_t>(bytes));
        } else {
          BlendPixel(sf, dp, sp, a);
        }
      }
    }
    // Both rows are released for every row that reached GetRow, even when a pointer came back
    // null.
    Source.FreeRow(sy);
    Dest.FreeRow(dy);
  }
  Dest.Changed();
}

void TVXMask::CopyVXBitmap(TVXBitmap& Dest, TVXBitmap& Source, bool dstonlymask, bool srconlymask,
                           bool UseAlphaChannel) {
  // Copying a bitmap onto itself is skipped.
  if (&Dest == &Source) return;
  CopyThrough(Dest, Source, dstonlymask, srconlymask);
  // The alpha pass runs when either side has an alpha channel.
  if (UseAlphaChannel && (Dest.HasAlphaChannel() || Source.HasAlphaChannel()))
    CopyVXBitmapAlpha(Dest, Source, dstonlymask, srconlymask);
}

void TVXMask::CopyVXBitmapAlpha(TVXBitmap& Dest, TVXBitmap& Source, bool dstonlymask, bool srconlymask) {
  TVXBitmap* da = Dest.AlphaChannel();
  if (!da) return;
  if (TVXBitmap* sa = Source.AlphaChannelOpt()) {
    CopyThrough(*da, *sa, dstonlymask, srconlymask);
    return;
  }
  // A source without an alpha channel counts as fully opaque.
  TVXBitmap opaque(Source.Width(), Source.Height(), vx8g);
  opaque.Fill(255);
  CopyThrough(*da, opaque, dstonlymask, srconlymask);
}

void TVXMask::CopyBitmap(TVXPlatformBitmap& Dest, TVXPlatformBitmap& Source, bool dstonlymask, bool srconlymask) {
  TVXBitmap d, s;
  d.EncapsulateTBitmap(&Dest, false);
  s.EncapsulateTBitmap(&Source, false);
  CopyThrough(d, s, dstonlymask, srconlymask);
}

void TVXMask::TranslateBitmap(int32_t ox, int32_t oy, bool CutSel) {
  // Unallocated bits or a zero shift change nothing.
  if (fBits.empty() || (ox == 0 && oy == 0)) return;
  TVXMask old;
  old.Assign(*this);
  // The snapshot is read while the live bits are zeroed and written, so overlapping moves read
  // unshifted pixels.
  std::fill(fBits.begin(), fBits.end(), 0);
  for (int32_t y = 0; y < fHeight; ++y) {
    const int32_t sy = y - oy;
    if (sy < 0 || sy >= fHeight) continue;
    uint8_t* d = GetScanLine(y);
    for (int32_t x = 0; x < fWidth; ++x) {
      // Destination (x, y) reads source (x - ox, y - oy): ox = 3 fills x = 5 from x = 2. Pixels
      // shifted past an edge are dropped, and vacated ones stay zero.
      const int32_t sx = x - ox;
      if (sx < 0 || sx >= fWidth) continue;
      int v = old.GetPixel(sx, sy);
      if (v) Span(d, x, x, fBitsperpixel == 1 ? 1 : v);
    }
  }
  if (CutSel || old.IsEmpty()) {
    SyncRect();
  } else {
    ClearBox();
    // The old box is moved by the offset and clamped into the mask by GrowBox.
    GrowBox(old.fX1 + ox, old.fY1 + oy, old.fX2 + ox, old.fY2 + oy);
  }
  SyncFull();
}

bool TVXMask::IsPointInside(int32_t x, int32_t y) const { return !fBits.empty() && GetPixel(x, y) != 0; }

// ---- bitmap conversions -----------------------------------------------------------------------

void VXCopyToTVXMask(TVXBitmap& Source, TVXMask& Dest) {
  const TVXPixelFormat pf = Source.PixelFormat();
  if (pf != vx1g && pf != vx8g && pf != vx24RGB) return;
  const int32_t w = Source.Width(), h = Source.Height();
  // AllocateBits clears the box; callers set or rebuild it afterwards.
  Dest.AllocateBits(w, h, pf == vx1g ? 1 : 8);
  for (int32_t y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(Source.ScanLine(y));
    uint8_t* d = Dest.GetScanLine(y);
    if (!s || !d) continue;
    if (pf == vx24RGB) {
      for (int32_t x = 0; x < w; ++x) d[x] = VXGreyOf(TRGB{s[3 * x], s[3 * x + 1], s[3 * x + 2]});
    } else {
      // 1-bit and 8-bit rows are copied raw, up to the shorter row length.
      std::memcpy(d, s, static_cast<size_t>(std::min<int64_t>(Dest.Rowlen(), Source.Rowlen())));
    }
  }
  Dest.SetFull(Source.Full());
}

void VXCopyFromTVXMask(TVXBitmap& Dest, const TVXMask* Source) {
  if (!Source || Source->Width() <= 0 || Source->Height() <= 0) {
    // Without a usable mask, a non-empty Dest becomes fully set.
    if (!Dest.IsEmpty()) Dest.Fill(255);
  } else {
    // const_cast because GetScanLine is non-const: it may allocate the bits.
    TVXMask& m = const_cast<TVXMask&>(*Source);
    const bool bit = m.Bitsperpixel() == 1;
    if (Dest.Allocate(m.Width(), m.Height(), bit ? vx1g : vx8g)) {
      TVXBitmapAccessGuard g(Dest, TVXDataAccess{vxdWrite});
      for (int32_t y = 0; y < m.Height(); ++y) {
        auto* d = static_cast<uint8_t*>(Dest.ScanLine(y));
        const uint8_t* s = m.GetScanLine(y);
        if (d && s) std::memcpy(d, s, static_cast<size_t>(std::min<int64_t>(Dest.Rowlen(), m.Rowlen())));
      }
      Dest.SetFull(m.Full());
    }
  }
  // Alpha bitmaps are kept as 8-bit grey, so a 1-bit result is converted.
  if (Dest.IsAlpha() && Dest.PixelFormat() != vx8g) Dest.SetPixelFormat(vx8g);
  Dest.Changed();
}

}  // namespace vx
