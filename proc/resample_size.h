#pragma once
// The size a resample of a W x H image produces for a requested w x h.
//   w -1: W x h div H with h as resolved below (so -1 x 0 keeps the size); 0: W; other negative
//   values: -w; a result below 1 becomes 1. h likewise, from the resolved width. Products are
//   taken in 64 bits and held to the int range.
//   With MaintainAspectRatio (only when w and h are both positive) the image is fitted into the
//   w x h box keeping its proportions: the side whose ratio W / w or H / h is larger decides and
//   equals the box; the other is Round(size x factor), at least 1. A zero W or H gives 1 x 1.
// False when both requested sizes are negative (no size to derive the other from).
#include <cstdint>

namespace vx {

bool VXResampleTargetSize(int W, int H, int& w, int& h, bool MaintainAspectRatio);

// Whether the size operations may make a W x H image: both sides at least 1 and at most the
// global settings' MaxImagePixels pixels (larger requests are refused before anything changes).
bool VXImageSizeAllowed(int64_t W, int64_t H);

}  // namespace vx
