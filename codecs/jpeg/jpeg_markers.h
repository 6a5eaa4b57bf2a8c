#pragma once
// What the JPEG reader takes from a file's marker segments besides the image: the start of the
// datastream, the marker list, the ICC profile carried in APP2 chunks, and the IPTC and XMP
// metadata of APP13 and APP1. Plain functions over bytes, apart from the libjpeg decoder state.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/stream.h"

namespace vx {

class TIOParams;
class TVXJPEGMarkerList;

// How far from the stream's position the SOI may be.
constexpr int kVXJpegSOISearch = 150;

// Looks at the next kVXJpegSOISearch offsets from the stream's position for FF D8 FF; when found
// the stream is positioned there and the answer is true, else the position is restored.
bool VXJpegFindSOI(TVXStream& Stream);
// The same over bytes in memory: the offset of the SOI within the first kVXJpegSOISearch bytes,
// or Size when there is none.
size_t VXJpegFindSOI(const uint8_t* Data, size_t Size);

// One marker segment as libjpeg saved it.
struct TVXJpegSegment {
  uint8_t Marker = 0;
  const uint8_t* Data = nullptr;
  size_t Length = 0;
};

// The ICC profile of a file's APP2 "ICC_PROFILE" chunks, joined in chunk-number order; empty
// when there is none or it is incomplete. Chunks numbered 0 or above their count, chunks that
// announce another count than the first, repeated numbers and segments shorter than the chunk
// header are ignored; every chunk up to the count must be present.
std::vector<uint8_t> VXJpegICCProfile(const std::vector<TVXJpegSegment>& Segments);

// The marker list of the parameters: every segment in file order except the first APP0.
void VXJpegFillMarkerList(const std::vector<TVXJpegSegment>& Segments, TVXJPEGMarkerList& List);

// The XMP packet of an APP1 segment (the bytes after the namespace identifier and its NUL), or
// false when the segment does not hold one.
bool VXJpegXMPPacket(const TVXJpegSegment& Segment, const uint8_t** Packet, size_t* Size);

// IPTC from the first APP13 that loads as a standard IPTC buffer, and XMP from the first APP1
// that holds a packet.
void VXJpegLoadIPTCAndXMP(const std::vector<TVXJpegSegment>& Segments, TIOParams& Params);

}  // namespace vx
