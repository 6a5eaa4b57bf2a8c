/*
 * TVXUndoStore keeps an owned object list and an info list side by side, and Add keeps them the
 * same length, so one index names both halves of an entry; every accessor checks that index first.
 * TVXUndoFileStream tracks its own position and logical size over the file buffer, so reads stop
 * at that size whatever the file holds past it.
 */
#include "proc/undo_store.h"

#include <algorithm>
#include <vector>

#include "base/exception.h"
#include "settings/global_settings.h"

namespace vx {

// ---- TVXUndoStore -----------------------------------------------------------------------------

void TVXUndoStore::Add(std::unique_ptr<TVXObject> Obj, TVXUndoSource Source, int MViewIndex, int Operation) {
  TVXUndoStoreInfo info;
  info.Source = Source;
  info.MViewIndex = MViewIndex;
  info.Operation = Operation;
  fInfos.push_back(std::move(info));  // first: a failure here leaves both lists as they were
  try {
    fObjects.push_back(std::move(Obj));
  } catch (...) {
    // Undo the info push so the two lists keep the same length, then pass the failure on.
    fInfos.pop_back();
    throw;
  }
}

std::unique_ptr<TVXObject> TVXUndoStore::ClearAt(int Index, bool bFreeUndoImg) {
  if (!InRange(Index)) return nullptr;
  const auto at = static_cast<std::ptrdiff_t>(Index);
  // Moved out before the erase, so the object survives it and is either freed here or returned.
  std::unique_ptr<TVXObject> obj = std::move(fObjects[static_cast<size_t>(Index)]);
  fObjects.erase(fObjects.begin() + at);
  fInfos.erase(fInfos.begin() + at);
  if (bFreeUndoImg) obj.reset();
  return obj;
}

std::unique_ptr<TVXObject> TVXUndoStore::Release(int Index) {
  // The entry and its info stay, so Count is unchanged and the slot now holds null.
  return InRange(Index) ? std::move(fObjects[static_cast<size_t>(Index)]) : nullptr;
}

void TVXUndoStore::ClearAll() {
  fObjects.clear();
  fInfos.clear();
}

TVXObject* TVXUndoStore::Objects(int Index) const {
  return InRange(Index) ? fObjects[static_cast<size_t>(Index)].get() : nullptr;
}

int TVXUndoStore::IndexOf(const TVXObject* Obj) const {
  if (!Obj) return -1;
  for (size_t i = 0; i < fObjects.size(); ++i)
    if (fObjects[i].get() == Obj) return static_cast<int>(i);
  return -1;
}

TVXUndoStoreInfo TVXUndoStore::Info(int Index) const {
  // A copy: changing it does not change the store.
  return InRange(Index) ? fInfos[static_cast<size_t>(Index)] : TVXUndoStoreInfo{};
}

std::string TVXUndoStore::Captions(int Index) const { return Info(Index).Caption; }
TVXUndoSource TVXUndoStore::Sources(int Index) const { return Info(Index).Source; }
int TVXUndoStore::Operations(int Index) const { return Info(Index).Operation; }
int TVXUndoStore::MViewIndexes(int Index) const { return Info(Index).MViewIndex; }
int TVXUndoStore::LayerIndexes(int Index) const { return Info(Index).LayerIndex; }

void TVXUndoStore::SetCaptions(int Index, const std::string& Value) {
  if (InRange(Index)) fInfos[static_cast<size_t>(Index)].Caption = Value;
}
void TVXUndoStore::SetSources(int Index, TVXUndoSource Value) {
  if (InRange(Index)) fInfos[static_cast<size_t>(Index)].Source = Value;
}
void TVXUndoStore::SetOperations(int Index, int Value) {
  if (InRange(Index)) fInfos[static_cast<size_t>(Index)].Operation = Value;
}
void TVXUndoStore::SetMViewIndexes(int Index, int Value) {
  if (InRange(Index)) fInfos[static_cast<size_t>(Index)].MViewIndex = Value;
}
void TVXUndoStore::SetLayerIndexes(int Index, int Value) {
  if (InRange(Index)) fInfos[static_cast<size_t>(Index)].LayerIndex = Value;
}

// ---- TVXUndoFileStream ------------------------------------------------------------------------

TVXUndoFileStream::TVXUndoFileStream() {
  if (!fFile.Create(VXGlobalSettings().DefTempPath(), "UND", 0)) throw EVXException("Cannot create temporary file");
}

int64_t TVXUndoFileStream::Read(void* Buffer, int64_t Count) {
  // Bytes left between fPos and the logical size, capped by Count (a negative Count counts as 0);
  // fSize 100, fPos 90, Count 50 reads 10, and a position at or past the end reads 0.
  const int64_t n = std::clamp<int64_t>(fSize - fPos, 0, std::max<int64_t>(Count, 0));
  if (n == 0 || !fFile.ReadAt(fPos, Buffer, n)) return 0;
  fPos += n;
  return n;
}

int64_t TVXUndoFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0 || !fFile.WriteAt(fPos, Buffer, Count)) return 0;
  fPos += Count;
  // A write after a Seek past the end grows the size to fPos + Count.
  fSize = std::max(fSize, fPos);
  return Count;
}

int64_t TVXUndoFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // Any origin other than beginning or current is taken from the end.
  int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? fPos : fSize;
  int64_t p = base + Offset;
  // A negative result is refused with -1 and the position kept; a position past the size is
  // allowed.
  if (p < 0) return -1;
  fPos = p;
  return fPos;
}

void TVXUndoFileStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) return;
  // Growing zero-fills the new bytes (the file may still hold bytes of a longer past content),
  // so every byte up to the new size reads back as zero.
  if (NewSize > fSize) {
    static const std::vector<uint8_t> zeros(65536, 0);
    for (int64_t off = fSize; off < NewSize;) {
      // Growing from 100 to 70000 writes 65536 zero bytes, then 4364.
      const int64_t n = std::min<int64_t>(NewSize - off, static_cast<int64_t>(zeros.size()));
      // On failure fSize keeps its old value.
      if (!fFile.WriteAt(off, zeros.data(), n)) throw EVXException("Stream write error");
      off += n;
    }
  }
  fSize = NewSize;
  // Shrinking pulls the position back to the new end.
  if (fPos > fSize) fPos = fSize;
}

}  // namespace vx
