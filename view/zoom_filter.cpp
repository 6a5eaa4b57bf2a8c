/*
 * Free functions through which the view drives one TVXZoomFilterState at zoom or scroll, timer
 * ticks, paints and mouse press or release, keeping ActualZoomFilter and StabilityCounter in step
 * with ZoomFilter.
 */
#include "view/zoom_filter.h"

namespace vx {

void VXSetZoomFilter(TVXZoomFilterState& s, TResampleFilter Filter) {
  s.ZoomFilter = Filter;
  s.ActualZoomFilter = Filter;
}

TResampleFilter VXChooseZoomFilter(const TVXZoomFilterState& s, const TVXLayerFilterInfo& Layer) {
  if (Layer.OwnFilter) return Layer.LayerFilter;
  if (s.StabilityCounter > 0) return rfNone;
  if (Layer.Unscaled && Layer.ZoomX == 100 && Layer.ZoomY == 100) return rfNone;
  return s.ActualZoomFilter;
}

void VXArmDelayedZoomFilter(TVXZoomFilterState& s, double OldZoomX, double OldZoomY) {
  if (s.DelayZoomFilter && s.ZoomFilter != rfNone && (OldZoomX != 100 || OldZoomY != 100))
    s.StabilityCounter = s.DelayZoomTime;
}

bool VXZoomFilterTick(TVXZoomFilterState& s) {
  if (s.StabilityCounter <= 0) return false;
  // The pre-decrement makes a counter of 1 report true on this tick; from DelayZoomTime 4, the
  // fourth tick is true.
  return --s.StabilityCounter == 0;
}

void VXZoomFilterMouseDown(TVXZoomFilterState& s) {
  if (s.DelayZoomFilter) s.ActualZoomFilter = rfNone;
}

bool VXZoomFilterMouseUp(TVXZoomFilterState& s) {
  // Nothing was suppressed, so false spares the view an update.
  if (s.ActualZoomFilter == s.ZoomFilter) return false;
  s.ActualZoomFilter = s.ZoomFilter;
  return true;
}

}  // namespace vx
