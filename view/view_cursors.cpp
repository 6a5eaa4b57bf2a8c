// TVantrixView: the cursor shapes the view registers with its window, its own, temporary and
// screen cursors, and the zone cursor (a tool's footprint drawn at the mouse).
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/math.h"
#include "view/vantrix_view.h"

namespace vx {

namespace {

// ---- cursor pictures ----------------------------------------------------------------------------
// 32 x 32 pictures drawn in black and given a white rim so that they show on any image.

constexpr int kCur = 32;

struct TPicture {
  std::vector<uint8_t> px = std::vector<uint8_t>(kCur * kCur, 0);
  int hx = 15, hy = 15;
  void Dot(int x, int y) {
    if (x >= 0 && y >= 0 && x < kCur && y < kCur) px[size_t(y) * kCur + x] = 1;
  }
  void Line(int x1, int y1, int x2, int y2) {
    const int n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (int i = 0; i <= n; ++i)
      Dot(x1 + int(Round(double(x2 - x1) * i / std::max(n, 1))), y1 + int(Round(double(y2 - y1) * i / std::max(n, 1))));
  }
  void Circle(int cx, int cy, int r) {
    for (int a = 0; a < 360; a += 2) {
      const double t = a * 3.14159265358979 / 180;
      Dot(cx + int(Round(std::cos(t) * r)), cy + int(Round(std::sin(t) * r)));
    }
  }
  void Box(int x1, int y1, int x2, int y2) {
    Line(x1, y1, x2, y1);
    Line(x2, y1, x2, y2);
    Line(x2, y2, x1, y2);
    Line(x1, y2, x1, y1);
  }
  // A crosshair of arm length r around the hot spot, with an open centre of gap pixels.
  void Cross(int r, int gap) {
    for (int d = gap; d <= r; ++d) {
      Dot(hx + d, hy);
      Dot(hx - d, hy);
      Dot(hx, hy + d);
      Dot(hx, hy - d);
    }
  }
  void Plus(int cx, int cy) {
    Line(cx - 3, cy, cx + 3, cy);
    Line(cx, cy - 3, cx, cy + 3);
  }
  void Minus(int cx, int cy) { Line(cx - 3, cy, cx + 3, cy); }
  void ArrowHead(int x, int y, int dx, int dy) {  // pointing in direction (dx, dy)
    for (int i = 1; i <= 4; ++i) {
      Line(x - dx * i + dy * i, y - dy * i - dx * i, x - dx * i - dy * i, y - dy * i + dx * i);
    }
  }
  // A horizontal or vertical line with an arrow head pointing outwards at each end.
  void DoubleArrow(int x1, int y1, int x2, int y2) {
    const int dx = (x2 > x1) - (x2 < x1), dy = (y2 > y1) - (y2 < y1);
    Line(x1, y1, x2, y2);
    ArrowHead(x1, y1, -dx, -dy);
    ArrowHead(x2, y2, dx, dy);
  }
  // A diagonal line with an open corner at each end: two 5-pixel strokes back along the axes.
  void DiagonalDoubleArrow(int x1, int y1, int x2, int y2) {
    const int sx = x2 > x1 ? 5 : -5, sy = y2 > y1 ? 5 : -5;
    Line(x1, y1, x2, y2);
    Line(x1, y1, x1 + sx, y1);
    Line(x1, y1, x1, y1 + sy);
    Line(x2, y2, x2 - sx, y2);
    Line(x2, y2, x2, y2 - sy);
  }
  // Black pixels get a white rim; the rest stays transparent.
  void Rim() {
    std::vector<uint8_t> out = px;
    for (int y = 0; y < kCur; ++y)
      for (int x = 0; x < kCur; ++x) {
        if (px[size_t(y) * kCur + x]) continue;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < kCur && ny < kCur && px[size_t(ny) * kCur + nx] == 1) out[size_t(y) * kCur + x] = 2;
          }
      }
    px = out;
  }
};

TPicture Magnifier(bool plus) {
  TPicture p;
  p.hx = p.hy = 11;
  p.Circle(11, 11, 8);
  p.Line(17, 17, 27, 27);
  p.Line(18, 17, 28, 27);
  if (plus) p.Plus(11, 11);
  else p.Minus(11, 11);
  return p;
}

TPicture Crosshair(int arm, int gap, char mark) {
  TPicture p;
  p.Cross(arm, gap);
  if (mark == '+') p.Plus(26, 26);
  if (mark == '-') p.Minus(26, 26);
  return p;
}

TPicture Hand() {
  TPicture p;
  p.hx = 15;
  p.hy = 8;
  for (int f = 0; f < 4; ++f) p.Box(8 + f * 4, 4 + (f == 0 || f == 3 ? 3 : 0), 11 + f * 4, 18);
  p.Box(8, 16, 23, 28);
  p.Line(8, 20, 4, 14);
  p.Line(8, 24, 4, 15);
  return p;
}

TPicture Arrow() {
  TPicture p;
  p.hx = p.hy = 1;
  p.Line(1, 1, 1, 17);
  p.Line(1, 1, 12, 12);
  p.Line(12, 12, 7, 12);
  p.Line(1, 17, 5, 13);
  p.Line(5, 13, 8, 20);
  p.Line(7, 12, 10, 19);
  p.Line(8, 20, 10, 19);
  return p;
}

TPicture Moves(bool h, bool v, bool diag1, bool diag2) {
  TPicture p;
  if (h) p.DoubleArrow(3, 15, 27, 15);
  if (v) p.DoubleArrow(15, 3, 15, 27);
  if (diag1) p.DiagonalDoubleArrow(6, 6, 24, 24);
  if (diag2) p.DiagonalDoubleArrow(24, 6, 6, 24);
  return p;
}

TPicture Rotation(int quarter) {
  TPicture p;
  // Three quarters of a circle with an arrow head at its end, turned by quarter x 90 degrees.
  for (int a = 0; a <= 270; a += 2) {
    const double t = (a + quarter * 90) * 3.14159265358979 / 180;
    p.Dot(15 + int(Round(std::cos(t) * 10)), 15 + int(Round(std::sin(t) * 10)));
  }
  const double t = (270 + quarter * 90) * 3.14159265358979 / 180;
  const int ex = 15 + int(Round(std::cos(t) * 10)), ey = 15 + int(Round(std::sin(t) * 10));
  p.Box(ex - 2, ey - 2, ex + 2, ey + 2);
  return p;
}

TPicture ByName(const std::string& n) {
  if (n == "ZOOMMENO") return Magnifier(false);
  if (n == "ZOOMPIU") return Magnifier(true);
  if (n == "CROCE") return Crosshair(15, 0, 0);
  if (n == "CROCE1") return Crosshair(7, 0, 0);
  if (n == "CROCE3") return Crosshair(10, 2, 0);
  if (n == "CROCE3+") return Crosshair(10, 2, '+');
  if (n == "CROCE3-") return Crosshair(10, 2, '-');
  if (n == "CROCE2") return Crosshair(12, 3, 0);
  if (n == "CROCE2+") return Crosshair(12, 3, '+');
  if (n == "CROCE2-") return Crosshair(12, 3, '-');
  if (n == "MANO") return Hand();
  if (n == "GOMMA") {
    TPicture p;
    p.Box(6, 10, 25, 20);
    p.Line(12, 10, 12, 20);
    return p;
  }
  if (n == "PENNA") {
    TPicture p;
    p.hx = 2;
    p.hy = 29;
    p.Line(2, 29, 26, 5);
    p.Line(4, 29, 28, 5);
    p.Line(2, 27, 26, 3);
    return p;
  }
  if (n == "MOVE") return Moves(true, true, false, false);
  if (n == "MOVEX") return Moves(true, false, false, false);
  if (n == "MOVEY") return Moves(false, true, false, false);
  if (n == "MOVE1") return Moves(false, false, true, false);
  if (n == "MOVE2") return Moves(false, false, false, true);
  if (n.size() == 4 && n.compare(0, 3, "ROT") == 0) return Rotation(n[3] - '1');
  return Arrow();
}

// Resource names of the shapes under the ids 1778 ... 1814, in order. Two names repeat: their
// ids show the same shape.
constexpr std::array<const char*, 37> kCursorNames = {
    "ZOOMMENO", "ZOOMPIU", "CROCE", "GOMMA", "MANO", "PENNA", "CROCE1", "CROCE3", "MOVE2", "MOVEY",
    "MOVE1",    "MOVEX",   "MOVE",  "CROCE3+", "CROCE3-", "CROCE2", "CROCE2+", "CROCE2-", "CROCE2-", "1795",
    "1796",     "1797",    "1798",  "1799",  "1800", "1801", "1802", "1803", "1803", "1805",
    "1806",     "1807",    "1808",  "ROT1",  "ROT2", "ROT3", "ROT4"};

// The pictures live as long as the process: hosts keep pointers to their pixels.
const TPicture& PictureFor(const std::string& Name) {
  static std::map<std::string, TPicture> cache;
  auto it = cache.find(Name);
  if (it == cache.end()) {
    TPicture p = ByName(Name);
    p.Rim();
    it = cache.emplace(Name, std::move(p)).first;
  }
  return it->second;
}

}  // namespace

void TVantrixView::RegisterCursors() {
  if (!fHost) return;
  static_assert(kCursorNames.size() == size_t(kLastViewCursor - kFirstViewCursor + 1));
  for (size_t i = 0; i < kCursorNames.size(); ++i) {
    const TPicture& p = PictureFor(kCursorNames[i]);
    fHost->RegisterCursor(kFirstViewCursor + static_cast<int>(i), TVXCursorPicture{kCur, kCur, p.hx, p.hy, p.px.data()});
  }
}

// ---- own, temporary and screen cursors ---------------------------------------------------------

TVXCursor TVantrixView::ShownCursor() const {
  if (fScreenCursor != crDefault) return fScreenCursor;
  if (fTempCursorSet) return fTempCursor;
  // While a zone cursor is drawn the pointer itself is hidden.
  return ZoneCursorActive() ? crNone : fCursor;
}

void TVantrixView::ApplyCursor() {
  if (fHost) fHost->SetCursor(ShownCursor());
}

void TVantrixView::SetCursor(TVXCursor v) {
  if (OnSetCursor) OnSetCursor(this, v);
  fCursor = v;
  fTempCursorSet = false;
  ApplyCursor();
}

void TVantrixView::SetTempCursor(TVXCursor Value, bool ScreenCursor) {
  if (ZoneCursorActive()) Value = crNone;
  if (OnSetCursor) OnSetCursor(this, Value);
  if (!fAutoCursors) return;
  fTempCursor = Value;
  fTempCursorSet = true;
  if (ScreenCursor) {
    if (!fScreenCursorSaved) {
      fSavedScreenCursor = fScreenCursor;
      fScreenCursorSaved = true;
    }
    fScreenCursor = Value == crDefault ? crArrow : Value;
  }
  ApplyCursor();
}

void TVantrixView::RestoreCursor() {
  fTempCursorSet = false;
  // A remembered screen cursor always comes back: a screen cursor left behind would hide every
  // other cursor for good.
  if (fScreenCursorSaved) {
    fScreenCursor = fSavedScreenCursor;
    fScreenCursorSaved = false;
  }
  ApplyCursor();
}

// ---- zone cursor -------------------------------------------------------------------------------

void TVantrixView::SetZoneCursor(TVXCursorShape v) {
  fZoneCursor = v;
  if (!fZoneOverride) RestoreZoneCursor();
}

void TVantrixView::SetZoneCursorSize(int Width, int Height) {
  fZoneW = std::max(Width, 0);
  fZoneH = std::max(Height, 0);
  if (!fZoneOverride) RestoreZoneCursor();
}

void TVantrixView::ShowZoneCursor(TVXCursorShape Shape, int Width, int Height) {
  if (fMouseInside && ZoneCursorActive()) InvalidateZoneCursor(fMousePos);
  fZoneOverride = true;
  fActiveZone = Shape;
  fActiveZoneW = std::max(Width, 0);
  fActiveZoneH = std::max(Height, 0);
  ApplyCursor();
  if (fMouseInside && ZoneCursorActive()) InvalidateZoneCursor(fMousePos);
}

void TVantrixView::RestoreZoneCursor() {
  ShowZoneCursor(fZoneCursor, fZoneW, fZoneH);
  fZoneOverride = false;
}

// The client rectangle the zone cursor covers with its centre at At: its size in bitmap pixels
// scaled by the zoom.
TRect TVantrixView::ZoneCursorRect(TPoint At) {
  const int w = VXSatRound(fActiveZoneW * fX.Z), h = VXSatRound(fActiveZoneH * fY.Z);
  const int x = At.X - w / 2, y = At.Y - h / 2;
  return TRect{x, y, x + std::max(w, 1), y + std::max(h, 1)};
}

void TVantrixView::InvalidateZoneCursor(TPoint At) {
  if (!fHost) return;
  TRect r = ZoneCursorRect(At);
  // The crosshair reaches a few pixels around the centre even for a tiny zone.
  r = TRect{std::min(r.Left, At.X - 4) - 1, std::min(r.Top, At.Y - 4) - 1, std::max(r.Right, At.X + 5) + 1,
            std::max(r.Bottom, At.Y + 5) + 1};
  fHost->Invalidate(r);
}

// Draws the zone cursor inverted onto the window, only inside Clip (the part just presented:
// elsewhere the window still shows the cursor drawn before, and inverting twice would erase it).
void TVantrixView::DrawZoneCursor(const TRect& Clip) {
  if (!fHost || !ZoneCursorActive() || !fMouseInside) return;
  TVXBitmap& scr = fHost->Screen();
  const TRect clip = IntersectRect(Clip, TRect{0, 0, scr.Width(), scr.Height()});
  if (clip.IsEmpty() || scr.PixelFormat() != vx24RGB) return;
  std::vector<TPoint> pts;
  auto put = [&](int x, int y) { pts.push_back(TPoint{x, y}); };
  const TPoint c = fMousePos;
  const TRect r = ZoneCursorRect(c);
  const int w = r.Width(), h = r.Height();
  if (w > 5 && h > 5) {
    const double a = (w - 1) / 2.0, b = (h - 1) / 2.0, cx = r.Left + a, cy = r.Top + b;
    auto ellipse = [&](double ox, double oy, double ea, double eb, int quadrants) {
      // Outline by scanning both axes so that it has no gaps.
      for (int x = int(std::floor(ox - ea)); x <= int(std::ceil(ox + ea)); ++x) {
        const double t = (x - ox) / std::max(ea, 0.5);
        if (std::abs(t) > 1) continue;
        const double dy = eb * std::sqrt(1 - t * t);
        if (quadrants & 1) put(x, int(Round(oy - dy)));
        if (quadrants & 2) put(x, int(Round(oy + dy)));
      }
      for (int y = int(std::floor(oy - eb)); y <= int(std::ceil(oy + eb)); ++y) {
        const double t = (y - oy) / std::max(eb, 0.5);
        if (std::abs(t) > 1) continue;
        const double dx = ea * std::sqrt(1 - t * t);
        if (quadrants & 4) put(int(Round(ox - dx)), y);
        if (quadrants & 8) put(int(Round(ox + dx)), y);
      }
    };
    switch (fActiveZone) {
      case vxcsCircle: ellipse(cx, cy, a, b, 15); break;
      case vxcsRectangle:
        for (int x = r.Left; x < r.Right; ++x) put(x, r.Top), put(x, r.Bottom - 1);
        for (int y = r.Top + 1; y < r.Bottom - 1; ++y) put(r.Left, y), put(r.Right - 1, y);
        break;
      case vxcsRoundRect: {
        const int rw = std::min(w, h) / 3;
        for (int x = r.Left + rw; x < r.Right - rw; ++x) put(x, r.Top), put(x, r.Bottom - 1);
        for (int y = r.Top + rw; y < r.Bottom - rw; ++y) put(r.Left, y), put(r.Right - 1, y);
        // The corners: quarter ellipses of the corner radius.
        const double q = rw;
        for (int x = 0; x <= rw; ++x) {
          const double t = (rw - x) / std::max(q, 0.5);
          const int d = int(Round(q * (1 - std::sqrt(std::max(0.0, 1 - t * t)))));
          put(r.Left + x, r.Top + d), put(r.Right - 1 - x, r.Top + d);
          put(r.Left + x, r.Bottom - 1 - d), put(r.Right - 1 - x, r.Bottom - 1 - d);
          put(r.Left + d, r.Top + x), put(r.Left + d, r.Bottom - 1 - x);
          put(r.Right - 1 - d, r.Top + x), put(r.Right - 1 - d, r.Bottom - 1 - x);
        }
        break;
      }
      case vxcsDefault: break;
    }
  }
  for (int d = -4; d <= 4; ++d) {
    put(c.X + d, c.Y);
    if (d != 0) put(c.X, c.Y + d);
  }
  // Each pixel is inverted once, however many shape parts pass through it.
  std::sort(pts.begin(), pts.end(), [](const TPoint& p, const TPoint& q) { return p.Y != q.Y ? p.Y < q.Y : p.X < q.X; });
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  for (const TPoint& p : pts) {
    if (!clip.Contains(p)) continue;
    auto* row = static_cast<uint8_t*>(scr.ScanLine(p.Y));
    if (!row) continue;
    uint8_t* px = row + size_t(p.X) * 3;
    px[0] = uint8_t(~px[0]);
    px[1] = uint8_t(~px[1]);
    px[2] = uint8_t(~px[2]);
  }
  fHost->Flush(clip);
}

}  // namespace vx
