#include "app/main_form.h"


#include <algorithm>
#include <filesystem>
#include <utility>

#include "base/exception.h"
#include "io/open_dialog.h"
#include "io/save_dialog.h"
#include "io/vantrix_io.h"
#include "platform/headless/headless_host.h"
#include "proc/vantrix_proc.h"
#include "view/brush/brush_tool.h"

namespace vx {

namespace {

constexpr int kHeadingFontHeight = -16;
constexpr TColor kBrushAddColor = 0xFFFFFF;
constexpr TColor kBrushRemoveColor = 0;
constexpr int kChannelBrushSize = 50;
constexpr int kKeyC = 'C', kKeyV = 'V', kKeyS = 'S';  // virtual key codes of the letters

// Signals busy for its lifetime, also when the work it covers fails.
class TBusyScope {
public:
  explicit TBusyScope(const std::function<void(bool)>& Busy) : fBusy(Busy) {
    if (fBusy) fBusy(true);
  }
  ~TBusyScope() {
    if (fBusy) fBusy(false);
  }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

private:
  const std::function<void(bool)>& fBusy;
};

// The start of the message of a chosen file that was not loaded, as the library words a file it
// cannot open; the reason follows it.
std::string CannotOpen(const std::string& FileName) { return "Cannot open file " + FileName; }

// Photos show as they were taken: the formats that record how the camera was held (JPEG's Exif
// orientation, TIFF's Orientation tag, JPEG XR's transformation, a camera raw file's flip) are
// turned upright as they load, before the split, so the channels, the painting and the merged
// image are upright too. HEIF and JPEG XL images come upright from their decoders. The library
// leaves this off by default; turning it on is the viewer's choice, on its own IO component.
void TurnUprightOnLoad(TVantrixIO& IO) {
  TIOParams& p = IO.Params();
  p.SetEnableAdjustOrientation(true);
  p.SetJPEG_EnableAdjustOrientation(true);
  p.SetTIFF_EnableAdjustOrientation(true);
}

TVXFont HeadingFont() {
  TVXFont f;
  f.Height = kHeadingFontHeight;
  f.Bold = true;
  return f;
}

}  // namespace

TVXFormHosts VXHeadlessFormHosts() {
  TVXFormHosts h;
  h.Create = [](const TVXFormControl& c) -> std::unique_ptr<IVXControlHost> {
    return std::make_unique<TVXHeadlessHost>(c.Width(), c.Height());
  };
  h.Place = [](const TVXFormControl& c, IVXControlHost* Host) {
    if (auto* headless = dynamic_cast<TVXHeadlessHost*>(Host)) headless->SetOuterSize(c.Width(), c.Height());
  };
  return h;
}

TForm1::TForm1(TVXFormHosts Hosts, TVXComponent* AOwner)
    : TVXComponent(AOwner),
      btnOpen("btnOpen", ckButton, 456, 8, 73, 25),
      lblOrig("lblOrig", ckLabel, 9, 10, 127, 19),
      lblCropInfo("lblCropInfo", ckLabel, 8, 560, 177, 13),
      Label1("Label1", ckLabel, 633, 10, 149, 19),
      lblRed("lblRed", ckLabel, 8, 392, 65, 13),
      lblGreen("lblGreen", ckLabel, 188, 392, 75, 13),
      lblBlue("lblBlue", ckLabel, 368, 392, 66, 13),
      btnUpdate("btnUpdate", ckButton, 545, 438, 73, 65),
      chkAddColor("chkAddColor", ckCheckBox, 465, 559, 73, 17),
      fHosts(std::move(Hosts)) {
  SetName("Form1");
  fWindow.Caption = "Chromasplit Demo";
  fWindow.Left = 197;
  fWindow.Top = 160;
  fWindow.ClientWidth = fDesignedClientWidth = 1220;
  fWindow.ClientHeight = fDesignedClientHeight = 582;
  fWindow.Position = poScreenCenter;
  fWindow.Color = clBtnFace;
  fWindow.PixelsPerInch = 96;
  fWindow.TextHeight = 13;

  lblOrig.SetCaption("Original Image:");
  lblOrig.SetFont(HeadingFont());
  lblCropInfo.SetCaption("You can drag on the image to paint it");
  Label1.SetCaption("Generated Image:");
  Label1.SetFont(HeadingFont());
  lblRed.SetCaption("Red Channel:");
  lblGreen.SetCaption("Green Channel:");
  lblBlue.SetCaption("Blue Channel:");
  btnOpen.SetCaption("Open...");
  btnOpen.SetTabOrder(5);
  btnUpdate.SetCaption("Update >");
  btnUpdate.SetTabOrder(6);
  chkAddColor.SetCaption("Add Color");
  chkAddColor.SetChecked(true);  // as designed, before its event is connected
  chkAddColor.SetTabOrder(7);

  // The views: the destination grows with the window; the channel views paint with the brush.
  struct TViewDesign {
    std::unique_ptr<TVantrixView>* Field;
    const char* Name;
    int Left, Top, Width, Height;
    bool Channel;
  };
  const TViewDesign views[] = {
      {&VantrixViewDest, "VantrixViewDest", 633, 39, 568, 515, false},
      {&VantrixViewSrc, "VantrixViewSrc", 8, 39, 521, 338, false},
      {&vxvR, "vxvR", 8, 408, 161, 146, true},
      {&vxvG, "vxvG", 188, 408, 161, 146, true},
      {&vxvB, "vxvB", 368, 408, 161, 146, true},
  };
  for (size_t i = 0; i < fViewSlots.size(); ++i) {
    const TViewDesign& d = views[i];
    fViewSlots[i] = std::make_unique<TViewSlot>(d.Name, d.Left, d.Top, d.Width, d.Height);
    TVXFormControl& c = fViewSlots[i]->Control;
    c.SetTabOrder(static_cast<int>(i));
    *d.Field = std::make_unique<TVantrixView>(this);
    TVantrixView& v = **d.Field;
    v.SetName(d.Name);
    c.SetView(&v);
    if (d.Channel) {
      c.SetCursor(crNone);
      v.SetCursor(crNone);
      v.SetMouseInteractGeneral(TVXMouseInteract{miBrushTool});
    }
  }
  fViewSlots[0]->Control.SetAnchors(TVXAnchors{akLeft, akTop, akRight, akBottom});

  fControls = {&lblOrig,
               &lblCropInfo,
               &Label1,
               &lblRed,
               &lblGreen,
               &lblBlue,
               &fViewSlots[0]->Control,
               &fViewSlots[1]->Control,
               &fViewSlots[2]->Control,
               &fViewSlots[3]->Control,
               &fViewSlots[4]->Control,
               &btnOpen,
               &btnUpdate,
               &chkAddColor};

  for (auto& slot : fViewSlots) SetUpView(*slot->Control.View(), *slot);

  btnOpen.OnClick = [this](TVXObject* Sender) { btnOpenClick(Sender); };
  btnUpdate.OnClick = [this](TVXObject* Sender) { btnUpdateClick(Sender); };
  chkAddColor.OnClick = [this](TVXObject* Sender) { chkAddColorClick(Sender); };
  TurnUprightOnLoad(*VantrixViewSrc->IO());

  FormCreate(this);
}

TForm1::~TForm1() {
  // The views go before the windows they live in.
  vxvB.reset();
  vxvG.reset();
  vxvR.reset();
  VantrixViewSrc.reset();
  VantrixViewDest.reset();
  for (auto& slot : fViewSlots) slot.reset();
}

void TForm1::SetUpView(TVantrixView& View, TViewSlot& Slot) {
  View.SetBackground(clBtnFace);
  View.SetZoomFilter(rfFastLinear);
  View.SetAutoShrink(true);
  View.SetAsyncLoading(false);
  View.OnVirtualKey = [this, &View](TVXObject*, int Key, TVXShiftState Shift, bool Down) {
    if (!Down || !Shift.contains(ssCtrl) || Shift.contains(ssAlt)) return;
    if (Key == kKeyC) CopyFromView(View);
    else if (Key == kKeyV) PasteIntoView(View);
    else if (Key == kKeyS) SaveFromView(View);
  };
  if (fHosts.Create) Slot.Host = fHosts.Create(Slot.Control);
  if (Slot.Host) View.SetHost(Slot.Host.get());
  if (fHosts.Place) fHosts.Place(Slot.Control, Slot.Host.get());
}

TVXFormControl* TForm1::ControlOf(const TVantrixView* View) const {
  for (const auto& slot : fViewSlots)
    if (slot && View && slot->Control.View() == View) return &slot->Control;
  return nullptr;
}

IVXControlHost* TForm1::HostOf(const TVantrixView* View) const {
  for (const auto& slot : fViewSlots)
    if (slot && View && slot->Control.View() == View) return slot->Host.get();
  return nullptr;
}

void TForm1::SetClientSize(int Width, int Height) {
  fWindow.ClientWidth = std::max(Width, 0);
  fWindow.ClientHeight = std::max(Height, 0);
  for (TVXFormControl* c : fControls)
    c->ApplyAnchors(fDesignedClientWidth, fDesignedClientHeight, fWindow.ClientWidth, fWindow.ClientHeight);
  PlaceAll();
}

void TForm1::PlaceAll() {
  if (!fHosts.Place) return;
  for (TVXFormControl* c : fControls) fHosts.Place(*c, HostOf(c->View()));
}

// ---- event handlers ----------------------------------------------------------------------------

void TForm1::FormCreate(TVXObject*) {
  for (TVantrixView* v : {vxvR.get(), vxvG.get(), vxvB.get()}) {
    v->BrushTool()->SetBrushSize(kChannelBrushSize);
    v->SetMouseInteractGeneral(TVXMouseInteract{miBrushTool});
  }
  chkAddColorClick(nullptr);
}

void TForm1::btnOpenClick(TVXObject*) {
  const std::string name =
      VantrixViewSrc->IO()->ExecuteOpenDialog("", "", false, 0, "", "", "", -1, -1, vxsfImagesOnly);
  if (name.empty()) return;
  OpenFile(name);
}

void TForm1::OpenFile(const std::string& FileName) {
  TBusyScope busy(OnBusy);
  fOpenedFile = FileName;
  TVantrixIO& io = *VantrixViewSrc->IO();
  bool loaded = false;
  try {
    loaded = io.LoadFromFile(FileName, true);
  } catch (const EVXException&) {
    // The file cannot be opened: the exception leaves the handler before the split, with the
    // loader's reason added to its message.
    throw EVXException(CannotOpen(FileName) + ": " + io.LoadError());
  }
  // A failed load does not stop the handler: the split and merge show whatever the source view
  // holds, and the user hears why the file was not loaded.
  const std::string failure = loaded ? std::string() : CannotOpen(FileName) + ": " + io.LoadError();
  VantrixViewSrc->Proc()->GetRGBChannelAll(*vxvR->VXBitmap(), *vxvG->VXBitmap(), *vxvB->VXBitmap());
  vxvR->Update();
  vxvG->Update();
  vxvB->Update();
  btnUpdateClick(nullptr);
  if (!failure.empty() && OnLoadFailed) OnLoadFailed(failure);
}

std::string TForm1::DroppedFileToOpen(const std::vector<std::string>& FileNames) {
  for (const std::string& name : FileNames) {
    std::error_code ec;
    if (!name.empty() && !std::filesystem::is_directory(name, ec)) return name;
  }
  return {};
}

bool TForm1::DropFiles(const std::vector<std::string>& FileNames) {
  const std::string name = DroppedFileToOpen(FileNames);
  if (name.empty()) return false;
  OpenFile(name);
  return true;
}

void TForm1::btnUpdateClick(TVXObject*) {
  VantrixViewDest->Proc()->SetFromRGBChannels(*vxvR->VXBitmap(), *vxvG->VXBitmap(), *vxvB->VXBitmap());
}

bool TForm1::CopyFromView(TVantrixView& View) { return View.Proc()->CopyToClipboard(); }

bool TForm1::PasteIntoView(TVantrixView& View) {
  TVXBitmap* image = View.VXBitmap();
  if (!image) return false;
  const bool channel = &View == vxvR.get() || &View == vxvG.get() || &View == vxvB.get();
  const TVXPixelFormat channelFormat = image->PixelFormat();
  std::string reason;
  if (!View.Proc()->PasteFromClipboard(&reason)) {
    if (OnPasteFailed) OnPasteFailed("Cannot paste: " + reason);
    return false;
  }
  if (channel && channelFormat != vxnull) {
    // A channel is a grey image in its own format: the pasted image becomes one.
    image->RemoveAlphaChannel();
    image->SetPixelFormat(vx8g);
    image->SetPixelFormat(channelFormat);
    View.Proc()->Update();
  }
  return true;
}

std::string TForm1::ProposedSaveName(const TVantrixView& View) const {
  const std::filesystem::path opened(fOpenedFile);
  const char* suffix = &View == VantrixViewDest.get() ? "-merged"
                       : &View == vxvR.get()          ? "-red"
                       : &View == vxvG.get()          ? "-green"
                       : &View == vxvB.get()          ? "-blue"
                                                      : "";
  std::string stem = opened.stem().string();
  if (stem.empty()) stem = "image";
  // The opened file's format when it can be written, else PNG (the save dialog's default too).
  std::string ext = opened.extension().string();
  if (!VXFileFormatCanWrite(VXSaveFileTypeFromExtension(VXExtractFileExt(fOpenedFile)))) ext = ".png";
  return (opened.parent_path() / (stem + suffix + ext)).string();
}

bool TForm1::SaveFromView(TVantrixView& View) {
  TVXBitmap* image = View.VXBitmap();
  if (!image || image->IsEmpty()) {
    if (OnSaveFailed) OnSaveFailed("Cannot save: the view holds no image");
    return false;
  }
  const std::string name = VXExecuteSaveDialog(ProposedSaveName(View));
  if (name.empty()) return false;
  TBusyScope busy(OnBusy);
  TVantrixIO& io = *View.IO();
  if (io.SaveToFile(name)) return true;
  if (OnSaveFailed) OnSaveFailed("Cannot save file " + name + ": " + io.SaveError());
  return false;
}

std::vector<TForm1::TMenuItem> TForm1::ContextMenuOf(TVantrixView& View) {
  return {{"Save Image...", [this, &View] { SaveFromView(View); }}};
}

void TForm1::chkAddColorClick(TVXObject*) {
  const TColor color = chkAddColor.Checked() ? kBrushAddColor : kBrushRemoveColor;
  for (TVantrixView* v : {vxvR.get(), vxvG.get(), vxvB.get()}) v->BrushTool()->SetBrushColor(color);
}

}  // namespace vx
