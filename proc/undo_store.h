#pragma once
// TVXUndoStore: the entries of an undo or redo list. Two parallel lists with the same index, the
// snapshot objects (owned) and one info record per entry; index 0 is the oldest entry. Image
// snapshots are TVXBitmaps; the other sources keep the stream the view wrote them to.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/stream.h"
#include "bitmap/file_buffer.h"

namespace vx {

// What an undo entry holds.
enum TVXUndoSource : uint8_t {
  vxuUnknown = 0, vxuImage = 1, vxuSelection = 2, vxuObject = 3, vxuLayer = 4, vxuFullLayer = 5,
  vxuObjectsAndLayers = 6
};

struct TVXUndoStoreInfo {
  std::string Caption;
  TVXUndoSource Source = vxuUnknown;
  int32_t Operation = 0;  // operation code, 0 when none
  int32_t MViewIndex = -1;
  int32_t LayerIndex = -1;
};

class TVXUndoStore {
public:
  TVXUndoStore() = default;
  TVXUndoStore(const TVXUndoStore&) = delete;
  TVXUndoStore& operator=(const TVXUndoStore&) = delete;

  // Appends an entry (the newest); the store owns Obj (which may be null).
  void Add(std::unique_ptr<TVXObject> Obj, TVXUndoSource Source, int MViewIndex, int Operation);
  // Removes entry Index. Its object is freed when bFreeUndoImg, otherwise handed to the caller.
  // Nothing (and null) for an index out of range.
  std::unique_ptr<TVXObject> ClearAt(int Index, bool bFreeUndoImg = true);
  // Hands the object of entry Index to the caller and leaves the entry without one.
  std::unique_ptr<TVXObject> Release(int Index);
  // Frees every object and empties both lists.
  void ClearAll();
  int Count() const { return static_cast<int>(fObjects.size()); }

  // The object of an entry (owned by the store), null out of range.
  TVXObject* Objects(int Index) const;
  // Index of the entry holding Obj, -1 when none does.
  int IndexOf(const TVXObject* Obj) const;
  // The info record of an entry; a default record (Source vxuUnknown, indexes -1) out of range.
  TVXUndoStoreInfo Info(int Index) const;

  // Getters answer "" / vxuUnknown / 0 / -1 out of range; setters ignore such indexes.
  std::string Captions(int Index) const;
  void SetCaptions(int Index, const std::string& Value);
  TVXUndoSource Sources(int Index) const;
  void SetSources(int Index, TVXUndoSource Value);
  int Operations(int Index) const;
  void SetOperations(int Index, int Value);
  int MViewIndexes(int Index) const;
  void SetMViewIndexes(int Index, int Value);
  int LayerIndexes(int Index) const;
  void SetLayerIndexes(int Index, int Value);

private:
  bool InRange(int Index) const { return Index >= 0 && Index < Count(); }
  std::vector<std::unique_ptr<TVXObject>> fObjects;
  std::vector<TVXUndoStoreInfo> fInfos;
};

// A read-write stream over a temporary file named <temp folder>UND-XXXXXXXX.tmp, unlinked as soon
// as it is created: its storage goes away when the stream is freed or the process ends in any
// way. Holds the non-image undo sources that may be large (full layers). Construction raises
// EVXException "Cannot create temporary file" when the file cannot be made.
class TVXUndoFileStream : public TVXStream {
public:
  TVXUndoFileStream();
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return fSize; }
  void SetSize(int64_t NewSize) override;
  // Name the file had when it was created (it no longer exists on disk).
  const std::string& FileName() const { return fFile.FileName(); }

private:
  TVXFileBuffer fFile;
  int64_t fPos = 0;
  int64_t fSize = 0;
};

}  // namespace vx
