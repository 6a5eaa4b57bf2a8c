// Compositing with alpha: the pixel rule of alpha_merge.h and TVXBitmap::MergeWithAlpha.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/math.h"
#include "bitmap/alpha_merge.h"
#include "bitmap/bitmap.h"
#include "bitmap/render_ops.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// num / den rounded to nearest, ties to even (num >= 0, den > 0).
inline int RoundDiv(int64_t num, int64_t den) {
  // Truncates first, then compares twice the remainder with den: 7/2 gives q = 3 and r2 = 2 = den,
  // and q is odd, so 4; 5/2 gives q = 2 and r2 = 2 = den, and q is even, so it stays 2.
  int64_t q = num / den;
  const int64_t r2 = 2 * (num - q * den);
  if (r2 > den || (r2 == den && (q & 1))) ++q;
  return static_cast<int>(q);
}

// The weights are hundredths: Of divides the weighted sum by 100 and clamps to 0..255, so with
// weights adding up to 100 a grey c,c,c maps back to c.
struct GreyWeights {
  int r, g, b;
  uint8_t Of(TRGB c) const { return static_cast<uint8_t>(std::clamp((c.r * r + c.g * g + c.b * b) / 100, 0, 255)); }
};

// Reads the global settings on every call; VXMergeRowWithAlpha calls it once per row, not per
// pixel.
GreyWeights CurrentWeights() {
  const auto& s = VXGlobalSettings();
  return GreyWeights{s.RedToGrayCoef(), s.GreenToGrayCoef(), s.BlueToGrayCoef()};
}

}  // namespace

// Takes the lower of SourceAlpha and Transparency, clamped to 0..255, then scales it by Opacity:
// 200, 128 and 0.5 give 128 x 0.5 = 64. Opacity of 1 or more returns g unscaled, and zero,
// negative or NaN (where !(Opacity > 0) holds) gives 0.
int VXMergeWeight(int SourceAlpha, int Transparency, double Opacity) {
  const int g = std::clamp(std::min(SourceAlpha, Transparency), 0, 255);
  if (Opacity >= 1.0) return g;
  if (!(Opacity > 0.0)) return 0;
  return static_cast<int>(std::clamp<int64_t>(Round(g * Opacity), 0, 255));
}

// Source-over blend: source weight g x 255, destination weight (255 - g) x a, with a = 255 when
// there is no alpha byte. With g = 128 and a = 255, colour 200 over 100 gives (200 x 32640 + 100 x
// 32385) / 65025 = 150.2, so 150, and alpha 65025 / 255 = 255.
void VXMergePixelWithAlpha(TRGB s, int g, TRGB& d, uint8_t* da, TVXRenderOperation Op, int DestRow) {
  const int a = da ? *da : 255;
  // With g = 0 and a = 0 the code goes on to the den == 0 case: a fully transparent destination
  // takes the source colour and keeps alpha 0.
  if (g <= 0 && a > 0) return;  // nothing of the source: the destination stays
  const TRGB c = Op == vxlNormal ? s : VXRenderOp(Op, s, d, DestRow);
  // An opaque weight gives an opaque result whatever the destination alpha was.
  if (g >= 255) {  // the source alone
    d = c;
    if (da) *da = 255;
    return;
  }
  const int64_t ws = int64_t{g} * 255, wd = int64_t{255 - g} * a, den = ws + wd;
  if (den == 0) {
    d = c;
    if (da) *da = 0;
    return;
  }
  d.r = static_cast<uint8_t>(RoundDiv(c.r * ws + d.r * wd, den));
  d.g = static_cast<uint8_t>(RoundDiv(c.g * ws + d.g * wd, den));
  d.b = static_cast<uint8_t>(RoundDiv(c.b * ws + d.b * wd, den));
  // The new alpha is g + (255 - g) x a / 255, rounded.
  if (da) *da = static_cast<uint8_t>(RoundDiv(den, 255));
}

// Does nothing for a null Src or Dst, for Count <= 0, or for a format VXMergeRowFormat rejects. A
// null SrcAlpha counts as 255 for every pixel, and a null DstAlpha counts as opaque.
void VXMergeRowWithAlpha(const TRGB* Src, const uint8_t* SrcAlpha, uint8_t* Dst, TVXPixelFormat DstFormat,
                         uint8_t* DstAlpha, int Count, int Transparency, TVXRenderOperation Op, int DestRow,
                         double Opacity) {
  if (!Src || !Dst || Count <= 0 || !VXMergeRowFormat(DstFormat)) return;
  // Looked up by source alpha byte, so VXMergeWeight runs 256 times per row rather than once per
  // pixel.
  int weight[256];
  for (int v = 0; v < 256; ++v) weight[v] = VXMergeWeight(v, Transparency, Opacity);
  // A grey destination is blended on one channel: the source, after any render operation, becomes
  // grey through the settings' weights, then the same weighted average as VXMergePixelWithAlpha is
  // applied.
  if (DstFormat == vx8g) {
    const GreyWeights gw = CurrentWeights();
    for (int i = 0; i < Count; ++i) {
      const int g = weight[SrcAlpha ? SrcAlpha[i] : 255];
      uint8_t* da = DstAlpha ? DstAlpha + i : nullptr;
      const int a = da ? *da : 255;
      if (g <= 0 && a > 0) continue;
      // For other operations g = 255 takes the general path, where wd = 0 and den = 65025, so the
      // result is again cg with alpha 255.
      if (g == 255 && Op == vxlNormal) {  // the source alone
        Dst[i] = gw.Of(Src[i]);
        if (da) *da = 255;
        continue;
      }
      const uint8_t v = Dst[i];
      // The grey value spread over three channels, so VXRenderOp gets a colour to combine with.
      const TRGB dc{v, v, v};
      const uint8_t cg = gw.Of(Op == vxlNormal ? Src[i] : VXRenderOp(Op, Src[i], dc, DestRow));
      const int64_t ws = int64_t{g} * 255, wd = int64_t{255 - g} * a, den = ws + wd;
      if (den == 0) {
        Dst[i] = cg;
        if (da) *da = 0;
        continue;
      }
      Dst[i] = static_cast<uint8_t>(RoundDiv(cg * ws + v * wd, den));
      if (da) *da = static_cast<uint8_t>(RoundDiv(den, 255));
    }
    return;
  }
  // For vx32RGB only the first three bytes of each pixel are written; the fourth stays as it was.
  const int step = DstFormat == vx32RGB ? 4 : 3;
  for (int i = 0; i < Count; ++i) {
    const int g = weight[SrcAlpha ? SrcAlpha[i] : 255];
    uint8_t* p = Dst + static_cast<ptrdiff_t>(i) * step;
    TRGB d{p[0], p[1], p[2]};
    VXMergePixelWithAlpha(Src[i], g, d, DstAlpha ? DstAlpha + i : nullptr, Op, DestRow);
    p[0] = d.b;
    p[1] = d.g;
    p[2] = d.r;
  }
}

// Merging into itself goes through a copy, since source and destination rows would overlap.
// Nothing happens for empty bitmaps, for vxnull, or when either bitmap is itself an alpha channel.
void TVXBitmap::MergeWithAlpha(TVXBitmap& Dest, int DstX, int DstY, int Transparency, TVXRenderOperation Operation,
                               double Opacity) {
  if (&Dest == this) {  // merging into itself: from a copy
    TVXBitmap copy;
    copy.AssignEx(this, false);
    copy.MergeWithAlpha(Dest, DstX, DstY, Transparency, Operation, Opacity);
    return;
  }
  if (IsEmpty() || Dest.IsEmpty() || fIsAlpha || Dest.fIsAlpha || PixelFormat() == vxnull) return;
  // The part of this bitmap that lands inside Dest.
  const int64_t x0 = std::max<int64_t>(0, -int64_t{DstX}), y0 = std::max<int64_t>(0, -int64_t{DstY});
  // Clipping in 64 bits: with DstX = -3, width 10 and a destination width of 5, x0 = 3 and x1 =
  // min(10, 8) = 8, so source columns 3..7 land on destination columns 0..4.
  const int64_t x1 = std::min<int64_t>(Width(), int64_t{Dest.Width()} - DstX);
  const int64_t y1 = std::min<int64_t>(Height(), int64_t{Dest.Height()} - DstY);
  if (x1 <= x0 || y1 <= y0) return;
  const int n = static_cast<int>(x1 - x0);
  TVXBitmap* sa = AlphaChannelOpt();
  // A full source alpha gives the same weights as none, and one of the wrong size or format cannot
  // be indexed by source coordinates, so both are dropped.
  if (sa && (sa->Full() || sa->Width() != Width() || sa->Height() != Height() || sa->PixelFormat() != vx8g)) sa = nullptr;
  TVXBitmap* da = Dest.AlphaChannelOpt();
  // The destination alpha is indexed with the destination's coordinates below, so a mismatched one
  // is resynced and fetched again.
  if (da && (da->Width() != Dest.Width() || da->Height() != Dest.Height() || da->PixelFormat() != vx8g)) {
    Dest.SyncAlphaChannel(false);
    da = Dest.AlphaChannelOpt();
  }
  // Read before any row is written, for the final Full update.
  const bool wasFull = da && da->Full();
  bool below255 = false;
  const TVXPixelFormat df = Dest.PixelFormat();
  std::vector<TRGB> src(static_cast<size_t>(n)), tmp;
  std::vector<uint8_t> alpha;
  for (int64_t y = y0; y < y1; ++y) {
    const int sy = static_cast<int>(y), dy = static_cast<int>(y + DstY);
    // Source colours of the row.
    if (PixelFormat() == vx24RGB) {
      const auto* row = static_cast<const TRGB*>(GetRow(sy));
      if (row) std::memcpy(src.data(), row + x0, static_cast<size_t>(n) * sizeof(TRGB));
      FreeRow(sy);
      if (!row) continue;
    } else {
      for (int i = 0; i < n; ++i) src[static_cast<size_t>(i)] = Pixels(static_cast<int>(x0) + i, sy);
    }
    const uint8_t* arow = nullptr;
    if (sa) {
      const auto* r = static_cast<const uint8_t*>(sa->GetRow(sy));
      if (r) {
        // Copied so arow does not point into the row after sa->FreeRow.
        alpha.assign(r + x0, r + x0 + n);
        arow = alpha.data();
      }
      sa->FreeRow(sy);
    }
    uint8_t* drow = da ? static_cast<uint8_t*>(da->GetRow(dy)) : nullptr;
    uint8_t* dalpha = drow ? drow + x0 + DstX : nullptr;
    // Formats VXMergeRowFormat accepts are merged through the row address; the others go pixel by
    // pixel through Pixels and SetPixels.
    if (VXMergeRowFormat(df)) {
      auto* d = static_cast<uint8_t*>(Dest.GetRow(dy));
      if (d) {
        // Must match the step VXMergeRowWithAlpha uses for the same format.
        const int bpp = df == vx8g ? 1 : df == vx32RGB ? 4 : 3;
        VXMergeRowWithAlpha(src.data(), arow, d + (x0 + DstX) * bpp, df, dalpha, n, Transparency, Operation, dy, Opacity);
      }
      Dest.FreeRow(dy);
    } else {
      for (int i = 0; i < n; ++i) {
        const int dx = static_cast<int>(x0 + DstX) + i;
        TRGB d = Dest.Pixels(dx, dy);
        VXMergePixelWithAlpha(src[static_cast<size_t>(i)], VXMergeWeight(arow ? arow[i] : 255, Transparency, Opacity),
                              d, dalpha ? dalpha + i : nullptr, Operation, dy);
        Dest.SetPixels(dx, dy, d);
      }
    }
    // The scan stops at the first value below 255; later rows skip it once one is found.
    if (dalpha && !below255)
      for (int i = 0; i < n && !below255; ++i) below255 = dalpha[i] != 255;
    if (da) da->FreeRow(dy);
  }
  // Dest's alpha is full afterwards when it was and every value written is 255; it can only turn
  // full when nothing below 255 was written, which takes a look at the whole channel.
  if (da) {
    if (below255) da->SetFull(false);
    else if (!wasFull) da->SyncFull();
    da->Changed();
  }
  Dest.Changed();
}

}  // namespace vx
