#pragma once
// The layout of a JPEG datastream that is cut or joined at its restart markers: where its frame
// header keeps the image height, where the entropy-coded data of its first scan begins, its
// restart interval, and the markers within that data. Plain functions over bytes; every offset
// is checked against the size, so that they serve for files as they come.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/stream.h"

namespace vx {

struct TVXJpegScanLayout {
  size_t HeightAt = 0;      // offset of the frame header's two-byte image height
  size_t DataAt = 0;        // offset of the first byte of entropy-coded data (after the SOS segment)
  int Frames = 0;           // frame headers seen before the scan
  uint8_t FrameMarker = 0;  // the last one's marker (C0 baseline, C1 extended sequential, ...)
  int RestartInterval = 0;  // MCUs from one restart marker to the next (the last DRI); 0 for none
};

// Reads the marker segments from the SOI at Data[0] up to the first SOS. False when the bytes do
// not hold an SOI, a frame header and a whole SOS segment in that order.
bool VXJpegScanLayout(const uint8_t* Data, size_t Size, TVXJpegScanLayout& Layout);

// The offset of the next marker in entropy-coded data from From: the FF of a restart marker or of
// the marker that ends the scan, past stuffed zeros and fill bytes; Size when the data ends first.
size_t VXJpegNextMarker(const uint8_t* Data, size_t Size, size_t From);

// True when the marker at Data[At] (found by VXJpegNextMarker) is a restart marker RST0-RST7.
inline bool VXJpegIsRestart(const uint8_t* Data, size_t Size, size_t At) {
  return At + 1 < Size && Data[At + 1] >= 0xD0 && Data[At + 1] <= 0xD7;
}

// One datastream coded from the rows of one band of an image, the bands cut at restart
// boundaries: Bytes from its SOI to its EOI, and FirstInterval the number of restart intervals of
// the image before its first row.
struct TVXJpegBand {
  std::span<const uint8_t> Bytes;
  int64_t FirstInterval = 0;
};

// Writes the datastream of the whole image, Height rows, joined from Bands (top first, the first
// with FirstInterval 0): the first band's markers with the image's height, every band's
// entropy-coded data with a restart marker between bands and the restart markers renumbered to
// their place in the image, and one EOI. False (nothing or part written) when a band is not a
// datastream of one scan ending in EOI. A stream's exception passes to the caller.
bool VXJpegJoinBands(TVXStream& Out, const std::vector<TVXJpegBand>& Bands, uint16_t Height);

}  // namespace vx
