#pragma once
// TVXUserInteraction: the base of the view's mouse tools. The view owns a fixed list of them and
// asks each enabled one, in list order, whether the back buffer must be rendered again before a
// paint, to draw into the back buffer before it is presented, to draw onto the window after it,
// and to react to image changes. This is the part the paint pipeline needs; the mouse and key
// operations belong to the interaction framework.
#include "base/object.h"
#include "base/types.h"

namespace vx {

class TVantrixView;

class TVXUserInteraction : public TVXObject {
public:
  explicit TVXUserInteraction(TVantrixView* Parent) : fParent(Parent) {}

  TVantrixView* GetParent() const { return fParent; }
  bool Enabled() const { return fEnabled; }
  virtual void SetEnabled(bool Value) { fEnabled = Value; }

  // Draws into the view's back buffer before it is presented.
  virtual void PaintBackBuffer() {}
  // Draws onto the window (the host's screen) after the back buffer was presented in UpdateRect.
  virtual void PaintRect(const TRect& /*UpdateRect*/) {}
  // True when the back buffer must be rendered again before the next paint.
  virtual bool NeedBackBufferUpdate() { return false; }
  // The view's image changed: forget state that referred to the old image.
  virtual void ImageChanged() {
    if (!fOwnChanges) Reset();
  }
  virtual void Reset() {}

protected:
  // While true, image changes the interaction makes itself do not reset it.
  bool fOwnChanges = false;
  // The interaction is cancelled when the view's interaction set changes.
  bool fCancelOnModeChange = false;

private:
  TVantrixView* fParent;
  bool fEnabled = false;
};

}  // namespace vx
