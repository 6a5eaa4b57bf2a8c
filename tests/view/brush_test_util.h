#pragma once
// Shared by the brush tests: a brush painting into a bitmap of its own with the undo steps
// recorded, and an independent reference of the coverage of a disc.
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "tests/disc_area.h"
#include "view/brush/brush_engine.h"

namespace vx::test {

struct BrushRig {
  TVXBitmap image;
  TVXBrushEngine brush;
  std::vector<std::string> undo;  // captions with the operation, "Paint Brush/127"

  BrushRig(int w, int h, TVXPixelFormat pf, TColor fill = clBlack) {
    image.Allocate(w, h, pf);
    image.Fill(fill);
    brush.SetTargetBitmap(&image);
    brush.SetBackground(RGBColor(0xF0, 0xF0, 0xF0));
    brush.SetRandomSeed(1234);
    brush.OnSaveUndo = [this](const std::string& c, int op) { undo.push_back(c + "/" + std::to_string(op)); };
  }
  // Red component of a pixel whatever the format.
  int At(int x, int y) { return image.Pixels(x, y).r; }
  void Stroke(std::initializer_list<TPoint> points, bool snap = false) {
    auto p = points.begin();
    brush.Press(p->X, p->Y, snap);
    bool painted;
    for (++p; p != points.end(); ++p) brush.Move(p->X, p->Y, painted);
    brush.Release();
  }
};

// Coverage (0..255) of a d x d stamp holding the disc of diameter d.
inline std::vector<double> DiscStamp(int d) {
  std::vector<double> c(static_cast<size_t>(d) * static_cast<size_t>(d));
  for (int y = 0; y < d; ++y)
    for (int x = 0; x < d; ++x) c[static_cast<size_t>(y * d + x)] = 255.0 * DiscPixelArea(d / 2.0, d / 2.0, d / 2.0, x, y);
  return c;
}

}  // namespace vx::test
