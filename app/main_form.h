#pragma once
// TForm1: the main window of Chromasplit Demo without its toolkit. It holds the window record,
// the five image views with the windows that host them, the records of the labels, buttons and
// check box, and the four event handlers. The user opens an image into the source view; the form
// splits it into grey red, green and blue images in the three channel views, where the user paints
// with a round white or black brush; "Update >" merges the channels into the destination view.
// Photos that record how the camera was held load upright into the source view. A file dropped on
// the window opens as one chosen in "Open..." does.
//
// The views live in windows made by a host factory: headless hosts by default (tests, tools), Qt
// widgets in app/qt. Everything else a platform does with the form (showing the controls, turning
// clicks into Click calls, showing a busy cursor) goes through the records and the hooks below.
// Exceptions raised by the library inside a handler leave the handler and reach the caller, which
// is the platform's event loop; the form stays usable.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/form_controls.h"
#include "base/object.h"
#include "platform/control_host.h"
#include "view/vantrix_view.h"

namespace vx {

// Makes the windows of a form's views and puts controls where the form's layout says.
struct TVXFormHosts {
  // The window of a view control (called once per view, in the form's table order).
  std::function<std::unique_ptr<IVXControlHost>(const TVXFormControl& Control)> Create;
  // Moves and sizes a control to its current bounds; Host is its view's window, or null for
  // controls without one. May be empty.
  std::function<void(const TVXFormControl& Control, IVXControlHost* Host)> Place;
};

// Headless windows (TVXHeadlessHost) of each view's outer size, resized with the layout.
TVXFormHosts VXHeadlessFormHosts();

class TForm1 : public TVXComponent {
public:
  // Creates the controls and the views in their windows, then runs FormCreate.
  explicit TForm1(TVXFormHosts Hosts = VXHeadlessFormHosts(), TVXComponent* AOwner = nullptr);
  ~TForm1() override;

  // The window's record (caption, designed place and size, font); the client size follows
  // SetClientSize.
  const TVXFormWindow& Window() const { return fWindow; }

  // ---- the fields, in declaration order ----
  std::unique_ptr<TVantrixView> VantrixViewDest;
  std::unique_ptr<TVantrixView> VantrixViewSrc;
  std::unique_ptr<TVantrixView> vxvR;
  std::unique_ptr<TVantrixView> vxvG;
  std::unique_ptr<TVantrixView> vxvB;
  TVXFormControl btnOpen;
  TVXFormControl lblOrig;
  TVXFormControl lblCropInfo;
  TVXFormControl Label1;
  TVXFormControl lblRed;
  TVXFormControl lblGreen;
  TVXFormControl lblBlue;
  TVXFormControl btnUpdate;
  TVXFormControl chkAddColor;

  // ---- the event handlers ----
  void FormCreate(TVXObject* Sender);
  void btnOpenClick(TVXObject* Sender);
  void btnUpdateClick(TVXObject* Sender);
  void chkAddColorClick(TVXObject* Sender);

  // What "Open..." does once a file is chosen: load it into the source view, split it into the
  // channel views and merge them into the destination. Also the way to open a file given at
  // start. A file that cannot be opened raises EVXException "Cannot open file <name>: <reason>"
  // before the split; a file that opens but does not load is split and merged as the source view
  // holds it, and then reported through OnLoadFailed.
  void OpenFile(const std::string& FileName);

  // Files dropped on the window from a file manager, as local file names in the order dropped
  // (the platform leaves out whatever is not a local file): the first that is not a folder opens
  // as a file chosen in "Open..." does (OpenFile: the same load, busy signal, report and
  // exception). True when there was a file to open; with none nothing happens.
  bool DropFiles(const std::vector<std::string>& FileNames);
  // The file DropFiles would open, empty for none: tells the platform whether to take a drop.
  static std::string DroppedFileToOpen(const std::vector<std::string>& FileNames);

  // Ctrl+C and Ctrl+V on a focused view (its window passes the keys to the view): the view's
  // image, or its selection, goes to the clipboard through the view's processing component; the
  // clipboard's image replaces the view's (a channel view keeps its grey format, so the channels
  // still merge). A paste that finds no image changes nothing and reports through OnPasteFailed.
  bool CopyFromView(TVantrixView& View);
  bool PasteIntoView(TVantrixView& View);

  // Ctrl+S on a focused view, and "Save Image..." in a view's context menu: asks where to save
  // the view's image (the save dialog lists the formats that can be written; the proposed name is
  // the opened file's, with "-merged", "-red", "-green" or "-blue" for the other views) and saves
  // it there. A save that fails reports through OnSaveFailed; true when the image was saved.
  bool SaveFromView(TVantrixView& View);
  // The entries of a view's context menu, in order: a caption and what choosing it does.
  struct TMenuItem {
    std::string Caption;
    std::function<void()> Choose;
  };
  std::vector<TMenuItem> ContextMenuOf(TVantrixView& View);
  // The name SaveFromView proposes for a view's image.
  std::string ProposedSaveName(const TVantrixView& View) const;

  // Every control in the order of the form's table (labels, views, buttons, check box).
  const std::vector<TVXFormControl*>& Controls() const { return fControls; }
  // The record of a view's control; null for a view not on this form.
  TVXFormControl* ControlOf(const TVantrixView* View) const;
  // The window a view lives in; null for a view not on this form.
  IVXControlHost* HostOf(const TVantrixView* View) const;

  // Lays the controls out for a new client size (anchors) and places them.
  void SetClientSize(int Width, int Height);

  // Fired with true before a chosen file is loaded and split, and with false afterwards (also
  // when that fails), so the platform can show a busy cursor meanwhile.
  std::function<void(bool Busy)> OnBusy;
  // Fired when a chosen file was not loaded, after the split and merge, with the message for the
  // user: "Cannot open file <name>: <reason>" (the reason from the file system or the loader).
  std::function<void(const std::string& Message)> OnLoadFailed;
  // Fired when Ctrl+V found no image it could read, with the message for the user:
  // "Cannot paste: <reason>".
  std::function<void(const std::string& Message)> OnPasteFailed;
  // Fired when a chosen save failed, with the message for the user:
  // "Cannot save file <name>: <reason>".
  std::function<void(const std::string& Message)> OnSaveFailed;

private:
  struct TViewSlot {
    TViewSlot(const char* Name, int Left, int Top, int Width, int Height)
        : Control(Name, ckImageView, Left, Top, Width, Height) {}
    TVXFormControl Control;
    std::unique_ptr<IVXControlHost> Host;
  };
  void SetUpView(TVantrixView& View, TViewSlot& Slot);
  void PlaceAll();

  TVXFormWindow fWindow;
  TVXFormHosts fHosts;
  std::array<std::unique_ptr<TViewSlot>, 5> fViewSlots;  // the views' records and windows
  std::vector<TVXFormControl*> fControls;
  int fDesignedClientWidth, fDesignedClientHeight;
  std::string fOpenedFile;  // the file last chosen to open, for the names saves propose
};

}  // namespace vx
