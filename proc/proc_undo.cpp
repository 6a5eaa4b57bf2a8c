// TVantrixProc: undo and redo. Image snapshots are TVXBitmaps placed by UndoLocation: by
// default TVXUndoImages in temporary files, unlinked as soon as they are created, so they vanish
// with their entry, with the component, or with the process however it ends. The other sources
// are streams the bound view writes.
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/dib.h"
#include "proc/undo_image.h"
#include "proc/vantrix_proc.h"

namespace vx {

namespace {

// Formats a platform bitmap holds without loss.
bool PlatformHolds(TVXPixelFormat pf) {
  return pf == vx1g || pf == vx8p || pf == vx8g || pf == vx24RGB || pf == vx32RGB;
}

void CopyRows(TVXBitmap& Dest, TVXBitmap& Src) {
  TVXBitmapAccessGuard dst(Dest, TVXDataAccess{vxdWrite});
  TVXBitmapAccessGuard src(Src, TVXDataAccess{vxdRead});
  const int h = std::min(Dest.Height(), Src.Height());
  const int64_t n = std::min(Dest.Rowlen(), Src.Rowlen());
  for (int y = 0; y < h; ++y) {
    const void* s = Src.ScanLine(y);
    void* d = Dest.ScanLine(y);
    if (s && d) std::memcpy(d, s, static_cast<size_t>(n));
  }
}

bool SameShape(TVXBitmap& a, TVXBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.PixelFormat() == b.PixelFormat();
}

// Pixels of a snapshot of the same shape into Dest: straight from a snapshot's file when it has
// one, row by row otherwise.
void CopyPixels(TVXBitmap& Dest, TVXBitmap& Snap) {
  if (auto* u = dynamic_cast<TVXUndoImage*>(&Snap); u && u->ReadPixelsInto(Dest)) return;
  CopyRows(Dest, Snap);
}

// Puts Snap's image into Dest (pixels, palette, alpha channel, display attributes; not the
// parameters). When the shapes agree the rows are copied into Dest's own storage, which stays
// where it is (a wrapped platform bitmap stays wrapped, no reallocation); otherwise Dest is
// reassigned.
void RestoreImage(TVXBitmap& Dest, TVXBitmap& Snap) {
  if (&Dest == &Snap) return;
  if (Dest.IsVirtual() || Snap.IsEmpty() || !SameShape(Dest, Snap)) {
    Dest.AssignEx(&Snap, false);
    return;
  }
  CopyPixels(Dest, Snap);
  Snap.CopyPaletteTo(&Dest);
  if (TVXBitmap* sa = Snap.AlphaChannelOpt()) {
    if (TVXBitmap* da = Dest.AlphaChannel()) {
      if (SameShape(*da, *sa))
        CopyPixels(*da, *sa);
      else
        da->AssignEx(sa, false);
      da->SetFull(sa->Full());
    }
  } else {
    Dest.FreeAlphaChannel();
  }
  Dest.SetDefaultDitherMethod(Snap.DefaultDitherMethod());
  Dest.SetBlackValue(Snap.BlackValue());
  Dest.SetWhiteValue(Snap.WhiteValue());
  for (int i = 0; i < 4; ++i) Dest.SetChannelOffset(i, Snap.ChannelOffset(i));
  Dest.SetEnableChannelOffset(Snap.EnableChannelOffset());
  Dest.SetContrast(Snap.Contrast());
  Dest.SetFull(Snap.Full());
  Dest.Changed();
}

}  // namespace

// ---- saving -----------------------------------------------------------------------------------

std::unique_ptr<TVXBitmap> TVantrixProc::MakeImageSnapshot() {
  TVXBitmap& src = *fVXBitmap;
  TVXLocation loc = fUndoLocation;
  if (loc == vxFile && !src.IsEmpty()) return TVXUndoImage::Take(src);
  if (loc == vxTBitmap && !PlatformHolds(src.PixelFormat())) loc = vxMemory;
  auto snap = std::make_unique<TVXBitmap>();
  // vxMemory is kept in memory whatever the size; vxTBitmap in a platform bitmap.
  snap->SetMinFileSize(std::numeric_limits<int64_t>::max());
  snap->SetLocation(loc);
  snap->AssignEx(&src, false);
  // A snapshot that could not be placed whole is no snapshot: restoring it would lose the image.
  if (!src.IsEmpty() && (snap->IsEmpty() || !SameShape(*snap, src) ||
                         snap->HasAlphaChannel() != src.HasAlphaChannel()))
    return nullptr;
  return snap;
}

void TVantrixProc::StoreEntry(TVXUndoStore& Store, std::unique_ptr<TVXObject> Obj, const TVXUndoStoreInfo& Info) {
  while (Store.Count() > 0 && Store.Count() >= fUndoLimit) Store.ClearAt(0, true);
  Store.Add(std::move(Obj), Info.Source, Info.MViewIndex, Info.Operation);
  const int i = Store.Count() - 1;
  Store.SetCaptions(i, Info.Caption);
  Store.SetLayerIndexes(i, Info.LayerIndex);
}

TVXObject* TVantrixProc::SaveEntry(TStore Store, const std::string& Caption, TVXUndoSource Source, bool ClearRedo,
                                   int Operation) {
  if (fUndoLimit <= 0) return nullptr;
  std::unique_ptr<TVXObject> obj;
  TVXUndoStoreInfo info;
  info.Caption = Caption;
  info.Source = Source;
  info.Operation = Operation;
  info.MViewIndex = fMViewIndex;
  if (Source == vxuImage) {
    if (!PrepareOperation(TVXPixelFormatSet{}, false)) return nullptr;
    if (fVXBitmap->Width() >= 2 && fVXBitmap->Height() >= 2) {
      obj = MakeImageSnapshot();
      if (obj && fVantrixView) info.LayerIndex = fVantrixView->LayersCurrent();
    }
  } else if (fVantrixView) {
    std::unique_ptr<TVXStream> stream;
    if ((Source == vxuFullLayer || Source == vxuObjectsAndLayers) && fUndoLocation == vxFile)
      stream = std::make_unique<TVXUndoFileStream>();
    else
      stream = std::make_unique<TVXMemoryStream>();
    if (fVantrixView->SaveUndoData(Source, *stream)) obj = std::move(stream);
  }
  TVXObject* stored = obj.get();
  if (obj) StoreEntry(Store == TStore::Undo ? fUndoList : fRedoList, std::move(obj), info);
  // A new edit makes what was undone unreachable, whether or not a snapshot could be taken.
  if (ClearRedo && Store == TStore::Undo) fRedoList.ClearAll();
  if (OnSaveUndo) OnSaveUndo(this, Source);
  return stored;
}

void TVantrixProc::SaveUndo(TVXUndoSource Source, bool ClearRedo) { SaveUndo(std::string(), Source, ClearRedo, 0); }

void TVantrixProc::SaveUndo(const std::string& Caption, TVXUndoSource Source, bool ClearRedo, int Operation) {
  SaveEntry(TStore::Undo, Caption, Source, ClearRedo, Operation);
}

void TVantrixProc::SaveUndoCaptioned(const std::string& Caption, TVXUndoSource Source) {
  SaveUndo(Caption, Source, false, 0);
}

TVXBitmap* TVantrixProc::SaveUndoImage(const std::string& Caption, bool ClearRedo, int Operation) {
  return static_cast<TVXBitmap*>(SaveEntry(TStore::Undo, Caption, vxuImage, ClearRedo, Operation));
}

void TVantrixProc::SaveRedo(TVXUndoSource Source) { SaveRedo(std::string(), Source); }

void TVantrixProc::SaveRedo(const std::string& Caption, TVXUndoSource Source) {
  SaveEntry(TStore::Redo, Caption, Source, false, 0);
}

// ---- queries and clearing ---------------------------------------------------------------------

std::string TVantrixProc::GetUndoCaptions(int Index) const {
  return Index < 0 ? std::string() : fUndoList.Captions(fUndoList.Count() - 1 - Index);
}

std::string TVantrixProc::GetRedoCaptions(int Index) const {
  return Index < 0 ? std::string() : fRedoList.Captions(fRedoList.Count() - 1 - Index);
}

bool TVantrixProc::GetUndoInfo(int Position, TVXUndoStoreInfo& Info) const {
  if (Position < 0 || Position >= fUndoList.Count()) return false;
  Info = fUndoList.Info(fUndoList.Count() - 1 - Position);
  return true;
}

bool TVantrixProc::GetUndoInfo(int Position, std::string& Caption, TVXUndoSource& Source) const {
  TVXUndoStoreInfo info;
  if (!GetUndoInfo(Position, info)) return false;
  Caption = info.Caption;
  Source = info.Source;
  return true;
}

bool TVantrixProc::GetRedoInfo(int Position, TVXUndoStoreInfo& Info) const {
  if (Position < 0 || Position >= fRedoList.Count()) return false;
  Info = fRedoList.Info(fRedoList.Count() - 1 - Position);
  return true;
}

bool TVantrixProc::GetRedoInfo(int Position, std::string& Caption, TVXUndoSource& Source) const {
  TVXUndoStoreInfo info;
  if (!GetRedoInfo(Position, info)) return false;
  Caption = info.Caption;
  Source = info.Source;
  return true;
}

void TVantrixProc::ClearUndo() { fUndoList.ClearAt(fUndoList.Count() - 1, true); }

void TVantrixProc::ClearUndoAt(int Position) {
  if (Position >= 0 && Position < fUndoList.Count()) fUndoList.ClearAt(fUndoList.Count() - 1 - Position, true);
}

void TVantrixProc::ClearAllUndo() { fUndoList.ClearAll(); }

void TVantrixProc::ClearRedo() { fRedoList.ClearAt(fRedoList.Count() - 1, true); }

void TVantrixProc::ClearRedoAt(int Position) {
  if (Position >= 0 && Position < fRedoList.Count()) fRedoList.ClearAt(fRedoList.Count() - 1 - Position, true);
}

void TVantrixProc::ClearAllRedo() { fRedoList.ClearAll(); }

void TVantrixProc::SetUndoLocation(TVXLocation v) {
  if (v == fUndoLocation) return;
  ClearUndo();
  fUndoLocation = v;
}

// ---- restoring --------------------------------------------------------------------------------

void TVantrixProc::Undo(bool AutoRedo) { UndoAt(0, AutoRedo); }
void TVantrixProc::UndoAt(int Position, bool AutoRedo) { RestoreAt(TStore::Undo, Position, AutoRedo); }
void TVantrixProc::Redo(bool AutoUndo) { RedoAt(0, AutoUndo); }
void TVantrixProc::RedoAt(int Position, bool AutoUndo) { RestoreAt(TStore::Redo, Position, AutoUndo); }

void TVantrixProc::RestoreEntry(TVXUndoSource Source, TVXObject* Obj, int LayerIndex) {
  if (!Obj) return;
  if (Source == vxuImage) {
    auto* snap = dynamic_cast<TVXBitmap*>(Obj);
    if (!snap) return;
    TVXBitmap* dest = fVXBitmap;
    if (LayerIndex >= 0 && fVantrixView) {
      const int n = fVantrixView->LayersCount();
      if (n > 0) dest = fVantrixView->LayerBitmap(std::clamp(LayerIndex, 0, n - 1));
    }
    if (!dest) return;  // the layer holds no bitmap now: nowhere to put the image
    RestoreImage(*dest, *snap);
    Update();
    return;
  }
  if (auto* stream = dynamic_cast<TVXStream*>(Obj); stream && fVantrixView) {
    stream->SetPosition(0);
    fVantrixView->LoadUndoData(Source, *stream);
  }
}

// Restores the entry Position places from the newest of one store. With AutoOther, every entry
// passed on the way (the newest down to the target) becomes an entry of the other store, so the
// step can be reversed: the newest one as a snapshot of the current state, each older one with
// the snapshot of the entry above it.
void TVantrixProc::RestoreAt(TStore From, int Position, bool AutoOther) {
  const bool isUndo = From == TStore::Undo;
  TVXUndoStore& from = isUndo ? fUndoList : fRedoList;
  TVXUndoStore& to = isUndo ? fRedoList : fUndoList;
  const TStore toStore = isUndo ? TStore::Redo : TStore::Undo;
  if (!PrepareOperation(TVXPixelFormatSet{}, false)) return;
  const int n = from.Count();
  if (n == 0 || Position < 0 || Position >= n) return;
  const int target = n - 1 - Position;

  if (AutoOther) {
    for (int i = n - 1; i >= target; --i) {
      TVXUndoStoreInfo info = from.Info(i);
      if (i == n - 1) {
        if (SaveEntry(toStore, info.Caption, info.Source, false, info.Operation)) {
          const int j = to.Count() - 1;
          to.SetLayerIndexes(j, info.LayerIndex);
          to.SetMViewIndexes(j, info.MViewIndex);
        }
      } else if (fUndoLimit > 0) {
        // The state after entry i's operation is what entry i + 1 saved.
        info.Source = from.Sources(i + 1);
        if (std::unique_ptr<TVXObject> moved = from.Release(i + 1)) StoreEntry(to, std::move(moved), info);
      }
    }
  }

  const TVXUndoStoreInfo info = from.Info(target);
  TVXObject* obj = from.Objects(target);
  bool handled = false;
  if (OnUndoRedoEvent) OnUndoRedoEvent(this, isUndo, info.Source, obj, info.MViewIndex, handled);
  if (!handled) RestoreEntry(info.Source, obj, info.LayerIndex);

  if (AutoOther) {
    // Only the target's snapshot is still held here; the others now belong to the other store.
    for (int i = n - 1; i >= target; --i) from.ClearAt(i, true);
    if (fVantrixView) fVantrixView->ImageChange();
  }
}

// ---- rollback of failed edits -----------------------------------------------------------------

void TVantrixProc::RunEdit(TVXBitmap* Snapshot, const std::function<void()>& Work) {
  // Without a snapshot of this operation, a private copy is taken when foreign code (a progress
  // handler) runs inside the work: that is what may raise after the bitmap has been touched.
  std::unique_ptr<TVXBitmap> own;
  const bool wasEmpty = !fVXBitmap || fVXBitmap->IsEmpty();
  if (!Snapshot && OnProgress && !wasEmpty) own = MakeImageSnapshot();
  try {
    Work();
  } catch (...) {
    TVXBitmap* source = own ? own.get() : (fUndoList.IndexOf(Snapshot) >= 0 ? Snapshot : nullptr);
    try {
      if (fVXBitmap && source) {
        RestoreImage(*fVXBitmap, *source);
      } else if (fVXBitmap && wasEmpty) {
        TVXBitmap empty;
        fVXBitmap->AssignEx(&empty, false);
      }
    } catch (...) {
      // The original failure is the one to report.
    }
    throw;
  }
}

}  // namespace vx
