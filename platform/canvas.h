#pragma once
// TVXCanvas: a drawing surface, what the desktop toolkit's canvas is to a window or a bitmap.
// Here it draws into a TVXBitmap (the view's back buffer, or any other bitmap), limited by an
// optional clip rectangle. Bitmaps draw themselves onto it (TVXBitmap::RenderToCanvas...).
#include "base/types.h"

namespace vx {

class TVXBitmap;

class TVXCanvas {
public:
  explicit TVXCanvas(TVXBitmap& Target) : fTarget(&Target) {}

  TVXBitmap& Bitmap() const { return *fTarget; }

  // Drawing is limited to the clip rectangle (bitmap coordinates, exclusive right and bottom)
  // while one is set, to the whole bitmap otherwise.
  bool HasClipRect() const { return fHasClip; }
  const TRect& ClipRect() const { return fClip; }
  void SetClipRect(const TRect& r) {
    fClip = r;
    fHasClip = true;
  }
  void RemoveClipRect() { fHasClip = false; }

private:
  TVXBitmap* fTarget;
  TRect fClip{};
  bool fHasClip = false;
};

}  // namespace vx
