// TVXBitmap: alpha channel operations (removal with blending, replacement, detaching, resizing to
// the owner, single values, fills and gradients, RGBA synchronisation, transparent colours,
// feathering) and the Full flag.
//
// Every operation works row by row through ScanLine, holding at most one row of each bitmap at a
// time, so vxFile storage (one working row per bitmap) and both row origins work unchanged. The
// channel is brought to the owner's size and to vx8g before it is read.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

#include "base/math.h"
#include "bitmap/bitmap.h"
#include "platform/colors.h"

namespace vx {

namespace {

uint8_t ClampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

bool AllBytes255(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 255) return false;
  return true;
}

// The channel an alpha operation works on: the bitmap itself when it is an alpha channel, else its
// channel (created on demand when Create), of the owner's size and in vx8g.
TVXBitmap* Channel(TVXBitmap& owner, bool Create) {
  if (owner.IsAlpha()) return &owner;
  TVXBitmap* a = Create ? owner.AlphaChannel() : owner.AlphaChannelOpt();
  if (a && (a->Width() != owner.Width() || a->Height() != owner.Height() || a->PixelFormat() != vx8g)) {
    owner.SyncAlphaChannel(false);
    a = owner.AlphaChannelOpt();
  }
  return a;
}

// ---- resampling of a vx8g channel ------------------------------------------------------------
// (Local to the channel: nearest neighbour without antialiasing, a separable cubic filter with it.)

// Source index of destination index i for nearest-neighbour sampling of pixel centres.
int NearestIndex(int64_t i, int64_t srcLen, int64_t dstLen) {
  return static_cast<int>(std::min<int64_t>((2 * i + 1) * srcLen / (2 * dstLen), srcLen - 1));
}

void ResampleNearest(TVXBitmap& src, TVXBitmap& dst) {
  const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
  std::vector<int> xs(static_cast<size_t>(dw));
  for (int x = 0; x < dw; ++x) xs[static_cast<size_t>(x)] = NearestIndex(x, sw, dw);
  std::vector<uint8_t> srow(static_cast<size_t>(sw));
  int loaded = -1;
  TVXBitmapAccessGuard rd(src, TVXDataAccess{vxdRead});
  TVXBitmapAccessGuard wr(dst, TVXDataAccess{vxdWrite});
  for (int y = 0; y < dh; ++y) {
    const int sy = NearestIndex(y, sh, dh);
    if (sy != loaded) {
      const auto* s = static_cast<const uint8_t*>(src.ScanLine(sy));
      if (s) std::memcpy(srow.data(), s, srow.size());
      else std::fill(srow.begin(), srow.end(), uint8_t{255});
      loaded = sy;
    }
    auto* d = static_cast<uint8_t*>(dst.ScanLine(y));
    if (!d) continue;
    for (int x = 0; x < dw; ++x) d[x] = srow[static_cast<size_t>(xs[static_cast<size_t>(x)])];
  }
}

// Catmull-Rom cubic (a = -0.5).
double Cubic(double x) {
  constexpr double a = -0.5;
  x = std::fabs(x);
  if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
  if (x < 2) return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
  return 0;
}

// Weights of source indices First .. First + Weights.size() - 1 for one destination index;
// indices beyond the edges are folded onto the edge pixels.
struct TContrib {
  int First = 0;
  std::vector<double> Weights;
};

std::vector<TContrib> CubicContribs(int srcLen, int dstLen) {
  std::vector<TContrib> out(static_cast<size_t>(dstLen));
  const double scale = static_cast<double>(dstLen) / srcLen;
  const double stretch = scale < 1 ? scale : 1.0;  // shrinking widens the filter
  const double support = 2.0 / stretch;
  for (int i = 0; i < dstLen; ++i) {
    const double centre = (i + 0.5) / scale - 0.5;
    const int lo = static_cast<int>(std::floor(centre - support)) + 1;
    const int hi = static_cast<int>(std::floor(centre + support));
    const int clo = std::clamp(lo, 0, srcLen - 1), chi = std::clamp(hi, 0, srcLen - 1);
    TContrib& c = out[static_cast<size_t>(i)];
    c.First = clo;
    c.Weights.assign(static_cast<size_t>(chi - clo + 1), 0.0);
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      const double w = Cubic((j - centre) * stretch);
      c.Weights[static_cast<size_t>(std::clamp(j, 0, srcLen - 1) - clo)] += w;
      sum += w;
    }
    if (sum != 0)
      for (double& w : c.Weights) w /= sum;
  }
  return out;
}

void ResampleCubic(TVXBitmap& src, TVXBitmap& dst) {
  const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
  const std::vector<TContrib> cx = CubicContribs(sw, dw), cy = CubicContribs(sh, dh);
  // Horizontally resampled source rows, from source row `base` on; the rows a destination row
  // needs only move down the image, so each source row is read once.
  std::deque<std::vector<double>> rows;
  int base = 0;
  TVXBitmapAccessGuard rd(src, TVXDataAccess{vxdRead});
  TVXBitmapAccessGuard wr(dst, TVXDataAccess{vxdWrite});
  std::vector<double> acc(static_cast<size_t>(dw));
  for (int y = 0; y < dh; ++y) {
    const TContrib& c = cy[static_cast<size_t>(y)];
    const int first = c.First, last = c.First + static_cast<int>(c.Weights.size()) - 1;
    while (!rows.empty() && base < first) {
      rows.pop_front();
      ++base;
    }
    if (rows.empty()) base = first;
    while (base + static_cast<int>(rows.size()) <= last) {
      const int sy = base + static_cast<int>(rows.size());
      const auto* s = static_cast<const uint8_t*>(src.ScanLine(sy));
      std::vector<double> h(static_cast<size_t>(dw), 255.0);
      if (s) {
        for (int x = 0; x < dw; ++x) {
          const TContrib& k = cx[static_cast<size_t>(x)];
          double v = 0;
          for (size_t i = 0; i < k.Weights.size(); ++i) v += k.Weights[i] * s[k.First + static_cast<int>(i)];
          h[static_cast<size_t>(x)] = v;
        }
      }
      rows.push_back(std::move(h));
    }
    std::fill(acc.begin(), acc.end(), 0.0);
    for (size_t i = 0; i < c.Weights.size(); ++i) {
      const std::vector<double>& h = rows[static_cast<size_t>(first - base) + i];
      for (int x = 0; x < dw; ++x) acc[static_cast<size_t>(x)] += c.Weights[i] * h[static_cast<size_t>(x)];
    }
    auto* d = static_cast<uint8_t*>(dst.ScanLine(y));
    if (!d) continue;
    for (int x = 0; x < dw; ++x)
      d[x] = static_cast<uint8_t>(std::clamp<int64_t>(Round(acc[static_cast<size_t>(x)]), 0, 255));
  }
}

// ---- rectangle fills of a channel ------------------------------------------------------------

// Fills the inclusive rectangle (clipped) with s, or with a gradient from s to e along Direction,
// and keeps Full. The gradient runs over the clipped rectangle: position i goes from 0 at its
// first column (row) to n at its last, the value being s + MulDiv(i, e - s, n); a single column
// (row) takes s.
void FillChannelRect(TVXBitmap& a, int x1, int y1, int x2, int y2, int s, int e, bool gradient,
                     TVXGradientDirection Direction) {
  const int w = a.Width(), h = a.Height();
  if (a.IsEmpty() || !ClipInclusive(x1, y1, x2, y2, w, h)) return;
  const int n = !gradient ? 0 : Direction == gdHorizontal ? x2 - x1 : y2 - y1;
  const int d = e - s;
  auto value = [&](int i) { return n == 0 ? s : static_cast<int>(s + MulDiv(i, d, n)); };
  std::vector<uint8_t> line(static_cast<size_t>(x2 - x1 + 1));
  if (!gradient || Direction == gdVertical) std::fill(line.begin(), line.end(), static_cast<uint8_t>(s));
  else
    for (int x = x1; x <= x2; ++x) line[static_cast<size_t>(x - x1)] = static_cast<uint8_t>(value(x - x1));
  // Rows overwritten over their whole width need not be read back from a file.
  TVXBitmapAccessGuard guard(a, x1 == 0 && x2 == w - 1 ? TVXDataAccess{vxdWrite} : TVXDataAccess{vxdRead, vxdWrite});
  for (int y = y1; y <= y2; ++y) {
    if (gradient && Direction == gdVertical) std::fill(line.begin(), line.end(), static_cast<uint8_t>(value(y - y1)));
    if (auto* row = static_cast<uint8_t*>(a.ScanLine(y))) std::memcpy(row + x1, line.data(), line.size());
  }
  // The values written include s (and e when the span has more than one position): below 255
  // they clear Full; all 255 keeps a Full channel full and may make another one full.
  const int lowest = n > 0 ? std::min(s, e) : s;
  if (lowest < 255) a.SetFull(false);
  else if (!a.Full()) a.SyncFull();
}

// ---- feathering ------------------------------------------------------------------------------

// Exact squared distance transform of one row (lower envelope of parabolas): d[q] = min over p of
// (q - p)^2 + f[p].
void DistanceTransform1D(const std::vector<double>& f, std::vector<double>& d, std::vector<int>& v,
                         std::vector<double>& z) {
  const int n = static_cast<int>(f.size());
  constexpr double inf = std::numeric_limits<double>::infinity();
  int k = 0;
  v[0] = 0;
  z[0] = -inf;
  z[1] = inf;
  auto at = [&](int q) { return f[static_cast<size_t>(q)] + static_cast<double>(q) * q; };
  for (int q = 1; q < n; ++q) {
    double s = (at(q) - at(v[static_cast<size_t>(k)])) / (2.0 * (q - v[static_cast<size_t>(k)]));
    while (s <= z[static_cast<size_t>(k)]) {
      --k;
      s = (at(q) - at(v[static_cast<size_t>(k)])) / (2.0 * (q - v[static_cast<size_t>(k)]));
    }
    ++k;
    v[static_cast<size_t>(k)] = q;
    z[static_cast<size_t>(k)] = s;
    z[static_cast<size_t>(k) + 1] = inf;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[static_cast<size_t>(k) + 1] < q) ++k;
    const double dq = q - v[static_cast<size_t>(k)];
    d[static_cast<size_t>(q)] = dq * dq + f[static_cast<size_t>(v[static_cast<size_t>(k)])];
  }
}

// Scales every alpha value by min(1, dist / (depth + 1)), dist being the distance from the pixel
// to the nearest transparent pixel (alpha 0), the outside of the image counting as transparent:
// the depth pixels nearest an edge ramp up, the rest keep their value. Rows are read through a
// window of depth + 1 rows ahead, so memory stays at (depth + 1) rows whatever the image size.
// Returns whether every value ends 255.
bool FeatherChannel(TVXBitmap& a, int depth, bool quick) {
  const int w = a.Width(), h = a.Height();
  const int64_t R = static_cast<int64_t>(depth) + 1;
  const int ringRows = static_cast<int>(std::min<int64_t>(R, h));
  constexpr int kNone = std::numeric_limits<int>::max();
  std::vector<uint8_t> ring(static_cast<size_t>(ringRows) * static_cast<size_t>(w));
  auto slot = [&](int r) { return ring.data() + static_cast<size_t>(r % ringRows) * static_cast<size_t>(w); };
  std::vector<int> lastZero(static_cast<size_t>(w), -1);   // the row above the image is transparent
  std::vector<int> nextZero(static_cast<size_t>(w), kNone); // first transparent loaded row >= y
  int loaded = 0;
  auto load = [&](int r) {
    uint8_t* dst = slot(r);
    if (const auto* s = static_cast<const uint8_t*>(a.ScanLine(r))) std::memcpy(dst, s, static_cast<size_t>(w));
    else std::fill(dst, dst + w, uint8_t{0});
    for (int x = 0; x < w; ++x)
      if (dst[x] == 0 && nextZero[static_cast<size_t>(x)] == kNone) nextZero[static_cast<size_t>(x)] = r;
  };

  std::vector<double> f(static_cast<size_t>(w) + 2), dist(static_cast<size_t>(w) + 2), z(static_cast<size_t>(w) + 3);
  std::vector<int> env(static_cast<size_t>(w) + 2);
  std::vector<int64_t> vert(static_cast<size_t>(w));
  std::vector<uint8_t> out(static_cast<size_t>(w));
  bool full = true;
  for (int y = 0; y < h; ++y) {
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(y) + R - 1, h - 1);  // rows y .. y+R-1
    while (loaded <= want) load(loaded++);
    const uint8_t* cur = slot(y);
    for (int x = 0; x < w; ++x) {
      const auto xi = static_cast<size_t>(x);
      if (cur[x] == 0) lastZero[xi] = y;
      if (nextZero[xi] != kNone && nextZero[xi] < y) {  // passed: look for the next one in the window
        nextZero[xi] = kNone;
        for (int r = y; r < loaded; ++r)
          if (slot(r)[x] == 0) {
            nextZero[xi] = r;
            break;
          }
      }
      const int64_t up = y - lastZero[xi];
      const int64_t down = nextZero[xi] != kNone ? nextZero[xi] - y : (loaded >= h ? h - y : R);
      vert[xi] = std::min({up, down, R});
    }
    // Horizontal pass; the columns left and right of the image are transparent.
    if (quick) {
      // City-block distance: two sweeps.
      int64_t run = 0;
      for (int x = 0; x < w; ++x) dist[static_cast<size_t>(x)] = static_cast<double>(run = std::min(run + 1, vert[static_cast<size_t>(x)]));
      run = 0;
      for (int x = w - 1; x >= 0; --x) {
        run = std::min(run + 1, vert[static_cast<size_t>(x)]);
        dist[static_cast<size_t>(x)] = std::min(dist[static_cast<size_t>(x)], static_cast<double>(run));
      }
    } else {
      f[0] = f[static_cast<size_t>(w) + 1] = 0;
      for (int x = 0; x < w; ++x) {
        const auto v = static_cast<double>(vert[static_cast<size_t>(x)]);
        f[static_cast<size_t>(x) + 1] = v * v;
      }
      DistanceTransform1D(f, dist, env, z);
      for (int x = 0; x < w; ++x) dist[static_cast<size_t>(x)] = std::sqrt(dist[static_cast<size_t>(x) + 1]);
    }
    for (int x = 0; x < w; ++x) {
      const double dd = dist[static_cast<size_t>(x)];
      const uint8_t v = cur[x];
      out[static_cast<size_t>(x)] = dd >= static_cast<double>(R) ? v : static_cast<uint8_t>(Round(v * dd / static_cast<double>(R)));
    }
    full = full && AllBytes255(out.data(), out.size());
    if (auto* row = static_cast<uint8_t*>(a.ScanLine(y))) std::memcpy(row, out.data(), out.size());
  }
  return full;
}

}  // namespace

// ---- Full ------------------------------------------------------------------------------------

// Full := every pixel holds the maximum of its format, read as every meaningful byte of every row
// being 255. Two formats are read by value instead: the padding bits after the last pixel of a
// vx1g row do not count, and vx32f compares each value with 1.0 (its white). An empty bitmap is
// not full.
void TVXBitmap::SyncFull() {
  if (IsEmpty()) {
    fFull = false;
    return;
  }
  const int w = Width(), h = Height();
  const TVXPixelFormat pf = PixelFormat();
  const auto bytes = static_cast<size_t>((static_cast<int64_t>(w) * BitCount() + 7) / 8);
  TVXBitmapAccessGuard rd(*this, TVXDataAccess{vxdRead});
  bool full = true;
  for (int y = 0; y < h && full; ++y) {
    const auto* row = static_cast<const uint8_t*>(ScanLine(y));
    if (!row) {
      full = false;
      break;
    }
    switch (pf) {
      case vx1g: {
        const auto whole = static_cast<size_t>(w / 8);
        full = AllBytes255(row, whole);
        if (full && w % 8 != 0) {
          const auto mask = static_cast<uint8_t>(0xFF00 >> (w % 8));
          full = (row[whole] & mask) == mask;
        }
        break;
      }
      case vx32f:
        for (int x = 0; x < w && full; ++x) {
          float v;
          std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
          full = v == 1.0f;
        }
        break;
      default:
        full = AllBytes255(row, bytes);
        break;
    }
  }
  fFull = full;
}

// ---- removal, replacement, detaching, size ---------------------------------------------------

// Blends c over the background k with alpha a as c := k + floor(a × (c − k) / 256), computed as
// k + ((a × 1024 × (c − k)) >> 18). A fully opaque pixel (a = 255) keeps its colour exactly: the
// formula alone would leave it one step short wherever c > k.
void TVXBitmap::RemoveAlphaChannel(bool Merge, TColor BackgroundColor) {
  if (fIsAlpha || !fAlphaChannel) return;
  if (Merge && PixelFormat() == vx24RGB && !IsEmpty()) {
    TVXBitmap* a = Channel(*this, false);
    const TColor bg = VXColorToRGB(BackgroundColor);
    const int k[3] = {GetBValue(bg), GetGValue(bg), GetRValue(bg)};  // in TRGB byte order
    const int w = Width(), h = Height();
    TVXBitmapAccessGuard rd(*a, TVXDataAccess{vxdRead});
    bool full = true;
    for (int y = 0; y < h; ++y) {
      auto* row = static_cast<uint8_t*>(ScanLine(y));
      const auto* al = static_cast<const uint8_t*>(a->ScanLine(y));
      if (!row || !al) {
        full = false;
        continue;
      }
      for (int x = 0; x < w; ++x) {
        const int av = al[x];
        uint8_t* p = row + static_cast<size_t>(x) * 3;
        if (av != 255)
          for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(k[i] + ((av * 1024 * (p[i] - k[i])) >> 18));
        full = full && p[0] == 255 && p[1] == 255 && p[2] == 255;
      }
    }
    fFull = full;
  }
  FreeAlphaChannel();
  Changed();
}

void TVXBitmap::ReplaceAlphaChannel(std::unique_ptr<TVXBitmap> Value) {
  // Already this bitmap's channel (or this bitmap itself): keep the single owner there is.
  if (Value && (Value.get() == fAlphaChannel.get() || Value.get() == this)) {
    (void)Value.release();
    return;
  }
  if (fIsAlpha) return;  // an alpha channel has no channel of its own; Value is freed
  fAlphaChannel = std::move(Value);
  if (fAlphaChannel) {
    fAlphaChannel->FreeAlphaChannel();
    fAlphaChannel->fIsAlpha = true;
    fAlphaChannel->SetOrigin(fOrigin);
    if (!IsEmpty()) Channel(*this, false);  // converted to vx8g and resized when it does not fit
  }
  Changed();
}

std::unique_ptr<TVXBitmap> TVXBitmap::DetachAlphaChannel(bool CreateIfNotExists) {
  if (fIsAlpha) return nullptr;
  if (!fAlphaChannel && CreateIfNotExists) GetAlphaChannel();
  std::unique_ptr<TVXBitmap> result = std::move(fAlphaChannel);
  if (result) Changed();
  return result;
}

void TVXBitmap::SyncAlphaChannel(bool AntiAlias) {
  if (fIsAlpha) return;
  if (!fAlphaChannel) {
    GetAlphaChannel();
    return;
  }
  TVXBitmap& a = *fAlphaChannel;
  if (!a.IsEmpty() && a.PixelFormat() != vx8g) a.SetPixelFormat(vx8g);
  const int w = Width(), h = Height();
  if (a.Width() != w || a.Height() != h || a.PixelFormat() != vx8g) {
    if (a.IsEmpty() || IsEmpty()) {
      // Nothing to resample from (or to): a fresh, opaque channel of this size.
      FreeAlphaChannel();
      GetAlphaChannel();
      return;
    }
    auto resized = std::make_unique<TVXBitmap>();
    resized->fIsAlpha = true;
    resized->fLocation = a.fLocation == vxTBitmap ? vxMemory : a.fLocation;
    resized->fOrigin = fOrigin;
    if (resized->Allocate(w, h, vx8g)) {
      if (AntiAlias) ResampleCubic(a, *resized);
      else ResampleNearest(a, *resized);
    }
    fAlphaChannel = std::move(resized);
  }
  fAlphaChannel->SyncFull();
}

// ---- single values and fills -----------------------------------------------------------------

uint8_t TVXBitmap::Alpha(int x, int y) {
  TVXBitmap* a = Channel(*this, true);
  if (!a || x < 0 || y < 0 || x >= a->Width() || y >= a->Height()) return 0;
  return a->Pixels_vx8(x, y);
}

void TVXBitmap::SetAlpha(int x, int y, uint8_t Value) {
  TVXBitmap* a = Channel(*this, true);
  if (!a || x < 0 || y < 0 || x >= a->Width() || y >= a->Height()) return;
  a->SetPixels_vx8(x, y, Value);  // clears the channel's Full below 255
  if (Value != 255) fFull = false;
  Changed();
}

void TVXBitmap::AlphaFill(int Value) {
  TVXBitmap* a = Channel(*this, true);
  if (!a) return;
  a->Fill(ClampByte(Value));
  if (a != this) Changed();
}

void TVXBitmap::AlphaFill(int StartValue, int EndValue, TVXGradientDirection Direction) {
  AlphaFillRect(0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), StartValue, EndValue,
                Direction);
}

void TVXBitmap::AlphaFillRect(int x1, int y1, int x2, int y2, int Value) {
  TVXBitmap* a = Channel(*this, true);
  if (!a) return;
  FillChannelRect(*a, x1, y1, x2, y2, ClampByte(Value), ClampByte(Value), false, gdHorizontal);
  a->Changed();
  if (a != this) Changed();
}

void TVXBitmap::AlphaFillRect(int x1, int y1, int x2, int y2, int StartValue, int EndValue,
                              TVXGradientDirection Direction) {
  TVXBitmap* a = Channel(*this, true);
  if (!a) return;
  FillChannelRect(*a, x1, y1, x2, y2, ClampByte(StartValue), ClampByte(EndValue), true, Direction);
  a->Changed();
  if (a != this) Changed();
}

// ---- RGBA, transparent colours, feathering ---------------------------------------------------

void TVXBitmap::SynchronizeRGBA(bool RGBAtoAlpha, bool UpdatePixelFormat) {
  if (fIsAlpha) return;
  if (RGBAtoAlpha) {
    if (PixelFormat() == vx32RGB && !IsEmpty()) {
      TVXBitmap* a = Channel(*this, true);
      const int w = Width(), h = Height();
      bool full = true;
      {
        TVXBitmapAccessGuard rd(*this, TVXDataAccess{vxdRead});
        TVXBitmapAccessGuard wr(*a, TVXDataAccess{vxdWrite});
        for (int y = 0; y < h; ++y) {
          const auto* row = static_cast<const uint8_t*>(ScanLine(y));
          auto* al = static_cast<uint8_t*>(a->ScanLine(y));
          if (!row || !al) {
            full = false;
            continue;
          }
          for (int x = 0; x < w; ++x) {
            al[x] = row[static_cast<size_t>(x) * 4 + 3];
            full = full && al[x] == 255;
          }
        }
      }
      a->SetFull(full);
      if (UpdatePixelFormat) SetPixelFormat(vx24RGB);  // the channel stays with the image
    }
  } else {
    if (UpdatePixelFormat && !IsEmpty() && PixelFormat() != vx32RGB) SetPixelFormat(vx32RGB);
    if (PixelFormat() == vx32RGB && !IsEmpty()) {
      // Without a channel the image is opaque: the fourth bytes become 255 and no channel is made.
      TVXBitmap* a = Channel(*this, false);
      const int w = Width(), h = Height();
      std::optional<TVXBitmapAccessGuard> rd;
      if (a) rd.emplace(*a, TVXDataAccess{vxdRead});
      for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(ScanLine(y));
        const auto* al = a ? static_cast<const uint8_t*>(a->ScanLine(y)) : nullptr;
        if (!row) continue;
        for (int x = 0; x < w; ++x) row[static_cast<size_t>(x) * 4 + 3] = al ? al[x] : 255;
      }
    }
  }
  Changed();
}

void TVXBitmap::SetTransparentColors(TRGB MinColor, TRGB MaxColor, int Alpha) {
  if (fIsAlpha || IsEmpty()) return;
  const TVXPixelFormat pf = PixelFormat();
  if (pf != vx24RGB && pf != vx32RGB && pf != vx1g) return;
  TVXBitmap* a = Channel(*this, true);
  if (!a || a->IsEmpty()) return;
  const uint8_t av = ClampByte(Alpha);
  const int w = Width(), h = Height();
  auto inRange = [&](uint8_t r, uint8_t g, uint8_t b) {
    return r >= MinColor.r && r <= MaxColor.r && g >= MinColor.g && g <= MaxColor.g && b >= MinColor.b &&
           b <= MaxColor.b;
  };
  const bool whiteTarget = MinColor.r != 0;  // vx1g: the white pixels, else the black ones
  // Only vx32RGB rows are written (their fourth bytes take the channel).
  TVXBitmapAccessGuard guard(*this, pf == vx32RGB ? TVXDataAccess{vxdRead, vxdWrite} : TVXDataAccess{vxdRead});
  bool full = true;
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(ScanLine(y));
    auto* al = static_cast<uint8_t*>(a->ScanLine(y));
    if (!row || !al) {
      full = false;
      continue;
    }
    for (int x = 0; x < w; ++x) {
      bool hit = false;
      switch (pf) {
        case vx24RGB: {
          const uint8_t* p = row + static_cast<size_t>(x) * 3;
          hit = inRange(p[2], p[1], p[0]);
          break;
        }
        case vx32RGB: {
          const uint8_t* p = row + static_cast<size_t>(x) * 4;
          hit = inRange(p[2], p[1], p[0]);
          break;
        }
        default:
          hit = ((row[x >> 3] & (0x80 >> (x & 7))) != 0) == whiteTarget;
          break;
      }
      if (hit) al[x] = av;
      if (pf == vx32RGB) row[static_cast<size_t>(x) * 4 + 3] = al[x];
      full = full && al[x] == 255;
    }
  }
  a->SetFull(full);
  a->Changed();
  Changed();
}

void TVXBitmap::SetTransparentColors(TColor MinColor, TColor MaxColor, int Alpha) {
  const TColor lo = VXColorToRGB(MinColor), hi = VXColorToRGB(MaxColor);
  SetTransparentColors(CreateRGB(GetRValue(lo), GetGValue(lo), GetBValue(lo)),
                       CreateRGB(GetRValue(hi), GetGValue(hi), GetBValue(hi)), Alpha);
}

void TVXBitmap::FeatherAlphaEdges(int FeatherDepth, bool Quick) {
  if (fIsAlpha || !fAlphaChannel || FeatherDepth <= 0) return;
  TVXBitmap* a = Channel(*this, false);
  if (!a || a->IsEmpty()) return;
  a->SetFull(FeatherChannel(*a, FeatherDepth, Quick));
  a->Changed();
  Changed();
}

}  // namespace vx
