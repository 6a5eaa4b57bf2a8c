/*
 * Implements the processing component's view interface over plain public fields, so a test can set
 * up layers, a legacy bitmap, a selection mask or polygon and undo data, then read back what the
 * component asked for through counters and strings. The component reaches the image through
 * VXBitmap, which yields the layer at Current, or null once Legacy is set. Bitmap-change callbacks
 * are held in owned records, and each record's address is the handle returned to the caller.
 * Callbacks are fired by FireBitmapChange and by the destructor.
 */
#pragma once
// A stand-in for the image view as the processing component sees it: a component that holds
// layer bitmaps (or a legacy platform bitmap), a selection, and records what it was asked.
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "bitmap/bitmap.h"
#include "bitmap/mask.h"
#include "platform/dib.h"
#include "proc/proc_view.h"

namespace vx::test {

class TTestProcView : public TVXComponent, public IVXProcView {
public:
  explicit TTestProcView(TVXComponent* AOwner = nullptr) : TVXComponent(AOwner) {}
  // Clearing NotifyOnDestroy before destruction stops the final call, which passes change code 1
  // to every callback still registered.
  ~TTestProcView() override {
    // As the view does: each remaining callback hears that the view goes away.
    if (NotifyOnDestroy)
      for (auto& r : fCallbacks) r->cb(this, 1);
  }

  std::vector<std::unique_ptr<TVXBitmap>> Layers;  // null entries: layers without a bitmap
  int Current = 0;
  TVXPlatformBitmap* Legacy = nullptr;
  bool Valid = true;
  bool HasSelection = false;
  TVXMask Mask;
  std::vector<TPoint> Polygon;
  bool NotifyOnDestroy = true;
  int Waits = 0, Updates = 0, ImageChanges = 0;
  std::string SavedData;   // what SaveUndoData writes
  std::string LoadedData;  // what LoadUndoData read
  TVXUndoSource LoadedSource = vxuUnknown;

  TVXBitmap& AddLayer(int w, int h, TVXPixelFormat pf) {
    Layers.push_back(std::make_unique<TVXBitmap>(w, h, pf));
    return *Layers.back();
  }
  int CallbackCount() const { return static_cast<int>(fCallbacks.size()); }
  void FireBitmapChange(int Change) {
    for (auto& r : fCallbacks) r->cb(this, Change);
  }

  // ---- IVXProcView ----
  TVXComponent* ProcViewComponent() override { return this; }
  void WaitForImageReady() override { ++Waits; }
  // Legacy takes precedence: with it set this returns null even if layers exist, and VXBitmapValid
  // still reports true through Legacy.
  TVXBitmap* VXBitmap() override {
    if (Legacy) return nullptr;
    return Current >= 0 && Current < static_cast<int>(Layers.size()) ? Layers[static_cast<size_t>(Current)].get()
                                                                      : nullptr;
  }
  TVXPlatformBitmap* LegacyBitmap() override { return Legacy; }
  bool VXBitmapValid() override { return Valid && (Legacy || VXBitmap()); }
  int LayersCount() override { return static_cast<int>(Layers.size()); }
  int LayersCurrent() override { return Current; }
  // Unlike VXBitmap, a bad index here throws std::out_of_range through at() rather than yielding
  // null.
  TVXBitmap* LayerBitmap(int Index) override { return Layers.at(static_cast<size_t>(Index)).get(); }
  bool Selected() override { return HasSelection; }
  TVXMask* SelectionMask() override { return &Mask; }
  const TPoint* SelectionPolygon(int& Count) override {
    Count = static_cast<int>(Polygon.size());
    return Polygon.empty() ? nullptr : Polygon.data();
  }
  void UpdateImageEdited() override { ++Updates; }
  void ImageChange() override { ++ImageChanges; }
  // Each record lives in its own heap block, so a handle stays valid while other records are added
  // or erased, and RemoveBitmapChangeEvent can find it by address.
  TVXBitmapChangeHandle RegisterBitmapChangeEvent(TVXBitmapChangeEvent Callback, TVXComponent*) override {
    fCallbacks.push_back(std::make_unique<Rec>(Rec{std::move(Callback)}));
    return fCallbacks.back().get();
  }
  void RemoveBitmapChangeEvent(TVXBitmapChangeHandle Handle) override {
    std::erase_if(fCallbacks, [Handle](const std::unique_ptr<Rec>& r) { return r.get() == Handle; });
  }
  // An empty SavedData makes the view report that it has nothing to save, so tests leave it empty
  // to get that failure path.
  bool SaveUndoData(TVXUndoSource, TVXStream& Stream) override {
    if (SavedData.empty()) return false;
    Stream.WriteBuffer(SavedData.data(), static_cast<int64_t>(SavedData.size()));
    return true;
  }
  // Records the source and reads Stream.Size() bytes into LoadedData, so a test can check what the
  // component handed back on undo.
  bool LoadUndoData(TVXUndoSource Source, TVXStream& Stream) override {
    LoadedSource = Source;
    LoadedData.assign(static_cast<size_t>(Stream.Size()), '\0');
    Stream.ReadBuffer(LoadedData.data(), Stream.Size());
    return true;
  }

private:
  struct Rec {
    TVXBitmapChangeEvent cb;
  };
  std::vector<std::unique_ptr<Rec>> fCallbacks;
};

}  // namespace vx::test
