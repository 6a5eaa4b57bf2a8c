// TVXBrushEngine: merging a finished stroke into the image, and the feathered alpha of the
// overlay that both the merge and the preview use.
#include <algorithm>
#include <cstring>

#include "base/math.h"
#include "bitmap/alpha_merge.h"
#include "bitmap/color_convert.h"
#include "bitmap/render_ops.h"
#include "view/brush/brush_private.h"

namespace vx {

namespace {

// Rendering with alpha w (0..255): d moves towards c by floor((c - d) x w / 256), c being the
// render operation applied to s and d.
inline uint8_t Toward(int d, int c, int w) { return static_cast<uint8_t>(d + (((c - d) * w) >> 8)); }

TRGB Blend(TRGB s, int w, TRGB d, TVXRenderOperation op, int row) {
  const TRGB c = op == vxlNormal ? s : VXRenderOp(op, s, d, row);
  return TRGB{Toward(d.b, c.b, w), Toward(d.g, c.g, w), Toward(d.r, c.r, w)};
}

}  // namespace

std::vector<uint8_t> TVXBrushEngine::StrokeAlpha(const TRect& R) const {
  const int n = R.Width(), m = R.Height();
  std::vector<uint8_t> out(static_cast<size_t>(std::max(n, 0)) * static_cast<size_t>(std::max(m, 0)), 0);
  if (out.empty()) return out;
  const int depth = fS ? fS->feather : 0;
  if (depth <= 0) {
    for (int y = R.Top; y < R.Bottom; ++y)
      fOverlay.ReadRow(y, R.Left, n, nullptr, out.data() + static_cast<size_t>(y - R.Top) * static_cast<size_t>(n));
    return out;
  }
  // Feathering looks depth + 1 pixels around each pixel: work on R grown by that much, so the
  // cut edges of the piece stay out of reach of R's pixels.
  const int64_t pad = int64_t{depth} + 1;
  const TRect grown{Sat(R.Left - pad), Sat(R.Top - pad), Sat(R.Right + pad), Sat(R.Bottom + pad)};
  const TRect E = IntersectRect(IntersectRect(grown, fOverlay.Window()), fOverlay.Bounds());
  if (E.IsEmpty()) return out;
  TVXBitmap owner;
  if (!owner.Allocate(E.Width(), E.Height(), vx1g)) return out;
  TVXBitmap* a = owner.AlphaChannel();
  if (!a) return out;
  for (int y = E.Top; y < E.Bottom; ++y)
    if (auto* row = static_cast<uint8_t*>(a->ScanLine(y - E.Top))) fOverlay.ReadRow(y, E.Left, E.Width(), nullptr, row);
  owner.FeatherAlphaEdges(depth, false);
  const TRect keep = IntersectRect(R, E);
  for (int y = keep.Top; y < keep.Bottom; ++y) {
    const auto* row = static_cast<const uint8_t*>(a->ScanLine(y - E.Top));
    if (row)
      std::memcpy(out.data() + static_cast<size_t>(y - R.Top) * static_cast<size_t>(n) + (keep.Left - R.Left),
                  row + (keep.Left - E.Left), static_cast<size_t>(keep.Width()));
  }
  return out;
}

void TVXBrushEngine::Commit(TVXBitmap& B, const TRect& C) {
  const bool eraser = fS->fill == vxbfEraser;
  const bool replace = !eraser && fTransparencyMode == vxtmReplace;
  const bool compositing = !eraser && !replace;
  const int n = C.Width();
  // The erasers and replace mode write alpha: they give the image a channel when it has none.
  TVXBitmap* da = compositing ? B.AlphaChannelOpt() : B.AlphaChannel();
  if (da && (da->Width() != B.Width() || da->Height() != B.Height() || da->PixelFormat() != vx8g)) {
    B.SyncAlphaChannel(false);
    da = B.AlphaChannelOpt();
  }
  const bool wasFull = da && da->Full();
  bool below = false;
  const std::vector<uint8_t> feathered = fS->feather > 0 ? StrokeAlpha(C) : std::vector<uint8_t>{};
  std::vector<TRGB> colours(static_cast<size_t>(n));
  std::vector<uint8_t> alphas(static_cast<size_t>(n));
  const TVXPixelFormat pf = B.PixelFormat();
  const bool direct = VXMergeRowFormat(pf);
  const int bpp = pf == vx8g ? 1 : pf == vx32RGB ? 4 : 3;
  const int eraseT = static_cast<int>(Round(fEraserOpacity * 255));
  const TVXRenderOperation op = fOperation;
  for (int y = C.Top; y < C.Bottom; ++y) {
    fOverlay.ReadRow(y, C.Left, n, colours.data(), alphas.data());
    if (!feathered.empty())
      std::memcpy(alphas.data(), feathered.data() + static_cast<size_t>(y - C.Top) * static_cast<size_t>(n),
                  static_cast<size_t>(n));
    const bool any = std::any_of(alphas.begin(), alphas.end(), [](uint8_t v) { return v != 0; });
    // Unpainted pixels change nothing, except in compositing where the image's own alpha is 0.
    if (!any && !(compositing && da)) continue;
    uint8_t* arow = da ? static_cast<uint8_t*>(da->GetRow(y)) : nullptr;
    uint8_t* brow = direct ? static_cast<uint8_t*>(B.GetRow(y)) : nullptr;
    if (arow) arow += C.Left;
    if (brow) brow += static_cast<ptrdiff_t>(C.Left) * bpp;
    if (compositing) {
      if (direct) {
        if (brow) VXMergeRowWithAlpha(colours.data(), alphas.data(), brow, pf, arow, n, fTransparency, op, y);
      } else {
        for (int i = 0; i < n; ++i) {
          uint8_t* ap = arow ? arow + i : nullptr;
          if (alphas[static_cast<size_t>(i)] == 0 && (!ap || *ap != 0)) continue;
          TRGB d = B.Pixels(C.Left + i, y);
          VXMergePixelWithAlpha(colours[static_cast<size_t>(i)], VXMergeWeight(alphas[static_cast<size_t>(i)], fTransparency, 1.0),
                                d, ap, op, y);
          B.SetPixels(C.Left + i, y, d);
        }
      }
      if (arow)
        for (int i = 0; i < n && !below; ++i) below = arow[i] != 255;
    } else if (arow && (brow || !direct)) {
      for (int i = 0; i < n; ++i) {
        const int s = alphas[static_cast<size_t>(i)];
        if (!s) continue;
        int w;
        if (eraser) {
          arow[i] = static_cast<uint8_t>(std::max<int64_t>(0, arow[i] - Round(fEraserOpacity * s)));
          w = std::min(eraseT, s);
        } else {
          arow[i] = static_cast<uint8_t>(std::clamp<int64_t>(Round(fTransparency / 255.0 * s), 0, 255));
          w = s;
        }
        below = below || arow[i] != 255;
        const TRGB src = colours[static_cast<size_t>(i)];
        if (!direct) {
          B.SetPixels(C.Left + i, y, Blend(src, w, B.Pixels(C.Left + i, y), op, y));
        } else if (bpp == 1) {
          const TRGB dc{brow[i], brow[i], brow[i]};
          const TRGB c = op == vxlNormal ? src : VXRenderOp(op, src, dc, y);
          brow[i] = Toward(brow[i], VXGreyOf(c), w);
        } else {
          uint8_t* p = brow + static_cast<ptrdiff_t>(i) * bpp;
          const TRGB r = Blend(src, w, TRGB{p[0], p[1], p[2]}, op, y);
          p[0] = r.b;
          p[1] = r.g;
          p[2] = r.r;
        }
      }
    }
    if (direct) B.FreeRow(y);
    if (da) da->FreeRow(y);
  }
  // The channel stays full only when it was and nothing below 255 was written; it can only turn
  // full when nothing below 255 was written, which takes a look at all of it.
  if (da) {
    if (below) da->SetFull(false);
    else if (!wasFull) da->SyncFull();
  }
}

}  // namespace vx
