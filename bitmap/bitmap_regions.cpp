// TVXBitmap: rectangles of pixels between bitmaps and inside one: copy (optionally elliptical),
// alpha merge, rectangle and gradient fills, moving a region, crop, canvas resize and mirroring.
// Out-of-range coordinates never raise: they are clipped or clamped, or nothing happens.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/exception.h"
#include "base/math.h"
#include "bitmap/bitmap.h"
#include "bitmap/fill_value.h"
#include "platform/dib.h"

namespace vx {

namespace {

struct Span {
  int sx, sy, dx, dy, w, h;
};

// Clips a copy of w x h pixels from (sx, sy) of a source of size sw x sh to (dx, dy) of a
// destination of size dw x dh: a negative destination start moves the source start and shortens
// the span, the starts are clamped into their bitmaps, and the span is cut to end within both.
Span ClipCopy(int64_t sx, int64_t sy, int64_t dx, int64_t dy, int64_t w, int64_t h, int sw, int sh, int dw, int dh) {
  // A destination that starts left of 0 skips as many source columns and loses them from the
  // width: dx = -3, sx = 5, w = 10 becomes dx = 0, sx = 8, w = 7.
  if (dx < 0) {
    sx -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    h += dy;
    dy = 0;
  }
  // Only the destination's upper end is limited here, since negative destination starts were
  // already removed above; the source start is clamped at both ends.
  dx = std::min<int64_t>(dx, dw - 1);
  dy = std::min<int64_t>(dy, dh - 1);
  sx = std::clamp<int64_t>(sx, 0, std::max(sw - 1, 0));
  sy = std::clamp<int64_t>(sy, 0, std::max(sh - 1, 0));
  // The span ends within the request and both bitmaps: sw = 100, sx = 95, dw = 50, dx = 10, w = 20
  // gives min(20, 5, 40) = 5 columns.
  w = std::min({w, sw - sx, dw - dx});
  h = std::min({h, sh - sy, dh - dy});
  // Any empty bitmap leaves nothing to copy, whatever the clamps above produced.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) w = h = 0;
  return Span{static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(dx), static_cast<int>(dy),
              static_cast<int>(std::max<int64_t>(w, 0)), static_cast<int>(std::max<int64_t>(h, 0))};
}

// 1-bit rows are packed with the leftmost pixel in the highest bit: x = 10 is byte 1, mask 0x20.
inline bool GetBit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
// Changes only pixel x's bit; the other seven pixels sharing that byte keep their values.
inline void PutBit(uint8_t* row, int x, bool v) {
  auto m = static_cast<uint8_t>(0x80 >> (x & 7));
  row[x >> 3] = static_cast<uint8_t>(v ? (row[x >> 3] | m) : (row[x >> 3] & ~m));
}

// GradientFillRect interpolates these formats as one numeric value per pixel, and every other
// format per red, green and blue component.
bool IsGreyFormat(TVXPixelFormat pf) { return pf == vx1g || pf == vx8p || pf == vx8g || pf == vx16g || pf == vx32f; }

}  // namespace

// ---- rectangle copy ---------------------------------------------------------------------------

void TVXBitmap::CopyToEx(TVXBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth, int RectHeight,
                         bool CopyAlpha, bool EllipticalCopy) {
  // The alpha rectangle is copied first with the same coordinates, only when this bitmap is not an
  // alpha channel itself and Dest.AlphaChannel() returns one; Dest's alpha stays full only if both
  // channels were full before.
  if (CopyAlpha && HasAlphaChannel() && !fIsAlpha) {
    TVXBitmap* sa = AlphaChannelOpt();
    if (TVXBitmap* da = Dest.AlphaChannel()) {
      const bool full = sa->Full() && da->Full();
      sa->CopyToEx(*da, SrcX, SrcY, DstX, DstY, RectWidth, RectHeight, false, EllipticalCopy);
      da->SetFull(full);
    }
  }
  const Span c = ClipCopy(SrcX, SrcY, DstX, DstY, RectWidth, RectHeight, Width(), Height(), Dest.Width(), Dest.Height());
  const TVXPixelFormat sf = PixelFormat(), df = Dest.PixelFormat();
  // With an OnRenderVirtualPixel handler the source pixels come from the handler, which writes 3
  // bytes each, so it is used only for 24-bit RGB destinations; otherwise the formats must match
  // or go from 1-bit grey to 24-bit RGB, and any other pair copies nothing though Dest is still
  // marked changed.
  const bool virtualSource = static_cast<bool>(OnRenderVirtualPixel) && df == vx24RGB;
  const bool supported = virtualSource || sf == df || (sf == vx1g && df == vx24RGB);
  if (c.w > 0 && c.h > 0 && supported && sf != vxnull) {
    // For vx1g this is 0, which is harmless because the 1-bit paths below address bits, not bytes.
    const int bpp = BitCount() / 8;
    for (int i = 0; i < c.h; ++i) {
      const int sy = c.sy + i, dy = c.dy + i;
      // Each bitmap keeps its own rows; the same bitmap gets two held rows.
      auto* d = static_cast<uint8_t*>(Dest.GetRow(dy));
      auto* s = virtualSource ? nullptr : static_cast<uint8_t*>(GetRow(sy));
      if (d && (s || virtualSource)) {
        if (virtualSource) {
          for (int x = 0; x < c.w; ++x) OnRenderVirtualPixel(this, c.sx + x, sy, d + 3 * (c.dx + x));
        } else if (sf == vx1g && df == vx1g) {
          // Within one bitmap, a copy to the right runs from the last pixel backwards so no source
          // bit is overwritten before it is read.
          if (&Dest == this && c.dx > c.sx)
            for (int x = c.w - 1; x >= 0; --x) PutBit(d, c.dx + x, GetBit(s, c.sx + x));
          else
            for (int x = 0; x < c.w; ++x) PutBit(d, c.dx + x, GetBit(s, c.sx + x));
        } else if (sf == vx1g) {
          // Each 1-bit pixel becomes a black or white RGB pixel: all three bytes 0 or 255.
          for (int x = 0; x < c.w; ++x) std::memset(d + 3 * (c.dx + x), GetBit(s, c.sx + x) ? 255 : 0, 3);
        } else {
          int from = 0, count = c.w;
          // Example: c.w = 10, c.h = 3 gives hh = 4; row 1 has k = 0 and keeps all 10 pixels, row
          // 0 has k = -1, t = 10 * sqrt(0.75) = 8.66, rounded to 9 with from = 0.
          if (EllipticalCopy) {
            // Row i keeps its middle t pixels of an ellipse inscribed in the rectangle.
            const double hh = c.h + 1.0, k = (i + 1) - hh / 2;
            const double t = c.w * std::sqrt(std::max(0.0, 1 - 4 * k * k / (hh * hh)));
            count = static_cast<int>(std::clamp<int64_t>(Round(t), 0, c.w));
            from = (c.w - count) / 2;
          }
          // memmove rather than memcpy, because source and destination can be the same row of the
          // same bitmap.
          std::memmove(d + static_cast<int64_t>(c.dx + from) * bpp, s + static_cast<int64_t>(c.sx + from) * bpp,
                       static_cast<size_t>(count) * static_cast<size_t>(bpp));
        }
      }
      // Each row taken by GetRow is released with FreeRow in the same pass, even when a pointer
      // came back null.
      if (!virtualSource) FreeRow(sy);
      Dest.FreeRow(dy);
    }
    // Dest keeps its full flag only when the formats match and this bitmap is full; any other copy
    // clears it.
    if (!(sf == df && Full())) Dest.fFull = false;
  }
  Dest.Changed();
}

void TVXBitmap::MergeAlphaRectTo(TVXBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth,
                                 int RectHeight, TVXMergeMethod MergeMethod, double MergePercent) {
  // Either side may be an alpha channel itself or the bitmap owning one; both channels must be
  // 8-bit grey or nothing is merged.
  TVXBitmap* sa = fIsAlpha ? this : AlphaChannel();
  TVXBitmap* da = Dest.fIsAlpha ? &Dest : Dest.AlphaChannel();
  if (!sa || !da || sa->PixelFormat() != vx8g || da->PixelFormat() != vx8g) return;
  const Span c = ClipCopy(SrcX, SrcY, DstX, DstY, RectWidth, RectHeight, sa->Width(), sa->Height(), da->Width(),
                          da->Height());
  // The scaled source values, once for all 256 levels.
  int scaled[256];
  // The clamp to -512..512 keeps any MergePercent in int range; Add and Subtract clamp again to
  // 0..255. Example: MergePercent 0.5, v = 200 gives 100, added to dv = 180 gives 255.
  for (int v = 0; v < 256; ++v) scaled[v] = static_cast<int>(std::clamp<int64_t>(Round(v * MergePercent), -512, 512));
  for (int i = 0; i < c.h; ++i) {
    const auto* s = static_cast<const uint8_t*>(sa->GetRow(c.sy + i));
    auto* d = static_cast<uint8_t*>(da->GetRow(c.dy + i));
    if (s && d) {
      for (int x = 0; x < c.w; ++x) {
        const int sv = s[c.sx + x];
        uint8_t& dv = d[c.dx + x];
        switch (MergeMethod) {
          case vxmmMax: dv = static_cast<uint8_t>(std::max<int>(sv, dv)); break;
          case vxmmMin: dv = static_cast<uint8_t>(std::min<int>(sv, dv)); break;
          case vxmmAdd: dv = static_cast<uint8_t>(std::clamp(scaled[sv] + dv, 0, 255)); break;
          case vxmmSubtract: dv = static_cast<uint8_t>(std::clamp(dv - scaled[sv], 0, 255)); break;
          case vxmmReplaceWithSrc:
            // Replace writes only where the source is nonzero, so zero source pixels leave the
            // destination as it was.
            if (sv != 0) dv = static_cast<uint8_t>(std::clamp(scaled[sv], 0, 255));
            break;
        }
      }
    }
    sa->FreeRow(c.sy + i);
    da->FreeRow(c.dy + i);
  }
  da->SyncFull();
  Dest.Changed();
}

void TVXBitmap::AssignRect(TVXObject* Source, const TRect& SourceRect, bool AssignParams) {
  // The rectangle is inclusive, so the size is the difference plus one; a negative difference
  // wraps to a huge uint32_t and is rejected below together with spans that would overflow int
  // after the +1.
  const auto w = static_cast<uint32_t>(SourceRect.Right - SourceRect.Left);
  const auto h = static_cast<uint32_t>(SourceRect.Bottom - SourceRect.Top);
  if (!Source || w >= 2147483647u || h >= 2147483647u) return;
  auto* src = dynamic_cast<TVXBitmap*>(Source);
  TVXBitmap wrapped;
  // A TVXPlatformBitmap source is wrapped in a temporary TVXBitmap; any other object type raises.
  if (!src) {
    auto* pb = dynamic_cast<TVXPlatformBitmap*>(Source);
    if (!pb) throw EVXException("Unknown source type");
    wrapped.EncapsulateTBitmap(pb, false);
    src = &wrapped;
  }
  // The copy is needed because Allocate below reshapes this bitmap before CopyToEx would read from
  // it.
  if (src == this) {  // a rectangle of ourselves: work from a copy
    TVXBitmap copy;
    copy.AssignEx(this, true);
    AssignRect(&copy, SourceRect, AssignParams);
    return;
  }
  const int rw = static_cast<int>(w) + 1, rh = static_cast<int>(h) + 1;
  fFullReallocate = true;
  if (!Allocate(rw, rh, src->PixelFormat())) return;
  src->CopyPaletteTo(this);
  // CopyAlpha is false here: the alpha channel is copied separately below into its own freshly
  // allocated vx8g channel of the same size.
  src->CopyToEx(*this, SourceRect.Left, SourceRect.Top, 0, 0, rw, rh, false, false);
  if (!fIsAlpha) {
    if (TVXBitmap* sa = src->AlphaChannelOpt()) {
      if (TVXBitmap* mine = AlphaChannel()) {
        mine->fFullReallocate = true;
        if (mine->Allocate(rw, rh, vx8g)) sa->CopyToEx(*mine, SourceRect.Left, SourceRect.Top, 0, 0, rw, rh, false, false);
        mine->SyncFull();
      }
    } else {
      // A source without alpha leaves this bitmap without one too.
      FreeAlphaChannel();
    }
  }
  CopyAttributesFrom(*src, AssignParams);
  Changed();
}

// ---- fills ------------------------------------------------------------------------------------

void TVXBitmap::FillRect(int x1, int y1, int x2, int y2, double Value) {
  const TVXPixelFormat pf = PixelFormat();
  if (ClipInclusive(x1, y1, x2, y2, Width(), Height()) && pf != vxnull && !IsEmpty()) {
    const TVXFillPixel pixel = VXEncodeFillValue(pf, Value);
    const bool wholeRows = x1 == 0 && x2 == Width() - 1;
    // A fill covering whole rows needs only write access, since no old byte survives; a partial
    // fill also reads so the rest of each row is kept.
    TVXBitmapAccessGuard guard(*this, wholeRows ? TVXDataAccess{vxdWrite} : TVXDataAccess{vxdRead, vxdWrite});
    for (int y = y1; y <= y2; ++y) VXWriteFillPixels(static_cast<uint8_t*>(ScanLine(y)), pf, x1, x2 - x1 + 1, pixel);
    if (!pixel.Full) fFull = false;
    if (fIsAlpha && pf == vx8g) SyncFull();
  }
  Changed();
}

void TVXBitmap::GradientFill(double StartValue, double EndValue, TVXGradientDirection Direction) {
  GradientFillRect(0, 0, Width() - 1, Height() - 1, StartValue, EndValue, Direction);
}

void TVXBitmap::GradientFillRect(int x1, int y1, int x2, int y2, double StartValue, double EndValue,
                                 TVXGradientDirection Direction) {
  const TVXPixelFormat pf = PixelFormat();
  if (ClipInclusive(x1, y1, x2, y2, Width(), Height()) && pf != vxnull && !IsEmpty()) {
    // n counts steps, not pixels: a 5-pixel horizontal fill has n = 4, so position 0 gets the
    // start value and position 4 the end value.
    const int n = Direction == gdHorizontal ? x2 - x1 : y2 - y1;
    // NaN becomes 0 and other values are held within int64 range so Trunc cannot overflow.
    auto hold = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -9.2e18, 9.2e18); };
    const int64_t s = Trunc(hold(StartValue)), d = Trunc(hold(EndValue) - hold(StartValue));
    const auto sc = static_cast<TColor>(s), ec = static_cast<TColor>(Trunc(hold(EndValue)));
    // The value at position i (0 .. n): a single position takes the start value.
    auto pixelAt = [&](int i) {
      // Example: start 10, end 100 (d = 90), n = 4, i = 2 gives 10 + MulDiv(2, 90, 4) = 55.
      if (IsGreyFormat(pf)) return VXEncodeFillValue(pf, static_cast<double>(n == 0 ? s : s + MulDiv(i, d, n)));
      auto comp = [&](uint8_t a, uint8_t b) {
        // For colour formats the start and end values are read as TColor and each component is
        // interpolated and clamped to 0..255.
        return static_cast<uint8_t>(std::clamp<int64_t>(n == 0 ? a : a + MulDiv(i, b - a, n), 0, 255));
      };
      return VXEncodeFillColor(pf, RGBColor(comp(GetRValue(sc), GetRValue(ec)), comp(GetGValue(sc), GetGValue(ec)),
                                            comp(GetBValue(sc), GetBValue(ec))));
    };
    bool full = true;
    TVXBitmapAccessGuard guard(*this, x1 == 0 && x2 == Width() - 1 ? TVXDataAccess{vxdWrite}
                                                                     : TVXDataAccess{vxdRead, vxdWrite});
    std::vector<TVXFillPixel> columns;
    // A horizontal gradient depends only on the column, so each column's pixel is encoded once and
    // reused for every row.
    if (Direction == gdHorizontal)
      for (int x = x1; x <= x2; ++x) columns.push_back(pixelAt(x - x1));
    for (int y = y1; y <= y2; ++y) {
      auto* row = static_cast<uint8_t*>(ScanLine(y));
      if (Direction == gdVertical) {
        const TVXFillPixel p = pixelAt(y - y1);
        full = full && p.Full;
        VXWriteFillPixels(row, pf, x1, x2 - x1 + 1, p);
      } else {
        for (int x = x1; x <= x2; ++x) {
          const TVXFillPixel& p = columns[static_cast<size_t>(x - x1)];
          full = full && p.Full;
          VXWriteFillPixels(row, pf, x, 1, p);
        }
      }
    }
    if (!full) fFull = false;
    if (fIsAlpha && pf == vx8g) SyncFull();
  }
  Changed();
}

// ---- moving, cropping, canvas -----------------------------------------------------------------

void TVXBitmap::MoveRegion(int x1, int y1, int x2, int y2, int DstX, int DstY, double BackgroundValue,
                           bool FillSource) {
  // Computed in 64 bits so x2 - x1 + 1 cannot overflow int; the coordinates are inclusive.
  const int64_t w = int64_t{x2} - x1 + 1, h = int64_t{y2} - y1 + 1;
  if (w <= 0 || h <= 0 || IsEmpty()) return;
  // The region fits in the image once clipped; a larger request is cut to the image's size.
  TVXBitmap tmp;
  // The temporary goes to memory when this bitmap lives in a TBitmap, otherwise to the same kind
  // of storage.
  tmp.fLocation = fLocation == vxTBitmap ? vxMemory : fLocation;
  if (!tmp.Allocate(static_cast<int>(std::min<int64_t>(w, Width())), static_cast<int>(std::min<int64_t>(h, Height())),
                    PixelFormat()))
    return;
  CopyPaletteTo(&tmp);
  // The region, alpha included, is saved before the source area is filled, so the move works even
  // when source and destination overlap.
  CopyToEx(tmp, x1, y1, 0, 0, tmp.Width(), tmp.Height(), true, false);
  if (FillSource) FillRect(x1, y1, x2, y2, BackgroundValue);
  tmp.CopyToEx(*this, 0, 0, DstX, DstY, tmp.Width(), tmp.Height(), true, false);
}

void TVXBitmap::Crop(int x1, int y1, int x2, int y2, TColor FillColor) {
  // Cropping to exactly the whole image, or to an inverted rectangle, does nothing.
  if ((x1 == 0 && y1 == 0 && x2 == Width() - 1 && y2 == Height() - 1) || x2 < x1 || y2 < y1) return;
  const int64_t w = int64_t{x2} - x1 + 1, h = int64_t{y2} - y1 + 1;
  if (w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max()) return;
  TVXBitmap cropped;
  cropped.fLocation = fLocation == vxTBitmap ? vxMemory : fLocation;
  if (!cropped.Allocate(static_cast<int>(w), static_cast<int>(h), PixelFormat())) return;
  // The colour as the format holds it (a grey level, the nearest palette entry, ...).
  if (PixelFormat() == vx8p) CopyPaletteTo(&cropped);
  // With clNone the new pixels stay as Allocate left them.
  if (FillColor != clNone) cropped.Fill(VXFillValueOfColor(cropped, FillColor));
  // The rectangle may start outside the image: x1 = -5 copies from source column 0 into cropped
  // column 5, leaving columns 0..4 in the fill colour.
  const int sx = std::max(x1, 0), sy = std::max(y1, 0);
  const int dx = static_cast<int>(std::max<int64_t>(-int64_t{x1}, 0)), dy = static_cast<int>(std::max<int64_t>(-int64_t{y1}, 0));
  CopyToEx(cropped, sx, sy, dx, dy, static_cast<int>(w), static_cast<int>(h), false, false);
  if (TVXBitmap* a = AlphaChannelOpt()) {
    // The alpha channel is cropped the same way; outside the image it is transparent.
    TVXBitmap ca;
    ca.SetIsAlpha(true);
    if (ca.Allocate(static_cast<int>(w), static_cast<int>(h), vx8g)) {
      ca.Fill(0);
      a->CopyToEx(ca, sx, sy, dx, dy, static_cast<int>(w), static_cast<int>(h), false, false);
      ca.SyncFull();
      a->AssignImage(&ca);
      a->SyncFull();
    }
  }
  // The image is replaced last, after the alpha channel was cropped using the old geometry.
  AssignImage(&cropped);
}

bool TVXBitmap::CropAlpha() {
  TVXBitmap* a = AlphaChannelOpt();
  if (!a) return !IsEmpty();  // no alpha channel: the whole image is kept
  // Starts an empty bounding box of nonzero alpha pixels; x2 still -1 afterwards means none was
  // found.
  int x1 = std::numeric_limits<int>::max(), y1 = x1, x2 = -1, y2 = -1;
  for (int y = 0; y < a->Height(); ++y) {
    const auto* r = static_cast<const uint8_t*>(a->ScanLine(y));
    if (!r) continue;
    for (int x = 0; x < a->Width(); ++x) {
      if (!r[x]) continue;
      x1 = std::min(x1, x);
      x2 = std::max(x2, x);
      y1 = std::min(y1, y);
      y2 = std::max(y2, y);
    }
  }
  // A fully transparent alpha channel returns false and leaves the image uncropped.
  if (x2 < 0) return false;
  Crop(x1, y1, x2, y2, clNone);
  return true;
}

void TVXBitmap::Resize(int NewWidth, int NewHeight, double BackgroundValue, int FillAlpha, TVXHAlign HorizAlign,
                       TVXVAlign VertAlign) {
  if (fIsVirtual) {
    SetWidth(NewWidth);
    SetHeight(NewHeight);
    return;
  }
  const int ow = Width(), oh = Height();
  if (NewWidth == ow && NewHeight == oh) return;
  NewWidth = std::max(NewWidth, 0);
  NewHeight = std::max(NewHeight, 0);
  // The alpha channel goes through the same steps on its own, with FillAlpha as its background.
  std::unique_ptr<TVXBitmap> alpha = std::move(fAlphaChannel);
  auto both = [&](auto&& op) {
    op(*this, BackgroundValue);
    if (alpha) op(*alpha, static_cast<double>(FillAlpha));
  };
  // The offset an alignment needs: half the size difference when centred, all of it at the right
  // or bottom, none at the left or top. Example: 100 to 60 centred gives 20.
  auto shift = [](int oldSize, int newSize, bool center, bool far) {
    const int diff = std::abs(newSize - oldSize);
    return center ? diff / 2 : far ? diff : 0;
  };
  // Shrinking: bring the part that stays to the top-left corner first.
  const int left = NewWidth < ow ? shift(ow, NewWidth, HorizAlign == vxhCenter, HorizAlign == vxhRight) : 0;
  const int up = NewHeight < oh ? shift(oh, NewHeight, VertAlign == vxvCenter, VertAlign == vxvBottom) : 0;
  if (left > 0 || up > 0)
    both([&](TVXBitmap& b, double bg) { b.MoveRegion(left, up, ow - 1, oh - 1, 0, 0, bg, true); });
  both([&](TVXBitmap& b, double) {
    b.SetWidth(NewWidth);
    b.SetHeight(NewHeight);
  });
  // Growing: fill the new columns and rows, then move the old pixels by the alignment.
  const int right = NewWidth > ow ? shift(ow, NewWidth, HorizAlign == vxhCenter, HorizAlign == vxhRight) : 0;
  const int down = NewHeight > oh ? shift(oh, NewHeight, VertAlign == vxvCenter, VertAlign == vxvBottom) : 0;
  const int keptW = std::min(ow, NewWidth), keptH = std::min(oh, NewHeight);
  both([&](TVXBitmap& b, double bg) {
    // Example: width 60 to 100 centred fills columns 60..99, then moves the kept block 0..59 to
    // 20..79, FillSource filling the vacated columns with background.
    if (NewWidth > ow) b.FillRect(ow, 0, NewWidth - 1, NewHeight - 1, bg);
    if (NewHeight > oh) b.FillRect(0, oh, NewWidth - 1, NewHeight - 1, bg);
    if (right > 0 || down > 0) b.MoveRegion(0, 0, keptW - 1, keptH - 1, right, down, bg, true);
  });
  if (alpha) alpha->SyncFull();
  fAlphaChannel = std::move(alpha);
  Changed();
}

void TVXBitmap::ResizeBy(int AddLeft, int AddTop, int AddRight, int AddBottom, double BackgroundValue, int FillAlpha) {
  const int64_t ow = Width(), oh = Height();
  // When the left and top cuts leave something, the left/top edge is changed first with
  // right/bottom alignment so the old pixels stay against the far edge, then the right/bottom edge
  // with top-left alignment.
  if (-int64_t{AddLeft} < ow && -int64_t{AddTop} < oh) {
    if (AddLeft != 0 || AddTop != 0)
      Resize(static_cast<int>(ow + AddLeft), static_cast<int>(oh + AddTop), BackgroundValue, FillAlpha, vxhRight, vxvBottom);
    if (AddRight != 0 || AddBottom != 0)
      Resize(Width() + AddRight, Height() + AddBottom, BackgroundValue, FillAlpha, vxhLeft, vxvTop);
    return;
  }
  // The cut removes the whole image: what is left is background.
  const int64_t nw = AddLeft + ow + AddRight, nh = AddTop + oh + AddBottom;
  const TVXPixelFormat pf = PixelFormat();
  fFullReallocate = true;
  // A result without area, or too large for int, leaves a 0 x 0 bitmap of the same format.
  if (nw <= 0 || nh <= 0 || nw > std::numeric_limits<int>::max() || nh > std::numeric_limits<int>::max()) {
    Allocate(0, 0, pf);
    return;
  }
  if (Allocate(static_cast<int>(nw), static_cast<int>(nh), pf)) Fill(BackgroundValue);
  if (TVXBitmap* a = AlphaChannelOpt()) {
    a->fFullReallocate = true;
    if (a->Allocate(static_cast<int>(nw), static_cast<int>(nh), vx8g)) a->Fill(FillAlpha);
  }
}

void TVXBitmap::Flip(TFlipDir Dir) {
  if (Dir == fdNone || IsEmpty()) return;
  const int w = Width(), h = Height();
  // A vertical flip copies whole rows of rl bytes; a horizontal one reverses the pixels within
  // each row.
  const int64_t rl = Rowlen();
  const int bpp = BitCount() / 8;
  TVXBitmap flipped;
  flipped.fLocation = fLocation == vxTBitmap ? vxMemory : fLocation;
  if (!flipped.Allocate(w, h, PixelFormat())) return;
  CopyPaletteTo(&flipped);
  {
    TVXBitmapAccessGuard rd(*this, TVXDataAccess{vxdRead});
    TVXBitmapAccessGuard wr(flipped, TVXDataAccess{vxdWrite});
    for (int y = 0; y < h; ++y) {
      const auto* s = static_cast<const uint8_t*>(ScanLine(Dir == fdVertical ? h - 1 - y : y));
      auto* d = static_cast<uint8_t*>(flipped.ScanLine(y));
      if (!s || !d) continue;
      if (Dir == fdVertical) {
        std::memcpy(d, s, static_cast<size_t>(rl));
      } else if (PixelFormat() == vx1g) {
        // 1-bit pixels share bytes, so they are moved bit by bit.
        for (int x = 0; x < w; ++x) PutBit(d, w - 1 - x, GetBit(s, x));
      } else {
        for (int x = 0; x < w; ++x)
          std::memcpy(d + static_cast<int64_t>(w - 1 - x) * bpp, s + static_cast<int64_t>(x) * bpp, static_cast<size_t>(bpp));
      }
    }
  }
  // Flipping only rearranges pixels, so the full flag from before AssignImage is restored
  // afterwards.
  const bool full = fFull;
  AssignImage(&flipped);
  fFull = full;
  // The alpha channel is flipped the same way so it stays aligned with the pixels.
  if (TVXBitmap* a = AlphaChannelOpt()) a->Flip(Dir);
  Changed();
}

}  // namespace vx
