// Rendering a rectangle of a bitmap, scaled, into a 24-bit bitmap: clipping, the choice between
// the direct path (coordinate tables) and the filtered path (resampling into a temporary that is
// then drawn 1:1).
#include <algorithm>
#include <cstring>

#include "base/math.h"
#include "bitmap/bitmap.h"
#include "bitmap/render_rows.h"
#include "bitmap/resample.h"

namespace vx {

namespace {

// The clipped geometry of one render call (64-bit so that no sum of caller values overflows).
struct TGeometry {
  int64_t xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc;
  double rx, ry;  // source pixels per destination pixel, from the rectangles as given
};

struct TOptions {
  const TRect* UpdRect;
  bool EnableAlpha, SolidBackground, FreeTables;
  int Transparency;
  TResampleFilter Filter;
  TVXRenderOperation Op;
  double Opacity;
};

// The alpha channel that takes part in blending: enabled, present, not known to be all 255, and
// of the bitmap's size in vx8g (a channel out of step with its image is not read).
TVXBitmap* UsableAlpha(TVXBitmap& Src, bool EnableAlpha) {
  if (!EnableAlpha) return nullptr;
  TVXBitmap* a = Src.AlphaChannelOpt();
  if (!a || a->Full()) return nullptr;
  if (a->Width() != Src.Width() || a->Height() != Src.Height() || a->PixelFormat() != vx8g) return nullptr;
  return a;
}

bool HasChannelOffsets(const TVXBitmap& b) {
  return b.EnableChannelOffset() && (b.ChannelOffset(0) != 0 || b.ChannelOffset(1) != 0 || b.ChannelOffset(2) != 0);
}

// A coordinate table for destination indexes First..Last (counted from the rectangle's start):
// the caller's as is when it has data, else built as clamp(Trunc(i x Ratio + Start), 0, Size - 1)
// over 0..Full. Entries outside the source in a caller's table are taken to the source's edge.
class TTable {
public:
  TTable(TVXCoordTable* Given, bool FreeTables, int64_t Full, double Ratio, int64_t Start, int Size) {
    if (Given && Given->Data) {
      fData = Given->Data;
      fLength = Given->Length;
      return;
    }
    std::vector<int32_t>& t = Given && !FreeTables ? Given->Built : fOwn;
    t.resize(static_cast<size_t>(Full + 1));
    for (int64_t i = 0; i <= Full; ++i)
      t[static_cast<size_t>(i)] = static_cast<int32_t>(std::clamp<int64_t>(Trunc(i * Ratio + Start), 0, Size - 1));
    fData = t.data();
    fLength = static_cast<int64_t>(t.size());
    if (Given && !FreeTables) {  // handed back for the next call
      Given->Data = t.data();
      Given->Length = static_cast<int32_t>(t.size());
    }
  }
  int64_t Length() const { return fLength; }
  int32_t operator[](int64_t i) const { return fData[i]; }
  // The entries First..Last, with every entry inside 0..Size-1 (a copy when some is not).
  const int32_t* Checked(int64_t First, int64_t Last, int Size) {
    bool ok = true;
    for (int64_t i = First; i <= Last && ok; ++i) ok = fData[i] >= 0 && fData[i] < Size;
    if (ok) return fData;
    fChecked.assign(fData, fData + Last + 1);
    for (int64_t i = First; i <= Last; ++i)
      fChecked[static_cast<size_t>(i)] = std::clamp<int32_t>(fChecked[static_cast<size_t>(i)], 0, Size - 1);
    return fChecked.data();
  }

private:
  const int32_t* fData = nullptr;
  int64_t fLength = 0;
  std::vector<int32_t> fOwn, fChecked;
};

void Direct(TVXBitmap& Src, TVXBitmap& Dst, TVXCoordTable* XLUT, TVXCoordTable* YLUT, const TGeometry& g,
            const TOptions& o) {
  const int Wd = Dst.Width(), Hd = Dst.Height(), Ws = Src.Width(), Hs = Src.Height();
  const int64_t sx = Trunc(g.rx * 16384), sy = Trunc(g.ry * 16384);

  // The region: the destination rectangle, cut by the update rectangle.
  int64_t x1 = g.xDst, x2 = std::min<int64_t>(g.xDst + g.dxDst - 1, Wd - 1);
  int64_t y1 = g.yDst, y2 = std::min<int64_t>(g.yDst + g.dyDst - 1, Hd - 1);
  const int64_t fullX2 = x2, fullY2 = y2;
  if (o.UpdRect) {
    x1 = std::max<int64_t>(x1, o.UpdRect->Left);
    x2 = std::min<int64_t>(x2, o.UpdRect->Right);
    y1 = std::max<int64_t>(y1, o.UpdRect->Top);
    y2 = std::min<int64_t>(y2, o.UpdRect->Bottom);
  }
  // A caller's table covers only its length; its last entries may point past the source.
  if (YLUT && YLUT->Data) {
    y2 = std::min<int64_t>(y2, g.yDst + YLUT->Length - 1);
    while (y2 >= y1 && YLUT->Data[y2 - g.yDst] >= Hs) --y2;
  }
  if (XLUT && XLUT->Data) {
    x2 = std::min<int64_t>(x2, g.xDst + XLUT->Length - 1);
    while (x2 >= x1 && XLUT->Data[x2 - g.xDst] >= Ws) --x2;
  }
  if (x1 > x2 || y1 > y2) return;

  TVXBitmap* alpha = UsableAlpha(Src, o.EnableAlpha);
  const bool opaque = o.Transparency > 254 && o.Opacity >= 1 && !alpha;

  // Fast copy: 1:1 from a 24-bit bitmap with nothing to adjust or blend, one move per row.
  const int64_t sc = g.xSrc + (x1 - g.xDst), n = x2 - x1 + 1;
  const int64_t sr1 = g.ySrc + (y1 - g.yDst), sr2 = g.ySrc + (y2 - g.yDst);
  if (sx == 16384 && sy == 16384 && Src.PixelFormat() == vx24RGB && !Src.IsVirtual() && opaque &&
      !HasChannelOffsets(Src) && Src.Contrast() == 0 && o.Op == vxlNormal && Src.BlackValue() == 0 &&
      Src.WhiteValue() == 0 && sc >= 0 && sc + n <= Ws && sr1 >= 0 && sr2 < Hs) {
    const size_t bytes = static_cast<size_t>(n) * 3;
    std::ptrdiff_t ss = 0, ds = 0;
    const uint8_t* sb = Src.RowBlock(ss);
    uint8_t* db = Dst.RowBlock(ds);
    if (sb && db) {
      // Both in one block: step from row to row instead of asking for each row's address.
      const uint8_t* s = sb + sr1 * ss + sc * 3;
      uint8_t* d = db + y1 * ds + x1 * 3;
      for (int64_t i = 0; i <= y2 - y1; ++i) std::memmove(d + i * ds, s + i * ss, bytes);
      Dst.Changed();
      return;
    }
    for (int64_t y = y1; y <= y2; ++y) {
      const auto* s = static_cast<const uint8_t*>(Src.ScanLine(static_cast<int>(sr1 + (y - y1))));
      if (!s) continue;
      auto* d = static_cast<uint8_t*>(Dst.ScanLine(static_cast<int>(y)));
      if (d) std::memmove(d + x1 * 3, s + sc * 3, bytes);
    }
    Dst.Changed();
    return;
  }

  TTable xt(XLUT, o.FreeTables, fullX2 - g.xDst, g.rx, g.xSrc, Ws);
  TTable yt(YLUT, o.FreeTables, fullY2 - g.yDst, g.ry, g.ySrc, Hs);
  x2 = std::min<int64_t>(x2, g.xDst + xt.Length() - 1);
  y2 = std::min<int64_t>(y2, g.yDst + yt.Length() - 1);
  if (x1 > x2 || y1 > y2) return;

  TVXDirectJob job;
  job.Src = &Src;
  job.Dst = &Dst;
  job.X1 = static_cast<int>(x1);
  job.X2 = static_cast<int>(x2);
  job.Y1 = static_cast<int>(y1);
  job.Y2 = static_cast<int>(y2);
  job.XDst = static_cast<int>(g.xDst);
  job.YDst = static_cast<int>(g.yDst);
  job.XTab = xt.Checked(x1 - g.xDst, x2 - g.xDst, Ws);
  job.YTab = yt.Checked(y1 - g.yDst, y2 - g.yDst, Hs);
  job.Alpha = alpha;
  job.Transparency = std::clamp(o.Transparency, 0, 255);
  job.Opacity = std::clamp(o.Opacity, 0.0, 1.0);
  job.SolidBackground = o.SolidBackground;
  job.Op = o.Op;
  VXRenderDirect(job);
  Dst.Changed();
}

// The adjustments mask of a temporary resampled from the source area (X, Y, W, H): nearest
// source pixel of each temporary pixel.
std::unique_ptr<TVXMask> ScaledMask(const TVXMask& m, int X, int Y, int W, int H, int Wt, int Ht) {
  auto out = std::make_unique<TVXMask>();
  out->AllocateBits(Wt, Ht, m.Bitsperpixel());
  for (int y = 0; y < Ht; ++y) {
    const int sy = Y + static_cast<int>(static_cast<int64_t>(y) * H / Ht);
    if (sy < m.Y1() || sy > m.Y2()) continue;
    for (int x = 0; x < Wt; ++x) {
      const int v = m.GetPixel(X + static_cast<int>(static_cast<int64_t>(x) * W / Wt), sy);
      if (v) out->SetPixel(x, y, m.Bitsperpixel() == 1 ? 1 : v);
    }
  }
  return out;
}

// Format of the temporary a filtered render resamples into: grey images stay single-channel,
// the dedicated interpolators keep the formats they handle, the rest becomes 24-bit.
TVXPixelFormat TemporaryFormat(TVXPixelFormat pf, TResampleFilter f) {
  if (pf == vx8g || pf == vx16g) return pf;
  if ((f == rfBilinear || f == rfBicubic) && (pf == vx32RGB || pf == vx48RGB)) return pf;
  return vx24RGB;
}

void Filtered(TVXBitmap& Src, TVXBitmap& Dst, const TGeometry& g, const TOptions& o) {
  const int Ws = Src.Width(), Hs = Src.Height();
  // The source columns the destination rectangle needs (when shrinking this can leave out the
  // last source columns or rows), kept inside the source.
  const int64_t x2 = g.xDst + g.dxDst - 1, y2 = g.yDst + g.dyDst - 1;
  const int64_t xs1 = std::clamp<int64_t>(g.xSrc, 0, Ws);
  const int64_t xs2 = std::clamp<int64_t>(Trunc((x2 - g.xDst) * g.rx + g.xSrc), 0, Ws);
  const int64_t ys1 = std::clamp<int64_t>(g.ySrc, 0, Hs);
  const int64_t ys2 = std::clamp<int64_t>(Trunc((y2 - g.yDst) * g.ry + g.ySrc), 0, Hs);
  const int w = static_cast<int>(std::min<int64_t>(xs2 - xs1 + 1, Ws - xs1));
  const int h = static_cast<int>(std::min<int64_t>(ys2 - ys1 + 1, Hs - ys1));
  if (w <= 0 || h <= 0) return;
  const int dw = static_cast<int>(g.dxDst), dh = static_cast<int>(g.dyDst);

  TRect upd{};
  const TRect* updp = nullptr;
  if (o.UpdRect) {
    upd = TRect{o.UpdRect->Left - static_cast<int32_t>(g.xDst), o.UpdRect->Top - static_cast<int32_t>(g.yDst),
                o.UpdRect->Right - static_cast<int32_t>(g.xDst), o.UpdRect->Bottom - static_cast<int32_t>(g.yDst)};
    updp = &upd;
  }
  TVXBitmap* alpha = UsableAlpha(Src, o.EnableAlpha);
  TVXBitmap tmp;
  const bool projection = o.Filter == rfProjectBW || o.Filter == rfProjectWB;
  if (Src.PixelFormat() == vx1g) {
    if (!alpha && !projection && dw <= w && dh <= h) {
      if (!tmp.Allocate(dw, dh, vx24RGB)) return;
      VXReduce1Bit(Src, static_cast<int>(xs1), static_cast<int>(ys1), w, h, tmp, updp);
    } else {
      if (!tmp.Allocate(dw, dh, projection ? vx1g : vx24RGB)) return;
      VXResample1Bit(Src, static_cast<int>(xs1), static_cast<int>(ys1), w, h, tmp, o.Filter, updp);
    }
  } else {
    if (!tmp.Allocate(dw, dh, TemporaryFormat(Src.PixelFormat(), o.Filter))) return;
    VXResampleArea(Src, static_cast<int>(xs1), static_cast<int>(ys1), w, h, tmp, o.Filter, updp);
  }
  if (tmp.IsEmpty()) return;
  if (alpha) {
    TVXBitmap* ta = tmp.AlphaChannel();
    if (!ta) return;
    VXResampleArea(*alpha, static_cast<int>(xs1), static_cast<int>(ys1), w, h, *ta, o.Filter, updp);
    ta->SetFull(alpha->Full());
  }
  for (int i = 0; i < 4; ++i) tmp.SetChannelOffset(i, Src.ChannelOffset(i));
  tmp.SetEnableChannelOffset(Src.EnableChannelOffset());
  tmp.SetContrast(Src.Contrast());
  tmp.SetBlackValue(Src.BlackValue());
  tmp.SetWhiteValue(Src.WhiteValue());
  if (Src.AdjustmentsMask() && !Src.AdjustmentsMask()->IsEmpty())
    tmp.SetAdjustmentsMask(ScaledMask(*Src.AdjustmentsMask(), static_cast<int>(xs1), static_cast<int>(ys1), w, h, dw, dh));

  TGeometry one{g.xDst, g.yDst, dw, dh, 0, 0, dw, dh, 1.0, 1.0};
  TOptions o1 = o;
  o1.Filter = rfNone;
  o1.FreeTables = true;
  Direct(tmp, Dst, nullptr, nullptr, one, o1);
}

// Clips one axis of the rectangles to a destination of DstSize and a source of SrcSize pixels
// (`r`: source pixels per destination pixel). A start before the destination moves the source
// start by the rounded equivalent; an end past it shortens the source by the truncated one.
void ClipAxis(int64_t& dst, int64_t& dDst, int64_t& src, int64_t& dSrc, double r, int DstSize, int SrcSize) {
  if (dst < 0) {
    const int64_t m = Round(-dst * r);
    src += m;
    dSrc -= m;
    dDst += dst;
    dst = 0;
  }
  if (dst + dDst > DstSize) {
    const int64_t e = dst + dDst - DstSize;
    dDst = DstSize - dst;
    dSrc -= Trunc(e * r);
  }
  dst = std::clamp<int64_t>(dst, 0, DstSize - 1);
  dDst = std::clamp<int64_t>(dDst, 0, DstSize);
  src = std::clamp<int64_t>(src, 0, SrcSize - 1);
  dSrc = std::clamp<int64_t>(dSrc, 0, SrcSize);
}

}  // namespace

void TVXBitmap::RenderToTVXBitmap(TVXBitmap& ABitmap, TVXCoordTable* XLUT, TVXCoordTable* YLUT,
                                  const TRect* UpdRect, int xDst, int yDst, int dxDst, int dyDst,
                                  int xSrc, int ySrc, int dxSrc, int dySrc, bool EnableAlpha,
                                  bool SolidBackground, int Transparency, TResampleFilter Filter,
                                  bool FreeTables, TVXRenderOperation RenderOperation, double Opacity) {
  const int Wd = ABitmap.Width(), Hd = ABitmap.Height();
  if (dxDst <= 0 || dyDst <= 0 || dxSrc <= 0 || dySrc <= 0 || yDst >= Hd || xDst >= Wd) return;
  if (&ABitmap == this || ABitmap.PixelFormat() != vx24RGB || IsEmpty()) return;
  const int Ws = Width(), Hs = Height();

  TGeometry g{xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc,
              static_cast<double>(dxSrc) / dxDst, static_cast<double>(dySrc) / dyDst};
  // Clip both rectangles to the destination and the source.
  ClipAxis(g.xDst, g.dxDst, g.xSrc, g.dxSrc, g.rx, Wd, Ws);
  ClipAxis(g.yDst, g.dyDst, g.ySrc, g.dySrc, g.ry, Hd, Hs);
  if (g.dxDst == 0 || g.dyDst == 0 || g.dxSrc == 0 || g.dySrc == 0) return;

  const TOptions o{UpdRect, EnableAlpha, SolidBackground, FreeTables, Transparency, Filter, RenderOperation,
                   std::isnan(Opacity) ? 0.0 : Opacity};
  if (Filter == rfNone || (g.dxSrc == g.dxDst && g.dySrc == g.dyDst))
    Direct(*this, ABitmap, XLUT, YLUT, g, o);
  else
    Filtered(*this, ABitmap, g, o);
}

}  // namespace vx
