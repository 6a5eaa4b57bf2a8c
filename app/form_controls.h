#pragma once
// The toolkit-free description of a window and its controls: what a form designer stores for
// each control (kind, bounds, caption, font, anchors, tab order, check state, click event) and
// the window's own record. A platform binding (app/qt, or the headless hosts of the tests) turns
// the records into widgets and hands user actions back through Click.
#include <cstdint>
#include <string>

#include "base/object.h"
#include "base/set.h"
#include "base/types.h"
#include "bitmap/bitmap.h"
#include "platform/control_host.h"

namespace vx {

class TVantrixView;

enum TVXControlKind : uint8_t { ckLabel, ckButton, ckCheckBox, ckImageView };

// The sides of its parent's client area a control keeps its distance to. A control anchored to
// both opposite sides grows with the parent; to one side only, it keeps its distance to it.
enum TVXAnchorKind : uint8_t { akLeft, akTop, akRight, akBottom };
using TVXAnchors = TVXSet<TVXAnchorKind, uint8_t>;

// Where a window appears when it is shown.
enum TVXFormPosition : uint8_t { poDesigned, poScreenCenter };

// A font as the form stores it: Height is negative for a character height in pixels (without
// the internal leading), at the form's PixelsPerInch.
struct TVXFont {
  std::string Name = "Tahoma";
  int Height = -11;
  bool Bold = false;
  TColor Color = clWindowText;
  // The size in points at PixelsPerInch (-11 at 96 is 8 points).
  int PointSize(int PixelsPerInch) const;
  bool operator==(const TVXFont&) const = default;
};

// One control of a form. Left, Top, Width and Height are the current bounds in the parent's client
// area; the form moves them when its client size changes, following Anchors.
class TVXFormControl : public TVXObject {
public:
  TVXFormControl(std::string AName, TVXControlKind AKind, int ALeft, int ATop, int AWidth, int AHeight);

  const std::string& Name() const { return fName; }
  TVXControlKind Kind() const { return fKind; }
  // The current bounds, set at construction and moved by ApplyAnchors.
  int Left() const { return fLeft; }
  int Top() const { return fTop; }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  const std::string& Caption() const { return fCaption; }
  void SetCaption(const std::string& v) { fCaption = v; }
  const TVXFont& Font() const { return fFont; }
  void SetFont(const TVXFont& v) { fFont = v; }
  TVXAnchors Anchors() const { return fAnchors; }
  void SetAnchors(TVXAnchors v) { fAnchors = v; }
  int TabOrder() const { return fTabOrder; }  // -1: not a tab stop
  void SetTabOrder(int v) { fTabOrder = v; }
  TVXCursor Cursor() const { return fCursor; }
  void SetCursor(TVXCursor v) { fCursor = v; }
  // The view a ckImageView control holds (not owned).
  TVantrixView* View() const { return fView; }
  void SetView(TVantrixView* v) { fView = v; }
  TVXNotifyEvent OnClick;

  TRect BoundsRect() const { return TRect{fLeft, fTop, fLeft + fWidth, fTop + fHeight}; }
  // The bounds the control was designed with, in a parent of the form's designed client size.
  TRect DesignedRect() const { return fDesigned; }
  // Places the control for a parent client area of ClientWidth x ClientHeight, given the size
  // the form was designed with.
  void ApplyAnchors(int DesignedClientWidth, int DesignedClientHeight, int ClientWidth, int ClientHeight);

  // The check state of a check box. Changing it fires OnClick, as a click does.
  bool Checked() const { return fChecked; }
  void SetChecked(bool Value);
  // What a user's click does: a check box toggles (and fires OnClick through SetChecked); any
  // other control fires OnClick.
  void Click();

private:
  std::string fName;
  TVXControlKind fKind;
  int fLeft, fTop, fWidth, fHeight;
  std::string fCaption;
  TVXFont fFont;
  TVXAnchors fAnchors{akLeft, akTop};
  int fTabOrder = -1;
  TVXCursor fCursor = crDefault;
  TVantrixView* fView = nullptr;
  TRect fDesigned;
  bool fChecked = false;
};

// The window's own record.
struct TVXFormWindow {
  std::string Caption;
  int Left = 0, Top = 0;
  int ClientWidth = 0, ClientHeight = 0;
  TVXFormPosition Position = poDesigned;
  TColor Color = clBtnFace;
  TVXFont Font;
  int PixelsPerInch = 96;
  int TextHeight = 13;
};

// The top-left corner that centres a Width x Height window in Area; a window larger than Area
// starts at Area's top-left so that its frame stays reachable.
TPoint VXCenteredOrigin(const TRect& Area, int Width, int Height);

}  // namespace vx
