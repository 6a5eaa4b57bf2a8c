#pragma once
// How an image view chooses the resample filter of each paint. The view keeps the filter the
// user set (ZoomFilter), the filter in force (ActualZoomFilter: ZoomFilter, except rfNone while
// the mouse is down with DelayZoomFilter on) and a stability counter: after a zoom or a scroll
// the counter runs down over a few ticks of the view's timer (or paints), during which the
// image is drawn unfiltered; when it reaches 0 the view updates once more, filtered.
#include "settings/settings_types.h"

namespace vx {

struct TVXZoomFilterState {
  TResampleFilter ZoomFilter = rfNone;
  TResampleFilter ActualZoomFilter = rfNone;
  bool DelayZoomFilter = false;
  int DelayZoomTime = 4;     // ticks the counter starts from
  int StabilityCounter = 0;  // > 0: the view is still moving, draw unfiltered
};

// What the view knows about the layer it is about to draw.
struct TVXLayerFilterInfo {
  double ZoomX = 100, ZoomY = 100;
  bool Unscaled = true;         // the layer's size equals its bitmap's size
  bool OwnFilter = false;       // an image layer with its own filter enabled (UseResampleFilter)
  TResampleFilter LayerFilter = rfFastLinear;
};

// Sets ZoomFilter and the filter in force; the caller then updates the view.
void VXSetZoomFilter(TVXZoomFilterState& s, TResampleFilter Filter);

// The filter of one layer's paint: the filter in force, but rfNone while the stability counter
// is above 0 or when the layer is unscaled and both zooms are exactly 100; an image layer with
// its own filter enabled always uses that one.
TResampleFilter VXChooseZoomFilter(const TVXZoomFilterState& s, const TVXLayerFilterInfo& Layer);

// A zoom or scroll is about to change the view (OldZoomX/OldZoomY: the zoom before the change).
// With DelayZoomFilter on, a ZoomFilter other than rfNone and an old zoom other than 100 on
// either axis, the stability counter starts from DelayZoomTime.
void VXArmDelayedZoomFilter(TVXZoomFilterState& s, double OldZoomX, double OldZoomY);

// One paint or timer tick: a positive counter goes down by one. True when it has just reached 0:
// the view updates so that the filtered picture replaces the unfiltered one.
bool VXZoomFilterTick(TVXZoomFilterState& s);

// The automatic fit resets the counter (the new zoom is drawn filtered at once).
inline void VXResetZoomFilterCounter(TVXZoomFilterState& s) { s.StabilityCounter = 0; }

// Mouse press: with DelayZoomFilter on the filter in force becomes rfNone.
void VXZoomFilterMouseDown(TVXZoomFilterState& s);
// Mouse release: ZoomFilter is back in force; true when that changed it (the view updates).
bool VXZoomFilterMouseUp(TVXZoomFilterState& s);

// Whether the view's animation timer must keep running for the counter.
inline bool VXZoomFilterTimerNeeded(const TVXZoomFilterState& s) { return s.StabilityCounter > 0; }

}  // namespace vx
