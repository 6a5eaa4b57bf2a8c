#pragma once
// TVXView: the base of the image views. It keeps the list of bitmap-change callbacks through
// which bound components (processing, input/output, tools) learn that the view's bitmap object
// was replaced (0), that the view goes away (1) or that its image changed (2), and declares the
// paint-lock and image-change operations that the concrete view implements.
#include <memory>
#include <vector>

#include "base/object.h"
#include "proc/proc_view.h"

namespace vx {

class TVXView : public TVXComponent {
public:
  explicit TVXView(TVXComponent* AOwner = nullptr) : TVXComponent(AOwner) {}
  // Calls each remaining callback with 1 unless the derived view did so already.
  ~TVXView() override;

  // Appends a callback (Component is the registering component, kept as data) and returns the
  // registration as its handle.
  TVXBitmapChangeHandle RegisterBitmapChangeEvent(TVXBitmapChangeEvent Callback, TVXComponent* Component);
  // Removes a registration; nothing for a null handle or one that is not registered.
  void RemoveBitmapChangeEvent(TVXBitmapChangeHandle Handle);
  // Calls every registered callback, in registration order, with (this, Change).
  virtual void CallBitmapChangeEvents(int Change);
  int BitmapChangeEventCount() const { return static_cast<int>(fBitmapChange.size()); }

  virtual void LockPaint() = 0;
  virtual int UnlockPaint() = 0;
  virtual int NPUnlockPaint() = 0;
  // The image changed; ChangeSource tells who changed it.
  virtual void ImageChange(int /*ChangeSource*/) {}

protected:
  // Tells the callbacks that the view is going away (Change 1) and frees them. Views call this
  // first thing in their destructor, while the whole object can still answer the callbacks.
  void ReleaseBitmapChangeEvents();

private:
  struct TRecord {
    TVXBitmapChangeEvent Callback;
    TVXComponent* Data = nullptr;
  };
  std::vector<std::unique_ptr<TRecord>> fBitmapChange;
  bool fReleased = false;
};

}  // namespace vx
