// The layout of a datastream around its restart markers (see jpeg_restart.h).
#include "codecs/jpeg/jpeg_restart.h"

#include <cstring>

namespace vx {

bool VXJpegScanLayout(const uint8_t* Data, size_t Size, TVXJpegScanLayout& Layout) {
  Layout = {};
  if (Size < 4 || Data[0] != 0xFF || Data[1] != 0xD8) return false;
  size_t at = 2;
  while (at + 1 < Size) {
    if (Data[at] != 0xFF) return false;
    const uint8_t m = Data[at + 1];
    if (m == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    at += 2;
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // markers without a segment
    if (m == 0xD8 || m == 0xD9 || at + 2 > Size) return false;
    const size_t length = size_t(Data[at]) << 8 | Data[at + 1];
    if (length < 2 || length > Size - at) return false;
    const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (frame) {
      if (length < 8) return false;
      Layout.HeightAt = at + 3;  // after the length and the sample precision
      Layout.FrameMarker = m;
      ++Layout.Frames;
    } else if (m == 0xDD) {
      if (length < 4) return false;
      Layout.RestartInterval = int(Data[at + 2]) << 8 | Data[at + 3];
    } else if (m == 0xDA) {
      if (Layout.Frames == 0) return false;
      Layout.DataAt = at + length;
      return true;
    }
    at += length;
  }
  return false;
}

size_t VXJpegNextMarker(const uint8_t* Data, size_t Size, size_t From) {
  size_t at = From;
  while (at < Size) {
    const void* ff = std::memchr(Data + at, 0xFF, Size - at);
    if (!ff) return Size;
    at = size_t(static_cast<const uint8_t*>(ff) - Data);
    if (at + 1 >= Size) return Size;
    const uint8_t next = Data[at + 1];
    if (next == 0x00) at += 2;       // a stuffed FF data byte
    else if (next == 0xFF) at += 1;  // a fill byte: the marker follows
    else return at;
  }
  return Size;
}

bool VXJpegJoinBands(TVXStream& Out, const std::vector<TVXJpegBand>& Bands, uint16_t Height) {
  // Each band's layout first, so that a malformed band is found before anything is written.
  std::vector<TVXJpegScanLayout> layouts(Bands.size());
  for (size_t b = 0; b < Bands.size(); ++b) {
    const std::span<const uint8_t> s = Bands[b].Bytes;
    if (!VXJpegScanLayout(s.data(), s.size(), layouts[b]) || layouts[b].Frames != 1 ||
        layouts[b].DataAt + 2 > s.size() || s[s.size() - 2] != 0xFF || s[s.size() - 1] != 0xD9)
      return false;
  }
  for (size_t b = 0; b < Bands.size(); ++b) {
    const uint8_t* d = Bands[b].Bytes.data();
    const size_t end = Bands[b].Bytes.size() - 2;  // the EOI is written once, at the end
    const int64_t first = Bands[b].FirstInterval;
    size_t from = layouts[b].DataAt;
    if (b == 0) {
      const size_t h = layouts[b].HeightAt;
      const uint8_t height[2] = {uint8_t(Height >> 8), uint8_t(Height & 0xFF)};
      Out.WriteBuffer(d, int64_t(h));
      Out.WriteBuffer(height, 2);
      from = h + 2;
    } else {
      const uint8_t restart[2] = {0xFF, uint8_t(0xD0 + (first - 1) % 8)};
      Out.WriteBuffer(restart, 2);
    }
    // The band's restart marker k becomes the image's restart marker first + k.
    const int add = int(first % 8);
    for (size_t at = layouts[b].DataAt;;) {
      const size_t m = add == 0 ? end : VXJpegNextMarker(d, end, at);
      if (m >= end) {
        Out.WriteBuffer(d + from, int64_t(end - from));
        break;
      }
      if (!VXJpegIsRestart(d, end, m)) return false;
      Out.WriteBuffer(d + from, int64_t(m + 1 - from));
      const uint8_t marker = uint8_t(0xD0 + (d[m + 1] - 0xD0 + add) % 8);
      Out.WriteBuffer(&marker, 1);
      from = at = m + 2;
    }
  }
  static const uint8_t kEOI[2] = {0xFF, 0xD9};
  Out.WriteBuffer(kEOI, 2);
  return true;
}

}  // namespace vx
