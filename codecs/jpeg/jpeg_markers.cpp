// Marker segments of a JPEG file (see jpeg_markers.h).
#include "codecs/jpeg/jpeg_markers.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "codecs/common/fields.h"
#include "io/io_params.h"

namespace vx {

namespace {

// "ICC_PROFILE", its NUL, the chunk number and the chunk count.
constexpr size_t kICCHeader = 14;
constexpr char kICCName[] = "ICC_PROFILE";
// The namespace identifier an XMP packet in JPEG starts with, NUL-terminated.
constexpr char kXMPNamespace[] = "http://ns.adobe.com/xap/1.0/";
constexpr size_t kXMPCompared = 24;
constexpr size_t kXMPMinSegment = 30;

}  // namespace

size_t VXJpegFindSOI(const uint8_t* Data, size_t Size) {
  // At most kVXJpegSOISearch offsets are tried, and i + 3 <= Size keeps Data[i + 2] in range; with
  // Size 2 no offset is tried and 2 comes back as "not found".
  for (size_t i = 0; i + 3 <= Size && i < size_t(kVXJpegSOISearch); ++i)
    if (Data[i] == 0xFF && Data[i + 1] == 0xD8 && Data[i + 2] == 0xFF) return i;
  return Size;
}

bool VXJpegFindSOI(TVXStream& Stream) {
  int64_t start = 0;
  try {
    start = Stream.Position();
  } catch (...) {
    return false;
  }
  // The two extra bytes let a match that starts at the last searched offset still have all three
  // bytes in the window.
  uint8_t window[kVXJpegSOISearch + 2];
  const int64_t got = [&] {
    try {
      return Stream.Read(window, sizeof window);
    } catch (...) {
      return int64_t(0);
    }
  }();
  // A failed or negative read counts as zero bytes, so no SOI is found and the position is
  // restored below.
  const size_t n = size_t(std::max<int64_t>(got, 0));
  const size_t at = VXJpegFindSOI(window, n);
  try {
    if (at < n) return Stream.Seek(start + int64_t(at), soBeginning) == start + int64_t(at);
    Stream.Seek(start, soBeginning);
  } catch (...) {
  }
  return false;
}

std::vector<uint8_t> VXJpegICCProfile(const std::vector<TVXJpegSegment>& Segments) {
  // The map orders the chunks by number, so the join below follows chunk numbers whatever order
  // the file stores them in; emplace keeps the first chunk of a repeated number.
  std::map<int, const TVXJpegSegment*> chunks;
  int count = 0;
  for (const TVXJpegSegment& s : Segments) {
    if (s.Marker != 0xE2 || s.Length < kICCHeader) continue;
    if (std::memcmp(s.Data, kICCName, sizeof kICCName) != 0) continue;  // the name and its NUL
    const int number = s.Data[12], total = s.Data[13];
    if (total == 0 || number == 0 || number > total) continue;
    // The first valid chunk fixes the count: for chunks 1/3, 2/2, 3/3, 2/3, the count is 3, 2/2 is
    // skipped, and the loop stops after 2/3.
    if (count == 0) count = total;
    if (total != count) continue;
    chunks.emplace(number, &s);  // the first chunk of each number counts
    if (static_cast<int>(chunks.size()) == count) break;
  }
  std::vector<uint8_t> profile;
  if (count == 0 || static_cast<int>(chunks.size()) != count) return profile;
  for (const auto& [number, s] : chunks) profile.insert(profile.end(), s->Data + kICCHeader, s->Data + s->Length);
  return profile;
}

void VXJpegFillMarkerList(const std::vector<TVXJpegSegment>& Segments, TVXJPEGMarkerList& List) {
  List.Clear();
  // Only the first APP0 is left out; any later APP0 goes into the list.
  bool firstAPP0 = true;
  for (const TVXJpegSegment& s : Segments) {
    if (s.Marker == JPEG_APP0 && firstAPP0) {
      firstAPP0 = false;
      continue;
    }
    List.AddMarker(s.Marker, s.Data, s.Length);
  }
}

bool VXJpegXMPPacket(const TVXJpegSegment& Segment, const uint8_t** Packet, size_t* Size) {
  // Requiring 30 bytes keeps the 24-byte comparison inside the segment.
  if (Segment.Marker != JPEG_APP1 || Segment.Length < kXMPMinSegment) return false;
  if (std::memcmp(Segment.Data, kXMPNamespace, kXMPCompared) != 0) return false;
  // The first 24 bytes matched and contain no NUL, so the NUL found lies after them.
  const void* nul = std::memchr(Segment.Data, 0, Segment.Length);
  if (!nul) return false;
  const size_t start = static_cast<size_t>(static_cast<const uint8_t*>(nul) - Segment.Data) + 1;
  *Packet = Segment.Data + start;
  *Size = Segment.Length - start;
  return true;
}

void VXJpegLoadIPTCAndXMP(const std::vector<TVXJpegSegment>& Segments, TIOParams& Params) {
  bool iptc = false, xmp = false;
  for (const TVXJpegSegment& s : Segments) {
    // The length cap keeps the int cast from overflowing; if loading fails, iptc stays false and a
    // later APP13 is tried.
    if (!iptc && s.Marker == JPEG_APP13 && s.Length <= 0x7FFFFFFF)
      iptc = Params.IPTC_Info().LoadFromStandardBuffer(s.Data, static_cast<int>(s.Length));
    const uint8_t* packet = nullptr;
    size_t size = 0;
    if (!xmp && VXJpegXMPPacket(s, &packet, &size)) {
      Params.SetXMP_Info(std::string(reinterpret_cast<const char*>(packet), size));
      xmp = true;
    }
  }
}

}  // namespace vx
