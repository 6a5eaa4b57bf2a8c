#pragma once
// TVXCanvas: simple drawing into a TVXBitmap, the stand-in for the desktop toolkit's canvas. It
// fills rectangles with solid or hatched brushes, draws lines, outlines, 3-D edges and gradients,
// copies and stretches other bitmaps, and scales colours in a rectangle. Every operation is
// clipped to the target bitmap and to an optional clip rectangle; colours may be system colours.
// Rectangles have exclusive Right and Bottom. Any pixel format can be drawn into; 24-bit targets
// take the fast paths. A canvas reads the target's size when it is made: make a new one after
// the target is resized.
#include <cstdint>

#include "base/types.h"
#include "bitmap/fill_value.h"

namespace vx {

class TVXBitmap;

enum TVXBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

struct TVXBrush {
  TColor Color = clWhite;
  TVXBrushStyle Style = bsSolid;
  // Colour of the gaps between hatch lines; clNone leaves them untouched (transparent).
  TColor HatchBackground = clNone;
};

struct TVXPen {
  TColor Color = clBlack;
};

class TVXCanvas {
public:
  explicit TVXCanvas(TVXBitmap& Target);

  TVXBitmap& Target() { return fTarget; }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }

  TVXBrush Brush;
  TVXPen Pen;

  // Drawing is limited to Rect (intersected with the target) until ClearClip.
  void SetClipRect(const TRect& Rect);
  void ClearClip();
  TRect ClipRect() const { return fClip; }

  // Fills Rect with the brush (nothing for bsClear). Hatch patterns are 8 x 8 pixels aligned to
  // the target's origin.
  void FillRect(const TRect& Rect);
  // Fills Rect with one colour.
  void FillRect(const TRect& Rect, TColor Color);
  // A one-pixel outline just inside Rect, in the pen colour.
  void FrameRect(const TRect& Rect);
  // A line from (x1, y1) to (x2, y2), both ends included, in the pen colour.
  void Line(int x1, int y1, int x2, int y2);
  void SetPixel(int x, int y, TColor Color);
  // A two-pixel 3-D edge just inside Rect, drawn with the system edge colours: sunken looks
  // pressed in (dark at the top left), raised the other way.
  void DrawEdge(const TRect& Rect, bool Sunken);
  // A linear gradient over Rect from From to To (top to bottom for gdVertical, left to right
  // for gdHorizontal).
  void GradientFill(const TRect& Rect, TColor From, TColor To, bool Vertical);
  // Multiplies each colour channel of the pixels of Rect by Factor (0..1 darkens).
  void ScaleColors(const TRect& Rect, double Factor);
  // Copies Source unscaled with its top-left corner at (x, y).
  void Draw(int x, int y, TVXBitmap& Source);
  // Copies Source scaled to Rect (nearest pixel: target column x takes source column
  // Trunc((x - Rect.Left) x source width / Rect width), rows alike). When Source has the target's
  // pixel format (and, for vx8p, its palette) the stored pixels are copied unchanged; otherwise
  // each colour goes through the converting accessors.
  void StretchDraw(const TRect& Rect, TVXBitmap& Source);

private:
  TRect Clipped(const TRect& Rect) const;
  void Span(int y, int x1, int x2, TColor Color);  // x2 exclusive, already clipped
  void PutPixel(int x, int y, TColor Color);        // clipped
  const TVXFillPixel& Encode(TColor Color);

  TVXBitmap& fTarget;
  int fWidth = 0, fHeight = 0;
  TRect fClip;
  bool fCacheValid = false;
  TColor fCachedColor = 0;
  TVXFillPixel fCachedPixel;
};

// The bitwise complement of a colour (system colours resolved first).
TColor VXInvertColor(TColor Color);

}  // namespace vx
