// TVantrixView: the layer list. Selecting the current layer (the view's bitmap follows it),
// inserting with automatic placement, removing, clearing and moving layers, with undo through
// the processing component.
#include <algorithm>
#include <string>

#include "base/exception.h"
#include "bitmap/fill_value.h"
#include "io/vantrix_io.h"
#include "proc/vantrix_proc.h"
#include "settings/words.h"
#include "view/layers/image_layer.h"
#include "view/layers/layer_kinds.h"
#include "view/vantrix_view.h"

namespace vx {

namespace {

// Undo captions (word numbers) and operation codes of a new layer, by kind.
struct TNewLayerUndo {
  int Word, Operation;
};
constexpr TNewLayerUndo kNewLayerUndo[VXLayerKindCount] = {
    {295, 114}, {296, 115}, {297, 116}, {298, 117}, {300, 118}, {299, 132}};

constexpr int kRemoveLayerWord = 271, kRemoveLayerOperation = 122;

// A new bitmap of Width x Height in Format filled with Color as that format holds it.
std::unique_ptr<TVXBitmap> FilledBitmap(int Width, int Height, TVXPixelFormat Format, TColor Color) {
  auto b = std::make_unique<TVXBitmap>();
  if (b->Allocate(std::max(Width, 1), std::max(Height, 1), Format)) b->Fill(VXFillValueOfColor(*b, Color));
  return b;
}

}  // namespace

void TVantrixView::LayerChanged(TVXLayer*) {
  fLayersChangePending = true;
  // What the back buffer shows of the layers is out of date.
  fDirty = true;
}

bool TVantrixView::HoldsBitmap(const TVXBitmap* b) const {
  for (auto& l : fLayers)
    if (l->GetBitmap() == b) return true;
  return false;
}

// The running tool (a brush stroke, a selection being drawn) ends before the layers change.
void TVantrixView::CancelRunningTool() {
  for (auto& i : fInteractions)
    if (i->Enabled()) i->Reset();
}

// The view's bitmap is the current image layer's, or layer 0's (not valid) for the other kinds.
// The IO component, the tools and (through the bitmap-change callbacks) the processing
// component follow at once, so none of them keeps the bitmap of a layer that is gone.
void TVantrixView::PointAtCurrentBitmap() {
  TVXLayer* cur = fLayersCurrent >= 0 && fLayersCurrent < LayersCount() ? fLayers[size_t(fLayersCurrent)].get() : nullptr;
  TVXBitmap* b = cur ? cur->GetBitmap() : nullptr;
  fBitmapValid = b != nullptr;
  fBitmap = b ? b : fLayers.front()->GetBitmap();
  if (fIO) fIO->ViewBitmapChanged();
  for (auto& i : fInteractions) i->Reset();
}

void TVantrixView::SetLayersCurrent(int Index) { LayersCurrentEx(Index, true, false, true); }

void TVantrixView::LayersCurrentEx(int Index, bool Deselect, bool UserChange, bool DoUpdate) {
  bool changed = false;
  const bool multi = fLayerOptions.contains(loAllowMultiSelect);
  if (Deselect && multi) {
    for (int i = 0; i < LayersCount(); ++i) {
      if (i == Index || !fLayers[size_t(i)]->Selected()) continue;
      fLayers[size_t(i)]->SetSelected(false);
      changed = true;
      if (UserChange && OnLayerNotify) OnLayerNotify(this, i, 10);
    }
  }
  if (Index >= 0 && Index < LayersCount() && Index != fLayersCurrent) {
    WaitForImageReady();
    // The view's bitmap is the layer's own object: nothing is to be stored back into it.
    const bool hadSelection = fSelected;
    if (hadSelection) SaveSelection();
    fLayersCurrent = Index;
    while (fLayersSelectConstrains && fLayersCurrent != 0 && !fLayers[size_t(fLayersCurrent)]->Selectable())
      --fLayersCurrent;
    PointAtCurrentBitmap();
    if (hadSelection) RestoreSelection(true);
    CallBitmapChangeEvents(0);
    changed = true;
  }
  if (multi && fLayersCurrent >= 0 && fLayersCurrent < LayersCount()) {
    TVXLayer& cur = *fLayers[size_t(fLayersCurrent)];
    auto mark = [&](TVXLayer& l) {
      if (l.Selected()) return;
      l.SetSelected(true);
      changed = true;
    };
    mark(cur);
    for (auto& l : fLayers)
      if (cur.GroupIndex() != 0 && l->GroupIndex() == cur.GroupIndex()) mark(*l);
    if (fLayersCurrent + 1 < LayersCount() && fLayers[size_t(fLayersCurrent) + 1]->IsMask())
      mark(*fLayers[size_t(fLayersCurrent) + 1]);
  }
  if (!changed) return;
  if (DoUpdate) Update();
  if (OnLayerSelectionChange) OnLayerSelectionChange(this);
}

// ---- undo ------------------------------------------------------------------------------------------

bool TVantrixView::LayerUndoWanted() {
  return fLayerOptions.contains(loAutoUndoChangesByCode) && Proc()->AutoUndo();
}

void TVantrixView::SaveLayersUndo(int Word, int Operation) {
  Proc()->SaveUndo(VXWord(Word), vxuObjectsAndLayers, true, Operation);
}

// ---- insertion -------------------------------------------------------------------------------------

int TVantrixView::LayersInsertEx(int Position, int Kind, bool SelLayer, bool AssignDefaults, bool DoSaveUndo,
                                 bool DoCopyBitmap, TVXBitmap* SrcBitmap, int Width, int Height, int PosX,
                                 int PosY) {
  // A kind outside the enumeration changes nothing, not even the undo list.
  if (Kind < 0 || Kind >= VXLayerKindCount)
    throw EVXException("Layer insertion error - Invalid Type: " + std::to_string(Kind));
  WaitForImageReady();
  if (DoSaveUndo) SaveLayersUndo(kNewLayerUndo[Kind].Word, kNewLayerUndo[Kind].Operation);

  // Where it goes: a mask stays directly above its layer, and only image layers go below
  // everything (Position = count adds at the top).
  const int count = LayersCount();
  int index = std::clamp(Position, 0, count);
  if (index < count && fLayers[size_t(index)]->IsMask()) index = std::max(index - 1, 0);
  if (index == 0 && Kind != vxlkImage) index = 1;

  std::unique_ptr<TVXLayer> layer;
  if (Kind == vxlkImage) {
    std::unique_ptr<TVXBitmap> bmp;
    if (SrcBitmap && (DoCopyBitmap || HoldsBitmap(SrcBitmap))) {
      // A bitmap that a layer already frees is copied, never freed twice.
      bmp = std::make_unique<TVXBitmap>();
      bmp->AssignEx(SrcBitmap, true);
    } else if (SrcBitmap) {
      bmp.reset(SrcBitmap);
    } else if (Width < 1 || Height < 1) {
      if (fBitmapValid && fBitmap && !fBitmap->IsEmpty()) {
        bmp = VXBitmapLike(*fBitmap);
        if (fBitmap->PixelFormat() == vx8p) fBitmap->CopyPaletteTo(bmp.get());
      } else {
        bmp = std::make_unique<TVXBitmap>();
        bmp->Allocate(std::max(IdealImageWidth(), 1), std::max(IdealImageHeight(), 1), vx24RGB);
      }
      if (!bmp->IsEmpty()) bmp->Fill(VXFillValueOfColor(*bmp, fBackground));
    } else {
      bmp = FilledBitmap(Width, Height, vx24RGB, fBackground);
    }
    if (!SrcBitmap) bmp->FreeAlphaChannel();
    layer = std::make_unique<TVXImageLayer>(this, std::move(bmp));
  } else {
    layer = VXCreateLayer(this, Kind);
  }
  TVXLayer& l = *layer;
  l.BeginUpdate();
  if (Width > 0) l.SetWidth(Width);
  if (Height > 0) l.SetHeight(Height);

  if (PosX == -1 || PosY == -1) {
    // Automatic placement: each new layer 40 pixels further down and right, wrapping back to 40
    // before it would come within 50 pixels of the client area's edge; a layer about as large as
    // the client area stays at the origin.
    const double cw = ClientWidth() / fX.Z, ch = ClientHeight() / fY.Z;
    if (l.Width() + 90 >= cw || l.Height() + 90 >= ch) {
      l.SetPosX(0);
      l.SetPosY(0);
    } else {
      fLayersNextPos += 40;
      if (l.Width() + fLayersNextPos + 50 > cw || l.Height() + fLayersNextPos + 50 > ch) fLayersNextPos = 40;
      l.SetPosX(fLayersNextPos);
      l.SetPosY(fLayersNextPos);
    }
  } else {
    l.SetPosX(PosX);
    l.SetPosY(PosY);
  }
  if (AssignDefaults)
    for (const std::string& line : fLayerDefaults)
      if (const size_t eq = line.find('='); eq != std::string::npos) l.SetProperty(line.substr(0, eq), line.substr(eq + 1));
  l.EndUpdate();
  l.SetChanged(true);

  // The same layer stays current unless the new one is to be.
  const int previous = fLayersCurrent;
  fLayers.insert(fLayers.begin() + index, std::move(layer));
  LayerChanged(&l);
  const int current = SelLayer ? index : previous >= index ? previous + 1 : previous;
  fLayersCurrent = -1;
  LayersCurrentEx(current, true, false, true);
  return index;
}

int TVantrixView::LayersInsert(int Position, TVXLayerKind Kind, int PosX, int PosY, int Width, int Height) {
  const int i = LayersInsertEx(Position, Kind, true, true, LayerUndoWanted(), false, nullptr, Width, Height, PosX, PosY);
  if (OnNewLayer) OnNewLayer(this, Position, CurrentLayer()->Kind());
  ImageChange(3);
  return i;
}

int TVantrixView::LayersInsert(int Position, TVXLayerKind Kind, const TRect& Rect) {
  return LayersInsert(Position, Kind, Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
}

int TVantrixView::LayersInsert(int Position, int Width, int Height, TVXPixelFormat PixelFormat, int PosX, int PosY) {
  if (PixelFormat == vxnull || PixelFormat >= VXPixelFormatCount) PixelFormat = vx24RGB;
  return LayersInsert(Position, FilledBitmap(Width, Height, PixelFormat, fBackground), PosX, PosY);
}

int TVantrixView::LayersInsert(int Position, std::unique_ptr<TVXBitmap> Bitmap, int PosX, int PosY) {
  if (!Bitmap) Bitmap = std::make_unique<TVXBitmap>();
  // The layer takes the bitmap; one that a layer already holds stays that layer's, and the new
  // layer gets a copy.
  TVXBitmap* b = Bitmap.release();
  const int i = LayersInsertEx(Position, vxlkImage, true, true, LayerUndoWanted(), false, b, 0, 0, PosX, PosY);
  if (OnNewLayer) OnNewLayer(this, Position, CurrentLayer()->Kind());
  ImageChange(3);
  return i;
}

int TVantrixView::LayersAdd(TVXLayerKind Kind, int PosX, int PosY, int Width, int Height) {
  CancelRunningTool();
  return LayersInsert(LayersCount(), Kind, PosX, PosY, Width, Height);
}

int TVantrixView::LayersAdd(TVXLayerKind Kind, const TRect& Rect) {
  CancelRunningTool();
  return LayersInsert(LayersCount(), Kind, Rect);
}

int TVantrixView::LayersAdd(int Width, int Height, TVXPixelFormat PixelFormat, int PosX, int PosY) {
  CancelRunningTool();
  return LayersInsert(LayersCount(), Width, Height, PixelFormat, PosX, PosY);
}

int TVantrixView::LayersAdd(std::unique_ptr<TVXBitmap> Bitmap, int PosX, int PosY) {
  CancelRunningTool();
  return LayersInsert(LayersCount(), std::move(Bitmap), PosX, PosY);
}

int TVantrixView::LayersAddCopy(const TVXBitmap& Bitmap, int PosX, int PosY) {
  auto copy = std::make_unique<TVXBitmap>();
  copy->AssignEx(const_cast<TVXBitmap*>(&Bitmap), true);
  return LayersAdd(std::move(copy), PosX, PosY);
}

int TVantrixView::LayersAdd(const std::string& FileName, int PosX, int PosY) {
  auto bmp = std::make_unique<TVXBitmap>();
  {
    TVantrixIO io;
    io.SetAttachedVXBitmap(bmp.get());
    if (!io.LoadFromFile(FileName, int32_t{0}) || bmp->IsEmpty()) return -1;
  }
  return LayersAdd(std::move(bmp), PosX, PosY);
}

// ---- removal -----------------------------------------------------------------------------------------

// Removes (or, for layer 0 with nothing to take its place, clears) the layer at Index, a mask
// layer directly above it first. True when a layer left the list.
bool TVantrixView::RemoveOneLayer(int Index, bool SwapBackgroundProps) {
  if (Index + 1 < LayersCount() && fLayers[size_t(Index) + 1]->IsMask()) RemoveOneLayer(Index + 1, SwapBackgroundProps);
  if (Index == 0 && (LayersCount() == 1 || fLayers[1]->Kind() != vxlkImage)) {
    TVXLayer& l0 = *fLayers[0];
    if (TVXBitmap* b = l0.GetBitmap()) {
      b->FreeAlphaChannel();
      b->Allocate(1, 1, vx24RGB);
      b->Fill(VXFillValueOfColor(*b, clWhite));
    }
    l0.SetWidth(0);
    l0.SetHeight(0);
    LayerChanged(&l0);
    return false;
  }
  if (Index == 0 && SwapBackgroundProps) {
    fLayers[1]->SetLocked(fLayers[0]->Locked());
    fLayers[1]->SetSelectable(fLayers[0]->Selectable());
  }
  const bool heldView = fLayers[size_t(Index)]->GetBitmap() == fBitmap;
  fLayers.erase(fLayers.begin() + Index);
  // Until the view points at its new current layer, it points at no freed bitmap.
  if (heldView) fBitmap = fLayers.front()->GetBitmap();
  if (fLayersCurrent == Index || fLayersCurrent >= LayersCount()) fLayersCurrent = -1;
  else if (fLayersCurrent > Index) --fLayersCurrent;
  LayerChanged(nullptr);
  return true;
}

void TVantrixView::LayersRemove(int Index, bool SwapBackgroundProps) {
  LayersRemoveEx(Index, fLayerOptions.contains(loAutoUndoChangesByCode), true, SwapBackgroundProps, false);
}

void TVantrixView::LayersRemoveEx(int Index, bool SaveUndo, bool Update, bool SwapBackgroundProps, bool Notify) {
  if (Index == -1) {
    LayersClear(true);
    return;
  }
  if (Index != -2 && (Index < 0 || Index >= LayersCount())) return;
  if (Notify && OnLayerNotify) OnLayerNotify(this, Index, 24);
  if (SaveUndo && Proc()->AutoUndo()) SaveLayersUndo(kRemoveLayerWord, kRemoveLayerOperation);
  if (Index == -2 && !fLayerOptions.contains(loAllowMultiSelect)) Index = fLayersCurrent;
  CancelRunningTool();
  WaitForImageReady();
  const int remembered = fLayersCurrent;
  for (int i = LayersCount() - 1; i >= 0; --i) {
    if (i >= LayersCount()) continue;
    if (Index == -2 ? !fLayers[size_t(i)]->Selected() : i != Index) continue;
    RemoveOneLayer(i, SwapBackgroundProps);
    if (Index != -2) break;
  }
  // The view, its components and its tools follow the new current layer now, whatever Update
  // says: only the repaint waits for it.
  int target = fLayersCurrent;
  if (target < 0) target = std::min(remembered, LayersCount() - 1);
  else if (target > remembered) target = remembered - 1;
  target = std::clamp(target, 0, LayersCount() - 1);
  fLayersCurrent = -1;
  LayersCurrentEx(target, false, false, Update);
  if (!Update) {
    fLayersImageChangePending = true;
    return;
  }
  if (Notify) {
    if (OnLayerNotify) OnLayerNotify(this, Index, 25);
  } else {
    ImageChange(3);
  }
}

void TVantrixView::LayersClear(bool ClearLayer0) {
  CancelRunningTool();
  WaitForImageReady();
  while (LayersCount() > 1) {
    if (fLayers.back()->GetBitmap() == fBitmap) fBitmap = fLayers.front()->GetBitmap();
    fLayers.pop_back();
  }
  LayerChanged(nullptr);
  if (ClearLayer0) {
    TVXLayer& l0 = *fLayers.front();
    l0.SetDefaults();
    l0.SetVisibleBox(false);
    l0.SetLocked(true);
  }
  fLayersCurrent = -1;
  LayersCurrentEx(0, true, false, true);
  if (ClearLayer0) Clear();
}

// ---- arrangement -------------------------------------------------------------------------------------

void TVantrixView::LayersMove(int CurIndex, int NewIndex) {
  const int n = LayersCount();
  CurIndex = std::clamp(CurIndex, 0, n - 1);
  NewIndex = std::clamp(NewIndex, 0, n - 1);
  if (CurIndex == NewIndex) return;
  TVXLayer* current = fLayersCurrent >= 0 && fLayersCurrent < n ? fLayers[size_t(fLayersCurrent)].get() : nullptr;
  auto moved = std::move(fLayers[size_t(CurIndex)]);
  fLayers.erase(fLayers.begin() + CurIndex);
  fLayers.insert(fLayers.begin() + NewIndex, std::move(moved));
  if (fLayers.front()->Kind() != vxlkImage) {
    // Layer 0 holds the view's image: undo the move.
    auto back = std::move(fLayers[size_t(NewIndex)]);
    fLayers.erase(fLayers.begin() + NewIndex);
    fLayers.insert(fLayers.begin() + CurIndex, std::move(back));
    return;
  }
  for (int i = 0; i < n; ++i)
    if (fLayers[size_t(i)].get() == current) fLayersCurrent = i;
  LayerChanged(nullptr);
  Update();
  ImageChange(3);
}

}  // namespace vx
