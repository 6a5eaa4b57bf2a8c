#pragma once
// IVXProcView: what the processing component needs of the image view it is bound to. The view
// implements it; until then tests stand in for it. The component never owns the view: it asks
// the view's component for free notification and registers a bitmap-change callback with it.
#include <cstdint>
#include <functional>

#include "base/object.h"
#include "base/stream.h"
#include "base/types.h"
#include "proc/undo_store.h"

namespace vx {

class TVXBitmap;
class TVXMask;
class TVXPlatformBitmap;

// Called by the view with a change code: 0 its bitmap object changed (another layer became
// current, a legacy bitmap was replaced), 1 the view is going away, 2 its image changed.
using TVXBitmapChangeEvent = std::function<void(TVXObject* Sender, int Change)>;
// A registration of such a callback; null means none.
using TVXBitmapChangeHandle = const void*;

class IVXProcView {
public:
  virtual ~IVXProcView() = default;

  // The view as a component (for free notification); never null.
  virtual TVXComponent* ProcViewComponent() = 0;

  // Returns once no background load into the view is running.
  virtual void WaitForImageReady() = 0;
  // The bitmap of the current layer; null when the view keeps its image in a legacy platform
  // bitmap or the current layer holds no bitmap.
  virtual TVXBitmap* VXBitmap() = 0;
  // The legacy platform bitmap of a view that has no VXBitmap; null otherwise.
  virtual TVXPlatformBitmap* LegacyBitmap() = 0;
  // Whether the current layer holds a valid bitmap to work on.
  virtual bool VXBitmapValid() = 0;

  // Layers: count, current index, and the bitmap of one layer (null for a layer without one).
  virtual int LayersCount() = 0;
  virtual int LayersCurrent() = 0;
  virtual TVXBitmap* LayerBitmap(int Index) = 0;

  // Selection: whether there is one, its mask (may be null) and its polygon points.
  virtual bool Selected() = 0;
  virtual TVXMask* SelectionMask() = 0;
  virtual const TPoint* SelectionPolygon(int& Count) = 0;

  // After the component changed the image: set the update reason to "image edited" and repaint.
  virtual void UpdateImageEdited() = 0;
  // Tells the view (and its listeners) that its image changed.
  virtual void ImageChange() = 0;

  virtual TVXBitmapChangeHandle RegisterBitmapChangeEvent(TVXBitmapChangeEvent Callback, TVXComponent* Component) = 0;
  // Nothing for a null handle or one that is not registered.
  virtual void RemoveBitmapChangeEvent(TVXBitmapChangeHandle Handle) = 0;

  // The colour that canvas and clearing operations fill with (the view's background colour).
  // A view without one answers white.
  virtual TColor ViewBackground() { return clWhite; }

  // The undo sources other than the image (selection, vector objects, layers): the view writes
  // them to Stream, or reads them back from it (positioned at 0). False when it cannot.
  virtual bool SaveUndoData(TVXUndoSource Source, TVXStream& Stream) = 0;
  virtual bool LoadUndoData(TVXUndoSource Source, TVXStream& Stream) = 0;
};

}  // namespace vx
