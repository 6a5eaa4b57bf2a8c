#pragma once
// IVXIOView: what the IO component needs of the image view it loads into. The view implements
// it; tests stand in for it until then. The component never owns the view: it asks the view's
// component for free notification and drops the reference when the view goes away.
#include "base/object.h"
#include "io/read_layers.h"

namespace vx {

class TVXBitmap;

// Private window messages a view receives from loads running on worker threads.
constexpr int VX_MSG_UPDATE = 8024;
constexpr int VX_MSG_PROGRESS = 8028;
constexpr int VX_MSG_ENDWORK = 8029;
constexpr int VX_MSG_IMAGELOADED = 8033;

class IVXIOView {
public:
  virtual ~IVXIOView() = default;
  // The view as a component (for free notification); never null.
  virtual TVXComponent* IOViewComponent() = 0;
  // The bitmap of the current layer (null when it has none).
  virtual TVXBitmap* IOViewBitmap() = 0;
  virtual bool IOViewBitmapValid() = 0;
  // Asks the view to give its current layer a bitmap.
  virtual void IOViewCreateBitmap() = 0;
  // Whether loads into the view run in the background, and waiting until none runs.
  virtual bool IOViewAsyncLoading() = 0;
  virtual void IOViewWaitForImageReady() = 0;
  // Whether the view sits in a parent window (messages and events reach it only then).
  virtual bool IOViewHasParent() = 0;
  // Sets the update reason "loaded by the IO component" and repaints.
  virtual void IOViewUpdate() = 0;
  virtual void IOViewImageChange() = 0;
  // Posts one of the VX_MSG_ messages to the view's window.
  virtual void IOViewPostMessage(int Msg, int WParam) = 0;
  // Fires the view's OnImageLoaded (when assigned) with Sender.
  virtual void IOViewImageLoaded(TVXObject* Sender) = 0;
  virtual int IOViewLayersCount() = 0;
  // Takes the layers a layered file gave: they replace the view's layers (the first becomes the
  // background layer) or go on top of them.
  virtual void IOViewSetLayers(TVXReadLayerList& Layers, bool Replace) = 0;
  virtual void IOViewClearModified() = 0;
};

}  // namespace vx
