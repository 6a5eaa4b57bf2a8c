#pragma once
// The stamp of a brush stroke, built once when the stroke starts and laid down at every stamp
// position: its size, the alpha of each of its pixels and, for the fills whose colours vary, the
// colours.
//
// A shape stamp (ellipse, rectangle, rounded rectangle, turned or not) keeps its alpha as runs of
// equal coverage per row from the rasteriser: memory grows with the outline, not the area. Very
// large shapes keep nothing and rasterise the part a stamp needs each time. An image stamp keeps
// the image's colours and alpha as planes.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bitmap/pixel_formats.h"
#include "platform/raster.h"

namespace vx {

class TVXBitmap;

// Alpha of the pixels [X, X + Count) of a stamp row: Alpha[i] when Alpha is set, else Value.
struct TVXStampSegment {
  int32_t X = 0, Count = 0;
  const uint8_t* Alpha = nullptr;
  uint8_t Value = 0;
};

class TVXBrushStamp {
public:
  // Largest side kept as runs; larger shapes are rasterised per stamp.
  static constexpr int kCachedSide = 16384;

  void Clear();
  // A Width x Height shape filling its box (centre in the middle of the box).
  void BuildShape(int Width, int Height, const TVXShapeGeometry& Shape, bool AntiAlias);
  // Colours of a shape stamp from a gradient laid over the shape (no call: one colour).
  void SetGradient(TVXGDIPlusGradient Direction, TColor From, TColor To);
  // The image's colours and alpha (255 without an alpha channel), its alpha multiplied by the
  // coverage of the inscribed ellipse when CutEllipse. False when the image is empty.
  bool BuildImage(TVXBitmap& Image, bool CutEllipse);

  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  bool IsEmpty() const { return fWidth <= 0 || fHeight <= 0; }
  // Whether the stamp has colours of its own (gradient or image); otherwise the stroke colour.
  bool HasColors() const { return fGradient.has_value() || !fColors.empty(); }

  // Calls f(row, segments, count) for the rows of Window (stamp coordinates) holding non-zero
  // alpha, with the segments clipped to Window's columns, left to right.
  template <class F>
  void Visit(const TRect& Window, F&& f) const;
  // Colours of the n pixels from (x, row) of the stamp.
  void Colors(int x, int row, int n, TRGB* Out) const;

private:
  int fWidth = 0, fHeight = 0;
  TVXShapeGeometry fShape;
  std::unique_ptr<TVXShapeRaster> fRaster;
  // Cached runs: row r's runs are fRuns[fRowStart[r] .. fRowStart[r + 1]).
  std::vector<uint32_t> fRowStart;
  std::vector<TVXCoverageRun> fRuns;
  bool fCached = false;
  std::optional<TVXShapeGradient> fGradient;
  // Image planes.
  std::vector<TRGB> fColors;
  std::vector<uint8_t> fAlpha;
};

template <class F>
void TVXBrushStamp::Visit(const TRect& Window, F&& f) const {
  const TRect w = IntersectRect(Window, TRect{0, 0, fWidth, fHeight});
  if (w.IsEmpty()) return;
  std::vector<TVXStampSegment> segs;
  if (!fAlpha.empty()) {
    for (int r = w.Top; r < w.Bottom; ++r) {
      const TVXStampSegment s{w.Left, w.Width(), fAlpha.data() + static_cast<size_t>(r) * static_cast<size_t>(fWidth) + w.Left, 0};
      f(r, &s, size_t{1});
    }
    return;
  }
  auto runs = [&](int r, const TVXCoverageRun* run, size_t n) {
    segs.clear();
    for (size_t i = 0; i < n; ++i) {
      const int32_t a = std::max(run[i].X, w.Left), b = std::min(run[i].X + run[i].Count, w.Right);
      if (b > a) segs.push_back(TVXStampSegment{a, b - a, nullptr, run[i].Value});
    }
    if (!segs.empty()) f(r, segs.data(), segs.size());
  };
  if (fCached) {
    for (int r = w.Top; r < w.Bottom; ++r)
      runs(r, fRuns.data() + fRowStart[static_cast<size_t>(r)], fRowStart[static_cast<size_t>(r) + 1] - fRowStart[static_cast<size_t>(r)]);
  } else if (fRaster) {
    fRaster->Scan(w, runs);
  }
}

}  // namespace vx
