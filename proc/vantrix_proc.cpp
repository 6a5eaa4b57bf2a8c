// TVantrixProc: construction, binding to a view, a bitmap or a platform bitmap, the operation
// gate, Update, the end of an operation and the selection frame.
#include "proc/vantrix_proc.h"

#include <algorithm>
#include <utility>

#include "base/exception.h"
#include "bitmap/mask.h"
#include "platform/dib.h"

namespace vx {

TVantrixProc::TVantrixProc(TVXComponent* AOwner) : TVXComponent(AOwner), fAutoUndo(AOwner != nullptr) {
  UseOwnBitmap(std::make_unique<TVXBitmap>());
}

std::unique_ptr<TVantrixProc> TVantrixProc::CreateFromBitmap(TVXBitmap* Bitmap) {
  auto p = std::make_unique<TVantrixProc>(nullptr);
  p->SetAttachedVXBitmap(Bitmap);
  return p;
}

std::unique_ptr<TVantrixProc> TVantrixProc::CreateFromBitmap(TVXPlatformBitmap* Bitmap) {
  auto p = std::make_unique<TVantrixProc>(nullptr);
  p->SetAttachedBitmap(Bitmap);
  return p;
}

TVantrixProc::~TVantrixProc() {
  DropView(false);
  // Snapshots (and their temporary files) go with the stores; the own bitmap with fOwnBitmap.
  fUndoList.ClearAll();
  fRedoList.ClearAll();
  fROIBitmap.reset();
}

// ---- binding ----------------------------------------------------------------------------------

void TVantrixProc::UseOwnBitmap(std::unique_ptr<TVXBitmap> b) {
  fOwnBitmap = std::move(b);
  fVXBitmap = fOwnBitmap.get();
  fVXBitmapCreated = fVXBitmap != nullptr;
}

void TVantrixProc::UseForeignBitmap(TVXBitmap* b) {
  fOwnBitmap.reset();
  fVXBitmap = b;
  fVXBitmapCreated = false;
}

// Forgets the bound view. When the view is going away it is not called any more: it may be
// half destroyed already.
void TVantrixProc::DropView(bool ViewIsGoing) {
  if (!fVantrixView) return;
  if (!ViewIsGoing) fVantrixView->RemoveBitmapChangeEvent(fVantrixViewBitmapChangeHandle);
  if (fVantrixViewComponent) RemoveFreeNotification(fVantrixViewComponent);
  fVantrixView = nullptr;
  fVantrixViewComponent = nullptr;
  fVantrixViewBitmapChangeHandle = nullptr;
}

void TVantrixProc::SetAttachedVantrix(IVXProcView* View) {
  DropView(false);
  fBitmap = nullptr;
  if (!View) {
    UseOwnBitmap(std::make_unique<TVXBitmap>());
    return;
  }
  if (TVXBitmap* b = View->VXBitmap()) {
    UseForeignBitmap(b);
  } else if (TVXPlatformBitmap* pb = View->LegacyBitmap()) {
    auto wrapper = std::make_unique<TVXBitmap>();
    wrapper->EncapsulateTBitmap(pb, true);
    fBitmap = pb;
    UseOwnBitmap(std::move(wrapper));
  } else {
    UseForeignBitmap(nullptr);
  }
  fVantrixView = View;
  fVantrixViewComponent = View->ProcViewComponent();
  FreeNotification(fVantrixViewComponent);
  fVantrixViewBitmapChangeHandle =
      View->RegisterBitmapChangeEvent([this](TVXObject*, int Change) { OnViewBitmapChange(Change); }, this);
}

void TVantrixProc::SetAttachedVXBitmap(TVXBitmap* Bitmap) {
  if (!Bitmap && fVantrixView) return;
  DropView(false);
  fBitmap = nullptr;
  UseForeignBitmap(Bitmap);
}

void TVantrixProc::SetAttachedBitmap(TVXPlatformBitmap* Bitmap) {
  if (!Bitmap) {
    if (fVantrixView) return;
    fBitmap = nullptr;
    UseForeignBitmap(nullptr);
    return;
  }
  DropView(false);
  if (Bitmap->PixelFormat() == pfDevice) Bitmap->SetPixelFormat(pf24bit);
  auto wrapper = std::make_unique<TVXBitmap>();
  wrapper->EncapsulateTBitmap(Bitmap, true);
  fBitmap = Bitmap;
  UseOwnBitmap(std::move(wrapper));
}

void TVantrixProc::OnViewBitmapChange(int Change) {
  if (!fVantrixView) return;
  if (Change == 1) {  // the view goes away
    DropView(true);
    fBitmap = nullptr;
    UseOwnBitmap(std::make_unique<TVXBitmap>());
    return;
  }
  if (Change != 0) return;
  // The view's bitmap object changed: follow it.
  if (TVXBitmap* b = fVantrixView->VXBitmap()) {
    fBitmap = nullptr;
    UseForeignBitmap(b);
  } else if (TVXPlatformBitmap* pb = fVantrixView->LegacyBitmap()) {
    auto wrapper = std::make_unique<TVXBitmap>();
    wrapper->EncapsulateTBitmap(pb, true);
    fBitmap = pb;
    UseOwnBitmap(std::move(wrapper));
  } else {
    fBitmap = nullptr;
    UseForeignBitmap(nullptr);
  }
}

void TVantrixProc::Notification(TVXComponent* AComponent, TOperation Operation) {
  TVXComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent && AComponent == fVantrixViewComponent) {
    DropView(true);
    // A bitmap of the view (or a wrapper of its platform bitmap) must not outlive it here.
    fBitmap = nullptr;
    UseOwnBitmap(std::make_unique<TVXBitmap>());
  }
}

// ---- gate, update, end of operation ----------------------------------------------------------

void TVantrixProc::RequireBitmap() {
  if (fVantrixView) fVantrixView->WaitForImageReady();
  if (!fVXBitmap || (fVantrixView && !fVantrixView->VXBitmapValid()))
    throw EVXException("Active layer does not contain bitmap");
}

bool TVantrixProc::PrepareOperation(TVXPixelFormatSet AllowedFormats, bool CheckBitmap) {
  if (fVantrixView) fVantrixView->WaitForImageReady();
  if (CheckBitmap) RequireBitmap();
  if (!fVXBitmap) return false;
  // A wrapped platform bitmap may have been changed from outside: take its size and format again.
  if (fBitmap) fVXBitmap->EncapsulateTBitmap(fBitmap, false);
  return fVXBitmap->CheckFormat(AllowedFormats, fAutoConvertFormat);
}

void TVantrixProc::FinishOperation() {
  if (OnProgress) OnProgress(this, 100);
  if (OnFinishWork) OnFinishWork(this);
}

void TVantrixProc::Update() {
  if (fVXBitmap) {
    // A platform bitmap holds no alpha channel: drop the wrapper's (without blending).
    if (fBitmap) fVXBitmap->FreeAlphaChannel();
    fVXBitmap->Changed();
  }
  if (fVantrixView) {
    fVantrixView->UpdateImageEdited();
    fVantrixView->ImageChange();
  }
}

// ---- selection frame --------------------------------------------------------------------------

bool TVantrixProc::GetReSel(int& fSX1, int& fSY1, int& fSX2, int& fSY2, const TPoint*& PolySel, int& PolySelCount,
                            TVXMask*& mask) {
  const int w = fVXBitmap ? fVXBitmap->Width() : 0, h = fVXBitmap ? fVXBitmap->Height() : 0;
  fSX1 = fSY1 = 0;
  fSX2 = w;
  fSY2 = h;
  PolySel = nullptr;
  PolySelCount = 0;
  mask = nullptr;
  if (fVantrixView) {
    if (!fVantrixView->Selected()) return false;
    mask = fVantrixView->SelectionMask();
    if (mask && !mask->IsEmpty()) {
      fSX1 = mask->X1();
      fSY1 = mask->Y1();
      fSX2 = mask->X2() + 1;
      fSY2 = mask->Y2() + 1;
    }
    PolySel = fVantrixView->SelectionPolygon(PolySelCount);
    if (!PolySel) PolySelCount = 0;
    return true;
  }
  if (fSelected && fSelectedRect.Right > 0 && fSelectedRect.Bottom > 0) {
    fSX1 = std::max(fSelectedRect.Left, 0);
    fSY1 = std::max(fSelectedRect.Top, 0);
    fSX2 = std::min(fSelectedRect.Right, w);
    fSY2 = std::min(fSelectedRect.Bottom, h);
    return true;
  }
  return false;
}

bool TVantrixProc::BeginImageProcessing(TVXPixelFormatSet allowedFormats, int& x1, int& y1, int& x2, int& y2,
                                        const std::string& OpName, TVXBitmap*& ProcBitmap, TVXMask*& mask,
                                        int OpID, bool ExtractROI) {
  ProcBitmap = nullptr;
  mask = nullptr;
  RequireBitmap();
  // Saved before the gate: a refused operation still leaves its undo entry.
  if (fAutoUndo) SaveUndo(OpName, vxuImage, true, OpID);
  if (!PrepareOperation(allowedFormats, true)) return false;
  const TPoint* poly = nullptr;
  int polyCount = 0;
  GetReSel(x1, y1, x2, y2, poly, polyCount, mask);
  ProcBitmap = fVXBitmap;
  fROIBitmap.reset();
  if (ExtractROI && mask && !mask->IsEmpty()) {
    const int w = mask->X2() - mask->X1() + 1, h = mask->Y2() - mask->Y1() + 1;
    auto roi = std::make_unique<TVXBitmap>();
    if (!roi->Allocate(w, h, fVXBitmap->PixelFormat())) return false;
    fVXBitmap->CopyPaletteTo(roi.get());
    fVXBitmap->CopyRectTo(*roi, mask->X1(), mask->Y1(), 0, 0, w, h, true);
    x1 = y1 = 0;
    x2 = w;
    y2 = h;
    fROIBitmap = std::move(roi);
    ProcBitmap = fROIBitmap.get();
  }
  return true;
}

void TVantrixProc::EndImageProcessing(TVXBitmap* ProcBitmap, TVXMask* mask) {
  if (ProcBitmap && ProcBitmap == fROIBitmap.get() && fVXBitmap) {
    if (mask) {
      mask->CopyVXBitmap(*fVXBitmap, *ProcBitmap, false, true, false);
      if (TVXBitmap* a = ProcBitmap->AlphaChannelOpt()) {
        a->SyncFull();
        if (!a->Full()) {
          mask->CopyVXBitmapAlpha(*fVXBitmap, *ProcBitmap, false, true);
          if (TVXBitmap* da = fVXBitmap->AlphaChannelOpt()) da->SetFull(false);
        }
      }
    }
    fROIBitmap.reset();
  }
  Update();
}

// ---- operation frames -------------------------------------------------------------------------

bool TVantrixProc::RunInSelection(TVXPixelFormatSet Formats, const std::string& Caption, int OpID,
                                  const TVXRegionWork& Work) {
  RequireBitmap();
  // The entry is saved here rather than by BeginImageProcessing so that a failing Work can be
  // rolled back from it; the order (undo entry, then the gate) stays the same.
  TVXBitmap* snapshot = fAutoUndo ? SaveUndoImage(Caption, true, OpID) : nullptr;
  int x1, y1, x2, y2;
  TVXBitmap* procBitmap = nullptr;
  TVXMask* mask = nullptr;
  const bool autoUndo = std::exchange(fAutoUndo, false);
  bool ok;
  try {
    ok = BeginImageProcessing(Formats, x1, y1, x2, y2, Caption, procBitmap, mask, OpID, true);
  } catch (...) {
    fAutoUndo = autoUndo;
    throw;
  }
  fAutoUndo = autoUndo;
  if (!ok || !procBitmap) return false;
  const TVXRegion region = VXClipRegion(*procBitmap, TVXRegion{x1, y1, x2, y2});
  if (procBitmap == fROIBitmap.get()) {
    // Work edits a copy of the region: a failure just drops it.
    try {
      Work(*procBitmap, region);
    } catch (...) {
      fROIBitmap.reset();
      throw;
    }
  } else {
    RunEdit(snapshot, [&] { Work(*procBitmap, region); });
  }
  EndImageProcessing(procBitmap, mask);
  FinishOperation();
  return true;
}

bool TVantrixProc::RunOnWholeImage(TVXPixelFormatSet Formats, const std::string& Caption, int OpID,
                                   const std::function<void(TVXBitmap& Bitmap)>& Work) {
  if (!PrepareOperation(Formats, true)) return false;
  TVXBitmap* snapshot = fAutoUndo ? SaveUndoImage(Caption, true, OpID) : nullptr;
  RunEdit(snapshot, [&] { Work(*fVXBitmap); });
  Update();
  FinishOperation();
  return true;
}

}  // namespace vx
