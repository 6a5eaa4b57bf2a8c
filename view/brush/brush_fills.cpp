// TVXBrushEngine: laying one stamp down. Shape and image stamps merge into the overlay (alpha
// takes the larger value, colours blend by the stamp's alpha); the spray and texture fills draw
// straight into it; the smart eraser works on the image itself.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math.h"
#include "view/brush/brush_private.h"

namespace vx {

namespace {

// Colour of an overlay pixel (o, alpha oa) after a stamp pixel (s, alpha v > 0) lands on it:
// the stamp's colour weighted by its alpha over the pixel's own, weighted by what is left of its
// alpha. A pixel nothing was painted on takes the stamp's colour as it is.
inline TRGB Mix(TRGB s, int v, TRGB o, int oa) {
  const int64_t ws = int64_t{v} * 255, wd = int64_t{255 - v} * oa, den = ws + wd;
  return TRGB{static_cast<uint8_t>(RoundDivEven(s.b * ws + o.b * wd, den)),
              static_cast<uint8_t>(RoundDivEven(s.g * ws + o.g * wd, den)),
              static_cast<uint8_t>(RoundDivEven(s.r * ws + o.r * wd, den))};
}

uint64_t TileKey(int x, int y) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(y >> 6)) << 32) | static_cast<uint32_t>(x >> 6);
}

}  // namespace

void TVXBrushEngine::MergeStamp(int64_t sx, int64_t sy) {
  const TRect win = fOverlay.Window();
  const TRect sw{Sat(win.Left - sx), Sat(win.Top - sy), Sat(win.Right - sx), Sat(win.Bottom - sy)};
  std::vector<TRGB> colours;
  fStamp.Visit(sw, [&](int r, const TVXStampSegment* seg, size_t n) {
    const int y = static_cast<int>(sy + r);
    size_t k = 0;
    fOverlay.Pieces(y, sx + seg[0].X, sx + seg[n - 1].X + seg[n - 1].Count, true,
                    [&](int px, int cnt, uint8_t* a, TRGB* c) {
      const int64_t c0 = px - sx, c1 = c0 + cnt;  // the stamp columns of this piece
      while (k < n && seg[k].X + seg[k].Count <= c0) ++k;
      for (size_t j = k; j < n && seg[j].X < c1; ++j) {
        const int64_t from = std::max<int64_t>(seg[j].X, c0), to = std::min<int64_t>(seg[j].X + seg[j].Count, c1);
        const auto len = static_cast<size_t>(to - from);
        uint8_t* ap = a + (from - c0);
        const uint8_t* sa = seg[j].Alpha ? seg[j].Alpha + (from - seg[j].X) : nullptr;
        const uint8_t v = seg[j].Value;
        if (!c) {
          if (sa) {
            for (size_t i = 0; i < len; ++i) ap[i] = std::max(ap[i], sa[i]);
          } else if (v == 255) {
            std::memset(ap, 255, len);
          } else {
            for (size_t i = 0; i < len; ++i) ap[i] = std::max(ap[i], v);
          }
          continue;
        }
        colours.resize(len);
        fStamp.Colors(static_cast<int>(from), r, static_cast<int>(len), colours.data());
        TRGB* cp = c + (from - c0);
        for (size_t i = 0; i < len; ++i) {
          const uint8_t sv = sa ? sa[i] : v;
          if (!sv) continue;
          cp[i] = Mix(colours[i], sv, cp[i], ap[i]);
          ap[i] = std::max(ap[i], sv);
        }
      }
    });
  });
}

void TVXBrushEngine::SprayAt(int64_t sx, int64_t sy) {
  const Settings& s = *fS;
  const int w = s.w, h = s.h;
  if (std::min(w, h) < 2) return;
  // Round(min(w, h) x density) + 1 dots; more than a few per pixel would change nothing.
  const double cap = 4.0 * w * h;
  const double want = std::clamp(std::min(w, h) * s.sprayDensity, 0.0, cap);
  const int64_t count = Round(want) + 1;
  const bool circle = s.shape == vxcsCircle;
  const double hw = w / 2, hh = h / 2;
  const int lo = s.texMin, hi = s.texMax;
  for (int64_t k = 0; k < count; ++k) {
    int rx = 0, ry = 0;
    bool ok = false;
    // A dot outside the circle is drawn again (the centre always lies inside, so this ends).
    for (int tries = 0; tries < 64 && !ok; ++tries) {
      rx = Random(w);
      ry = Random(h);
      const double ex = (rx - hw) / hw, ey = (ry - hh) / hh;
      ok = !circle || ex * ex + ey * ey <= 1.0;
    }
    if (!ok) continue;
    TRGB* c = nullptr;
    uint8_t* a = fOverlay.Pixel(Sat(sx + rx), Sat(sy + ry), true, &c);
    if (!a) continue;
    if (c) *c = s.color;
    if (s.fill == vxbfSpray) {
      *a = 255;
    } else {
      const int cur = *a;
      int v = Random(static_cast<int>(Round((hi - lo) * double(256 - cur) * (256 - cur) / 65025.0)) + 1) + std::max(lo, cur);
      if (v == cur && cur > 0 && hi > 0) ++v;
      *a = static_cast<uint8_t>(std::min(255, v));
    }
  }
}

void TVXBrushEngine::TextureAt(int64_t sx, int64_t sy) {
  const Settings& s = *fS;
  if (std::min(s.w, s.h) < 2) return;
  // The stamp's rectangle with both far edges included, cut to the overlay.
  const TRect area = IntersectRect(TRect{Sat(sx), Sat(sy), Sat(sx + s.w + 1), Sat(sy + s.h + 1)}, fOverlay.Bounds());
  if (area.IsEmpty()) return;
  const int N = area.Width(), M = area.Height();
  const bool circle = s.shape == vxcsCircle, centred = s.fill == vxbfCenteredTexture;
  for (int r = 0; r < M; ++r) {
    int from = 0, to = N - 1;
    if (circle) {
      // A centred span of t pixels: the row's chord of the inscribed ellipse.
      const double k = r + 1 - (M + 1) / 2.0, mm = M + 1.0;
      const int64_t t = Round(N * std::sqrt(std::max(0.0, 1.0 - 4.0 * k * k / (mm * mm))));
      if (t <= 0) continue;
      from = static_cast<int>((N - t) / 2);
      to = static_cast<int>((N - 1 + t) / 2);
      if (to < from) continue;
    }
    const int n = to - from + 1, dy = r - (M - 1) / 2;
    fOverlay.Pieces(area.Top + r, int64_t{area.Left} + from, int64_t{area.Left} + to + 1, true,
                    [&](int px, int cnt, uint8_t* a, TRGB* c) {
      for (int i = 0; i < cnt; ++i) {
        int lo = s.texMin, hi = s.texMax;
        if (centred) {
          // Fades from the centre of the row's span towards the corners.
          const int dx = (px + i - area.Left - from) - (n - 1) / 2;
          const double f = 1.0 - 2.0 * (std::abs(dx) + std::abs(dy)) / (n + M);
          lo = static_cast<int>(std::max<int64_t>(0, Round(s.texMin * f)));
          hi = static_cast<int>(std::max<int64_t>(0, Round(s.texMax * f)));
        }
        const int cur = a[i];
        const int64_t spread = Round(Random(hi - lo) / static_cast<double>(std::max<int64_t>(1, Round(cur * 100 / 255.0))));
        a[i] = static_cast<uint8_t>(std::min<int64_t>(255, spread + std::max(lo, cur)));
        if (c) c[i] = s.color;
      }
    });
  }
}

void TVXBrushEngine::SmartEraseAt(int64_t sx, int64_t sy) {
  TVXBitmap* B = BrushTargetBitmap();
  if (!B || B->IsEmpty()) return;
  const int strengthMax = static_cast<int>(Round(fEraserOpacity * 255));
  if (strengthMax <= 0) return;
  const int W = B->Width(), H = B->Height();
  TVXBitmap* da = B->AlphaChannel();
  if (da && (da->Width() != W || da->Height() != H || da->PixelFormat() != vx8g)) {
    B->SyncAlphaChannel(false);
    da = B->AlphaChannelOpt();
  }
  if (!da) return;
  const double tol = 2.0 * fS->key.Tolerance, band = fS->smartFeather / 255.0;
  const TRGB key = fKey;
  // How close a colour is to the key: 1 within the tolerance, fading to 0 over the feathering band.
  auto closeness = [&](TRGB c) {
    const double dr = c.r - key.r, dg = c.g - key.g, db = c.b - key.b;
    const double d = std::sqrt(dr * dr + dg * dg + db * db) / (255.0 * std::sqrt(3.0));
    if (d <= tol) return 1.0;
    if (band > 0 && d < tol + band) return 1.0 - (d - tol) / band;
    return 0.0;
  };
  const TVXPixelFormat pf = B->PixelFormat();
  const bool direct = pf == vx24RGB || pf == vx32RGB || pf == vx8g;
  const int bpp = pf == vx8g ? 1 : pf == vx32RGB ? 4 : 3;
  bool below = false;
  const TRect sw{Sat(-sx), Sat(-sy), Sat(W - sx), Sat(H - sy)};
  fStamp.Visit(sw, [&](int r, const TVXStampSegment* seg, size_t n) {
    const int y = static_cast<int>(sy + r);
    auto* arow = static_cast<uint8_t*>(da->GetRow(y));
    const auto* brow = direct ? static_cast<const uint8_t*>(B->GetRow(y)) : nullptr;
    if (arow && (brow || !direct)) {
      for (size_t j = 0; j < n; ++j) {
        for (int i = 0; i < seg[j].Count; ++i) {
          const int x = static_cast<int>(sx + seg[j].X + i);
          const int cov = seg[j].Alpha ? seg[j].Alpha[i] : seg[j].Value;
          TRGB col;
          if (!direct) col = B->Pixels(x, y);
          else if (bpp == 1) col = TRGB{brow[x], brow[x], brow[x]};
          else col = TRGB{brow[x * bpp], brow[x * bpp + 1], brow[x * bpp + 2]};
          const double k = closeness(col);
          if (k <= 0) continue;
          const auto strength = static_cast<int>(Round(k * cov / 255.0 * strengthMax));
          if (strength <= 0) continue;
          // Erasing goes as far as the strongest stamp over the pixel, not further with every
          // stamp of the stroke that passes over it.
          auto& t = fErased[TileKey(x, y)];
          if (!t) {
            t = std::make_unique<EraseTile>();
            std::memset(t->strength, 0, sizeof t->strength);
          }
          const int idx = (y & 63) * 64 + (x & 63);
          if (strength <= t->strength[idx]) continue;
          if (t->strength[idx] == 0) t->original[idx] = arow[x];
          t->strength[idx] = static_cast<uint8_t>(strength);
          arow[x] = static_cast<uint8_t>(std::max(0, t->original[idx] - strength));
          below = true;
        }
      }
    }
    if (direct) B->FreeRow(y);
    da->FreeRow(y);
  });
  if (below) da->SetFull(false);
}

void TVXBrushEngine::SampleKey(int x, int y) {
  fKey = TRGB{0, 0, 0};
  TVXBitmap* B = BrushTargetBitmap();
  if (!B || B->IsEmpty()) return;
  const int W = B->Width(), H = B->Height();
  const double rx = 0.8 * fWidth, ry = 0.8 * fHeight;
  const TRect box = IntersectRect(TRect{Sat(static_cast<int64_t>(std::floor(x - rx))), Sat(static_cast<int64_t>(std::floor(y - ry))),
                                        Sat(static_cast<int64_t>(std::ceil(x + rx)) + 1),
                                        Sat(static_cast<int64_t>(std::ceil(y + ry)) + 1)},
                                  TRect{0, 0, W, H});
  fKey = B->Pixels(std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1));
  if (box.IsEmpty()) return;
  const bool elliptical = fShape == vxcsDefault || fShape == vxcsCircle;
  TVXBitmap* alpha = B->AlphaChannelOpt();
  if (alpha && (alpha->Width() != W || alpha->Height() != H)) alpha = nullptr;
  auto use = [&](int px, int py) {
    if (elliptical && rx > 0 && ry > 0) {
      const double ex = (px - x) / rx, ey = (py - y) / ry;
      if (ex * ex + ey * ey > 1.0) return false;
    }
    return !alpha || alpha->Pixels_vx8(px, py) != 0;
  };
  auto bin = [](TRGB c) { return (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3); };
  // The dominant colour: the most frequent 15-bit colour cell, and the mean of its pixels.
  std::vector<uint32_t> counts(32768, 0);
  for (int py = box.Top; py < box.Bottom; ++py)
    for (int px = box.Left; px < box.Right; ++px)
      if (use(px, py)) ++counts[static_cast<size_t>(bin(B->Pixels(px, py)))];
  const auto best = static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  if (counts[static_cast<size_t>(best)] == 0) return;
  uint64_t sr = 0, sg = 0, sb = 0, m = 0;
  for (int py = box.Top; py < box.Bottom; ++py)
    for (int px = box.Left; px < box.Right; ++px) {
      if (!use(px, py)) continue;
      const TRGB c = B->Pixels(px, py);
      if (bin(c) != best) continue;
      sr += c.r;
      sg += c.g;
      sb += c.b;
      ++m;
    }
  fKey = CreateRGB(static_cast<uint8_t>(sr / m), static_cast<uint8_t>(sg / m), static_cast<uint8_t>(sb / m));
}

}  // namespace vx
