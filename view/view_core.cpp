// TVantrixView: life cycle, the window, the bound components, layers, image changes and the
// private messages of background loads.
#include <algorithm>

#include "base/exception.h"
#include "io/vantrix_io.h"
#include "platform/colors.h"
#include "proc/vantrix_proc.h"
#include "view/layers/image_layer.h"
#include "view/user_interaction.h"
#include "view/vantrix_view.h"

namespace vx {

TVantrixView::TVantrixView(TVXComponent* AOwner) : TVXView(AOwner), fUIThread(std::this_thread::get_id()) {
  auto bmp = std::make_unique<TVXBitmap>(1, 1, vx24RGB);
  bmp->Fill(clWhite);
  auto layer0 = std::make_unique<TVXImageLayer>(this, std::move(bmp));
  layer0->SetVisibleBox(false);
  layer0->SetLocked(true);
  fBitmap = layer0->GetBitmap();
  fLayers.push_back(std::move(layer0));
  fBackBuffer = std::make_unique<TVXBitmap>();
  fBackBuffer->SetLocation(vxMemory);
  fBackBuffer->Allocate(10, 10, vx24RGB);
  fMouseWheelParamsAlt.Action = vxmwNone;
  RecalcLayersRect();
  InitInteractionsAndSelection();
}

TVantrixView::~TVantrixView() {
  fDestroying = true;
  // A background load still writing into the bitmap (and posting to the window) ends first.
  if (fIO) fIO->WaitThreads(true);
  if (fHost) {
    fHost->KillTimer(kSmoothScrollTimer);
    fHost->KillTimer(kSmoothZoomTimer);
    fHost->KillTimer(kAnimationTimer);
    fHost->SetClient(nullptr);
    fHost = nullptr;
  }
  // While the whole view still exists: every registered component hears that it goes away.
  ReleaseBitmapChangeEvents();
  fIO.reset();
  fProc.reset();
  fInteractions.clear();
  fLayers.clear();
  fBitmap = nullptr;
}

// ---- window ---------------------------------------------------------------------------------

void TVantrixView::SetHost(IVXControlHost* Host) {
  if (fHost == Host) return;
  if (fHost) {
    fHost->KillTimer(kSmoothScrollTimer);
    fHost->KillTimer(kSmoothZoomTimer);
    fHost->KillTimer(kAnimationTimer);
    fHost->SetClient(nullptr);
  }
  fSmoothScrolling = fSmoothZooming = fAnimationTimer = false;
  fHost = Host;
  if (!fHost) return;
  fHost->SetClient(this);
  fHost->SetHasBorder(fBorderStyle == bsSingle);
  RegisterCursors();
  fCursorApplied = false;
  fFullUpdate = fDirty = true;
  fBlurredNeeded = true;
  Update();
  UpdateAnimationTimer();
}

int TVantrixView::Width() const { return fHost ? fHost->Width() : fStoredWidth; }
int TVantrixView::Height() const { return fHost ? fHost->Height() : fStoredHeight; }

void TVantrixView::SetBounds(int Width, int Height) {
  fStoredWidth = std::max(Width, 0);
  fStoredHeight = std::max(Height, 0);
}

int TVantrixView::ClientWidth() const {
  if (fHost) return fHost->ClientWidth();
  const int b = fBorderStyle == bsSingle ? 1 : 0;
  return std::max(fStoredWidth - 2 * b, 0);
}

int TVantrixView::ClientHeight() const {
  if (fHost) return fHost->ClientHeight();
  const int b = fBorderStyle == bsSingle ? 1 : 0;
  return std::max(fStoredHeight - 2 * b, 0);
}

void TVantrixView::SetBorderStyle(TVXBorderStyle v) {
  if (fBorderStyle == v) return;
  fBorderStyle = v;
  if (fHost) fHost->SetHasBorder(v == bsSingle);
  Update();
}

void TVantrixView::SetCtl3D(bool v) {
  if (fCtl3D == v) return;
  fCtl3D = v;
  Update();
}

// ---- image and components ---------------------------------------------------------------

TVXBitmap* TVantrixView::VXBitmap() {
  WaitForImageReady();
  return fBitmap;
}

int TVantrixView::BitmapWidth() const { return fBitmap ? const_cast<TVXBitmap*>(fBitmap)->Width() : 0; }
int TVantrixView::BitmapHeight() const { return fBitmap ? const_cast<TVXBitmap*>(fBitmap)->Height() : 0; }

TVantrixIO* TVantrixView::IO() {
  if (!fIO) {
    fIO = std::make_unique<TVantrixIO>(this);
    fIO->OnProgress = OnProgress;
    fIO->OnFinishWork = OnFinishWork;
    fIO->SetAttachedVantrix(this);
  }
  return fIO.get();
}

TVantrixProc* TVantrixView::Proc() {
  if (!fProc) {
    fProc = std::make_unique<TVantrixProc>(this);
    fProc->SetAttachedVantrix(this);
  }
  return fProc.get();
}

void TVantrixView::Notification(TVXComponent* AComponent, TOperation Operation) {
  TVXView::Notification(AComponent, Operation);
  // Components the view created may be freed by someone else: forget them without freeing.
  if (Operation != opRemove) return;
  if (fIO && AComponent == fIO.get()) (void)fIO.release();
  if (fProc && AComponent == fProc.get()) (void)fProc.release();
}

void TVantrixView::WaitForImageReady() {
  if (fIO && !fIO->InWorkerThread()) fIO->WaitThreads(false);
}

TVXBitmap* TVantrixView::LayerBitmap(int Index) { return Layers(Index)->GetBitmap(); }

TVXLayer* TVantrixView::Layers(int Index) {
  if (Index < 0 || Index >= LayersCount()) throw EVXException("List index out of bounds");
  return fLayers[static_cast<size_t>(Index)].get();
}

void TVantrixView::RecalcLayersRect() {
  bool any = false;
  TRect u;
  for (auto& l : fLayers) {
    l->Update();
    if (!l->Visible() && l.get() != fLayers.front().get()) continue;
    const TRect r = l->GetLayerRect();
    if (!any) u = r;
    else u = TRect{std::min(u.Left, r.Left), std::min(u.Top, r.Top), std::max(u.Right, r.Right), std::max(u.Bottom, r.Bottom)};
    any = true;
  }
  // Layer 0 at its original size gives the bitmap's own rectangle (0 x 0 for an empty bitmap).
  if (fLayers.size() == 1) u = TRect{0, 0, BitmapWidth(), BitmapHeight()};
  fLayersRect = u;
  fX.Size = std::max(u.Width(), 0);
  fY.Size = std::max(u.Height(), 0);
}

void TVantrixView::AddInteraction(std::unique_ptr<TVXUserInteraction> Interaction) {
  fInteractions.push_back(std::move(Interaction));
}

// ---- image changes ----------------------------------------------------------------------

void TVantrixView::ImageChange(int ChangeSource) {
  fModified = true;
  // A new image (loaded, or the bitmap cleared) may be fitted again.
  if (ChangeSource == 0 || ChangeSource == 2) fFitLock = false;
  if (OnImageChange) OnImageChange(this);
  if (OnImageChangeEx) OnImageChangeEx(this, ChangeSource);
  for (auto& i : fInteractions)
    if (i->Enabled()) i->ImageChanged();
  fBlurredNeeded = true;
  CallBitmapChangeEvents(2);
}

void TVantrixView::Clear() {
  if (!fBitmap) return;
  if (fBitmap->Width() > 0 && fBitmap->Height() > 0) {
    TVXCanvas c(*fBitmap);
    c.FillRect(TRect{0, 0, fBitmap->Width(), fBitmap->Height()}, fBackground);
  }
  fBitmap->FreeAlphaChannel();
  fBitmap->Changed();
  Update();
  ImageChange(2);
}

void TVantrixView::Blank() {
  if (!fBitmap) return;
  fBitmap->Allocate(1, 1, fBitmap->PixelFormat() == vxnull ? vx24RGB : fBitmap->PixelFormat());
  Clear();
}

bool TVantrixView::IsEmpty() {
  if (!fBitmap) return true;
  return fBitmap->Width() < 2 && fBitmap->Height() < 2;
}

void TVantrixView::UpdateImageEdited() {
  fUpdateReason = vxurImageEdited;
  Update();
}

// ---- IO component ---------------------------------------------------------------------------

void TVantrixView::IOViewCreateBitmap() {
  // Only an image layer holds a bitmap to load into: with another kind current the view's bitmap
  // stays layer 0's, not valid, so a load is refused instead of replacing the background image.
  if (fLayersCurrent < 0 || fLayersCurrent >= LayersCount()) return;
  if (TVXBitmap* b = fLayers[size_t(fLayersCurrent)]->GetBitmap()) {
    fBitmap = b;
    fBitmapValid = true;
  }
}

bool TVantrixView::IOViewAsyncLoading() { return fAsyncLoading; }

void TVantrixView::IOViewUpdate() {
  fUpdateReason = vxurIO;
  Update();
}

// A load on a worker thread tells the view its image changed from that thread; the change is
// then handled on the view's own thread with the next private message or update.
void TVantrixView::IOViewImageChange() {
  if (std::this_thread::get_id() != fUIThread) {
    fImageChangePending = true;
    return;
  }
  ImageChange(0);
}

bool TVantrixView::ProcessPendingImageChange() {
  if (std::this_thread::get_id() != fUIThread) return false;
  if (!fImageChangePending.exchange(false)) return false;
  ImageChange(0);
  return true;
}

void TVantrixView::IOViewPostMessage(int Msg, int WParam) {
  if (fHost) fHost->PostMessage(Msg, WParam, 0);
}

void TVantrixView::IOViewImageLoaded(TVXObject* Sender) {
  if (OnImageLoaded) OnImageLoaded(Sender);
}

void TVantrixView::HostMessage(int Msg, intptr_t WParam, intptr_t) {
  switch (Msg) {
    case VX_MSG_UPDATE:
      ProcessPendingImageChange();
      fUpdateReason = vxurIO;
      Update();
      break;
    case VX_MSG_PROGRESS:
      if (OnProgress) OnProgress(this, static_cast<int>(WParam));
      break;
    case VX_MSG_ENDWORK:
      // A change that arrived after the load's update: lay the new image out now.
      if (ProcessPendingImageChange()) Update();
      if (OnFinishWork) OnFinishWork(fIO.get());
      break;
    case VX_MSG_IMAGELOADED:
      if (ProcessPendingImageChange()) Update();
      if (OnImageLoaded) OnImageLoaded(fIO.get());
      break;
    default: break;
  }
}

void TVantrixView::HostFocusChanged(bool) {
  if (fHost) fHost->Invalidate(TRect{0, 0, ClientWidth(), ClientHeight()});
}

}  // namespace vx
