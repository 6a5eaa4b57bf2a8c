#include "proc/channel_split.h"

#include <algorithm>

#include "base/exception.h"
#include "base/math.h"

namespace vx {

namespace {

// Reports Trunc(y * (100 / H)) after row y, with 100 / H computed once.
class RowProgress {
public:
  RowProgress(const TVXProgressSink& sink, int height) : fSink(sink), fStep(height > 0 ? 100.0 / height : 0) {}
  void Row(int y) const {
    if (fSink) fSink.OnProgress(fSink.Sender, static_cast<int>(Trunc(y * fStep)));
  }

private:
  const TVXProgressSink& fSink;
  double fStep;
};

const TVXDataAccess kWriteOnly{vxdWrite};
const TVXDataAccess kReadOnly{vxdRead};

// Targets are overwritten whole, so their rows need not be read back from disk storage, unless
// the target is also the image being read.
TVXDataAccess TargetAccess(const TVXBitmap& Target, const TVXBitmap& Source) {
  return &Target == &Source ? TVXDataAccess{vxdRead, vxdWrite} : kWriteOnly;
}

// Writes the value v into the three bytes of each of n pixels from the source byte `index`.
inline void ExtractRow(const uint8_t* s, uint8_t* d, int n, int index) {
  for (int x = 0; x < n; ++x, s += 3, d += 3) {
    uint8_t v = s[index];
    d[0] = v;
    d[1] = v;
    d[2] = v;
  }
}

struct HSV {
  int h, s, v;
};

HSV ToHSV(uint8_t R, uint8_t G, uint8_t B) {
  auto scale = [](uint8_t c) { return static_cast<int>(Round(c / 255.0 * 99)); };
  int r = scale(R), g = scale(G), b = scale(B);
  int V = std::max({r, g, b}), m = std::min({r, g, b});
  int S = V == 0 ? 0 : (V - m) * 99 / V;
  int H = 0;
  if (S != 0) {
    int d = V - m;
    if (V == r) H = (g - b) * 60 / d;
    else if (V == g) H = (b - r) * 60 / d + 120;
    else H = (r - g) * 60 / d + 240;
    if (H < 0) H += 360;
  }
  return HSV{H, S, V};
}

uint8_t HSVGrey(const HSV& c, int channel) {
  switch (channel) {
    case 1: return static_cast<uint8_t>(Trunc(c.s / 99.0 * 255));
    case 2: return static_cast<uint8_t>(Trunc(c.v / 99.0 * 255));
    default: return static_cast<uint8_t>(Trunc(c.h / 359.0 * 255));
  }
}

}  // namespace

void SplitChannelsRGB(TVXBitmap& Source, TVXBitmap& R, TVXBitmap& G, TVXBitmap& B, const TVXProgressSink& Progress) {
  if (Source.PixelFormat() != vx24RGB) return;
  const int w = Source.Width(), h = Source.Height();
  for (TVXBitmap* t : {&R, &G, &B}) t->Allocate(w, h, vx24RGB);
  TVXBitmapAccessGuard gs(Source, kReadOnly), gr(R, TargetAccess(R, Source)), gg(G, TargetAccess(G, Source)),
      gb(B, TargetAccess(B, Source));
  RowProgress progress(Progress, h);
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(Source.ScanLine(y));
    auto* dr = static_cast<uint8_t*>(R.ScanLine(y));
    auto* dg = static_cast<uint8_t*>(G.ScanLine(y));
    auto* db = static_cast<uint8_t*>(B.ScanLine(y));
    if (s && dr && dg && db) {
      for (int x = 0; x < w; ++x, s += 3, dr += 3, dg += 3, db += 3) {
        uint8_t b = s[0], g = s[1], r = s[2];
        dr[0] = dr[1] = dr[2] = r;
        dg[0] = dg[1] = dg[2] = g;
        db[0] = db[1] = db[2] = b;
      }
    }
    progress.Row(y);
  }
  for (TVXBitmap* t : {&R, &G, &B}) t->Changed();
}

std::unique_ptr<TVXBitmap> ExtractChannelRGB(TVXBitmap& Source, int Index, const TVXProgressSink& Progress) {
  if (Source.PixelFormat() != vx24RGB) return nullptr;
  Index = std::clamp(Index, 0, 2);
  const int w = Source.Width(), h = Source.Height();
  auto result = std::make_unique<TVXBitmap>(w, h, vx24RGB);
  TVXBitmapAccessGuard gs(Source, kReadOnly), gd(*result, kWriteOnly);
  RowProgress progress(Progress, h);
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(Source.ScanLine(y));
    auto* d = static_cast<uint8_t*>(result->ScanLine(y));
    if (s && d) ExtractRow(s, d, w, Index);
    progress.Row(y);
  }
  return result;
}

void MergeChannelsRGB(TVXBitmap& Target, TVXBitmap& R, TVXBitmap& G, TVXBitmap& B, const TVXProgressSink& Progress) {
  if (R.PixelFormat() != vx24RGB || G.PixelFormat() != vx24RGB || B.PixelFormat() != vx24RGB)
    throw EVXException("Bitmaps are not 24bit");
  if (R.Width() != G.Width() || G.Width() != B.Width() || R.Height() != G.Height() || G.Height() != B.Height())
    throw EVXException("Bitmaps are not same size");
  const int w = R.Width(), h = R.Height();
  Target.Allocate(w, h, vx24RGB);
  // The target may be one of the channel images: then it must stay readable.
  bool aliased = &Target == &R || &Target == &G || &Target == &B;
  TVXBitmapAccessGuard gt(Target, aliased ? TVXDataAccess{vxdRead, vxdWrite} : kWriteOnly);
  TVXBitmapAccessGuard gr(R, aliased ? R.Access() : kReadOnly), gg(G, aliased ? G.Access() : kReadOnly),
      gb(B, aliased ? B.Access() : kReadOnly);
  RowProgress progress(Progress, h);
  for (int y = 0; y < h; ++y) {
    const auto* r = static_cast<const uint8_t*>(R.ScanLine(y));
    const auto* g = static_cast<const uint8_t*>(G.ScanLine(y));
    const auto* b = static_cast<const uint8_t*>(B.ScanLine(y));
    auto* d = static_cast<uint8_t*>(Target.ScanLine(y));
    if (r && g && b && d) {
      for (int x = 0; x < w; ++x, r += 3, g += 3, b += 3, d += 3) {
        // Red averages all three bytes of its image; green and blue weigh their own byte twice.
        unsigned red = (r[2] + r[1] + r[0]) / 3u;
        unsigned green = (g[1] + g[1] + g[0]) / 3u;
        unsigned blue = (b[0] + b[1] + b[0]) / 3u;
        d[0] = static_cast<uint8_t>(blue);
        d[1] = static_cast<uint8_t>(green);
        d[2] = static_cast<uint8_t>(red);
      }
    }
    progress.Row(y);
  }
  Target.Changed();
}

void SplitChannelsHSV(TVXBitmap& Source, TVXBitmap& H, TVXBitmap& S, TVXBitmap& V, const TVXProgressSink& Progress) {
  if (Source.PixelFormat() != vx24RGB) return;
  const int w = Source.Width(), h = Source.Height();
  for (TVXBitmap* t : {&H, &S, &V}) t->Allocate(w, h, vx24RGB);
  TVXBitmapAccessGuard gs(Source, kReadOnly), gh(H, TargetAccess(H, Source)), gsat(S, TargetAccess(S, Source)),
      gv(V, TargetAccess(V, Source));
  RowProgress progress(Progress, h);
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(Source.ScanLine(y));
    uint8_t* d[3] = {static_cast<uint8_t*>(H.ScanLine(y)), static_cast<uint8_t*>(S.ScanLine(y)),
                     static_cast<uint8_t*>(V.ScanLine(y))};
    if (s && d[0] && d[1] && d[2]) {
      for (int x = 0; x < w; ++x, s += 3) {
        HSV c = ToHSV(s[2], s[1], s[0]);
        for (int ch = 0; ch < 3; ++ch) {
          uint8_t v = HSVGrey(c, ch);
          d[ch][0] = d[ch][1] = d[ch][2] = v;
          d[ch] += 3;
        }
      }
    }
    progress.Row(y);
  }
  for (TVXBitmap* t : {&H, &S, &V}) t->Changed();
}

std::unique_ptr<TVXBitmap> ExtractChannelHSV(TVXBitmap& Source, int Channel, const TVXProgressSink& Progress) {
  if (Source.PixelFormat() != vx24RGB) return nullptr;
  if (Channel < 0 || Channel > 2) Channel = 0;
  const int w = Source.Width(), h = Source.Height();
  auto result = std::make_unique<TVXBitmap>(w, h, vx24RGB);
  TVXBitmapAccessGuard gs(Source, kReadOnly), gd(*result, kWriteOnly);
  RowProgress progress(Progress, h);
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(Source.ScanLine(y));
    auto* d = static_cast<uint8_t*>(result->ScanLine(y));
    if (s && d) {
      for (int x = 0; x < w; ++x, s += 3, d += 3) d[0] = d[1] = d[2] = HSVGrey(ToHSV(s[2], s[1], s[0]), Channel);
    }
    progress.Row(y);
  }
  return result;
}

}  // namespace vx
