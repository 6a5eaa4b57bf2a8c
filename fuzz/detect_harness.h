#pragma once
// The body of the detection fuzzer, shared by fuzz_detect.cpp and the test that replays its
// corpus. One input exercises:
//  - format detection from the start of the data and from an entry position inside it: the
//    answer must be a known format id and the stream position must come back unchanged;
//  - the buffered read stream over the data, driven by the input's own bytes: every read must
//    deliver exactly the bytes of the data at the position it reports (fewer only at the end),
//    every seek must land inside the data, and destruction must hand the wrapped stream the
//    position of the next undelivered byte.
// VXFuzzDetectCheck returns null when everything held, else a description of what failed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/stream.h"
#include "io/buffered_stream.h"
#include "io/detect.h"

namespace vx {

inline bool VXFuzzIsDetectableId(int32_t id) {
  static const int32_t kIds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                 19, 20, 24, 25, 26, 27, 28, 29};
  return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

// Input bytes taken one at a time to drive the operations; zeros once they run out.
class TVXFuzzCursor {
public:
  TVXFuzzCursor(const uint8_t* Data, size_t Size) : fData(Data), fSize(Size) {}
  bool More() const { return fPos < fSize; }
  uint8_t Byte() { return fPos < fSize ? fData[fPos++] : 0; }
  uint32_t U16() { uint32_t lo = Byte(); return lo | (static_cast<uint32_t>(Byte()) << 8); }

private:
  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
};

inline const char* VXFuzzCheckBufferedStream(const uint8_t* Data, size_t Size) {
  TVXFuzzCursor in(Data, Size);
  const int64_t size = static_cast<int64_t>(Size);
  TVXMemoryStream mem(Data, Size);
  const int64_t entry = size > 0 ? in.Byte() % (size + 1) : 0;
  mem.Seek(entry, soBeginning);
  const bool relative = (in.Byte() & 1) != 0;
  static const int32_t kBufferSizes[] = {0, 1, 2, 3, 7, 16, 1024};
  const int32_t bufferSize = kBufferSizes[in.Byte() % std::size(kBufferSizes)];
  const int64_t origin = relative ? entry : 0;

  int64_t expectedEnd = -1;
  {
    TVXBufferedReadStream b(mem, relative, bufferSize);
    if (b.Size() != size - origin) return "buffered stream: wrong size";
    std::vector<uint8_t> buf(512);  // reads ask for at most 255 + 255 bytes
    for (int op = 0; op < 64 && in.More(); ++op) {
      const uint8_t kind = in.Byte() % 5;
      if (kind <= 1) {  // reads: single bytes and blocks
        int64_t n = kind == 0 ? 1 : static_cast<int64_t>(in.Byte()) + static_cast<int64_t>(in.Byte());
        int64_t pos = b.Position();
        if (pos < 0 || pos > size - origin) return "buffered stream: position outside the data";
        int64_t abs = origin + pos;
        int64_t got = b.Read(buf.data(), n);
        int64_t want = std::min<int64_t>(n, size - abs);
        if (got != want) return "buffered stream: read delivered a wrong count";
        if (got > 0 && std::memcmp(buf.data(), Data + abs, static_cast<size_t>(got)) != 0)
          return "buffered stream: read delivered wrong bytes";
        if ((n > size - abs) != b.OverPosition()) return "buffered stream: wrong OverPosition";
        if (b.Position() != pos + got) return "buffered stream: position did not advance by the count";
      } else {
        TSeekOrigin o = kind == 2 ? soBeginning : kind == 3 ? soCurrent : soEnd;
        int64_t offset = static_cast<int64_t>(in.U16()) - 32768;
        if (in.Byte() == 0xFF) offset = offset * 0x10000000;  // far away, both directions
        int64_t p = b.Seek(offset, o);
        if (p < 0 || p > size - origin) return "buffered stream: seek left the data";
        if (b.Position() != p) return "buffered stream: seek result differs from the position";
      }
    }
    if (bufferSize > 0) expectedEnd = origin + b.Position();
  }
  if (expectedEnd >= 0 && mem.Position() != expectedEnd)
    return "buffered stream: wrapped stream not left at the next undelivered byte";
  return nullptr;
}

inline const char* VXFuzzDetectCheck(const uint8_t* Data, size_t Size) {
  TVXMemoryStream s(Data, Size);
  if (!VXFuzzIsDetectableId(VXDetectStreamFormat(s))) return "detection: unknown id";
  if (s.Position() != 0) return "detection: position not restored";
  if (Size > 0) {
    // The same from an entry position inside the data.
    int64_t entry = static_cast<int64_t>(Data[0] % Size);
    s.Seek(entry, soBeginning);
    if (!VXFuzzIsDetectableId(VXDetectStreamFormat(s))) return "detection: unknown id (inside)";
    if (s.Position() != entry) return "detection: position not restored (inside)";
  }
  return VXFuzzCheckBufferedStream(Data, Size);
}

}  // namespace vx
