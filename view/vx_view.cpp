#include "view/vx_view.h"

#include <algorithm>

namespace vx {

TVXView::~TVXView() { ReleaseBitmapChangeEvents(); }

TVXBitmapChangeHandle TVXView::RegisterBitmapChangeEvent(TVXBitmapChangeEvent Callback, TVXComponent* Component) {
  fBitmapChange.push_back(std::make_unique<TRecord>(TRecord{std::move(Callback), Component}));
  return fBitmapChange.back().get();
}

void TVXView::RemoveBitmapChangeEvent(TVXBitmapChangeHandle Handle) {
  if (!Handle) return;
  auto it = std::find_if(fBitmapChange.begin(), fBitmapChange.end(),
                         [Handle](const std::unique_ptr<TRecord>& r) { return r.get() == Handle; });
  if (it != fBitmapChange.end()) fBitmapChange.erase(it);
}

void TVXView::CallBitmapChangeEvents(int Change) {
  // A callback may remove registrations (its own or others'): walk by handle, not by iterator.
  std::vector<const TRecord*> snapshot;
  for (auto& r : fBitmapChange) snapshot.push_back(r.get());
  for (const TRecord* h : snapshot) {
    auto it = std::find_if(fBitmapChange.begin(), fBitmapChange.end(),
                           [h](const std::unique_ptr<TRecord>& r) { return r.get() == h; });
    if (it != fBitmapChange.end() && (*it)->Callback) (*it)->Callback(this, Change);
  }
}

void TVXView::ReleaseBitmapChangeEvents() {
  if (fReleased) return;
  fReleased = true;
  // Each callback hears the view go; the records are freed only afterwards, so one callback
  // removing itself (or another) does not disturb the walk.
  CallBitmapChangeEvents(1);
  fBitmapChange.clear();
}

}  // namespace vx
