/*
 * Reads fixed-size fields at offsets from a base position recorded at construction, together with
 * the count of bytes left from that base. Every read seeks to base plus offset, clamps the count
 * to those bytes and reports a field only when all of it came back. U16, U32 and U64 decode the
 * raw bytes through VXDecodeUInt in the chosen byte order. The destructor seeks back to the base.
 */
#include "io/probe_reader.h"

#include <algorithm>
#include <limits>

namespace vx {

// ---- TVXProbeReader ---------------------------------------------------------------------------

TVXProbeReader::TVXProbeReader(TVXStream& Stream) : fStream(Stream), fBase(Stream.Position()) {
  // A negative Position leaves the reader with nothing to read; a base past the end gives 0, not a
  // negative count.
  fAvailable = fBase < 0 ? 0 : std::max<int64_t>(Stream.Size() - fBase, 0);
}

TVXProbeReader::~TVXProbeReader() {
  // With no valid base there is no position to return to.
  if (fBase < 0) return;
  try {
    fStream.Seek(fBase, soBeginning);
  } catch (...) {
    // The caller restores the position it cares about; a destructor must not throw.
  }
}

int64_t TVXProbeReader::ReadSomeAt(uint64_t Offset, void* Buffer, int64_t Count) {
  if (fBase < 0 || Count <= 0) return 0;
  if (Offset >= static_cast<uint64_t>(fAvailable)) return 0;  // also keeps fBase + Offset in range
  int64_t at = fBase + static_cast<int64_t>(Offset);
  if (fStream.Seek(at, soBeginning) != at) return 0;
  // The count is cut to what lies between Offset and the recorded end: with 10 bytes available,
  // Offset 8 and Count 4, at most 2 bytes are read.
  int64_t got = fStream.Read(Buffer, std::min<int64_t>(Count, fAvailable - static_cast<int64_t>(Offset)));
  // A negative result from Read counts as nothing read.
  return std::max<int64_t>(got, 0);
}

bool TVXProbeReader::ReadAt(uint64_t Offset, void* Buffer, int64_t Count) {
  // An empty read succeeds and a negative count fails, without touching the stream.
  if (Count <= 0) return Count == 0;
  return ReadSomeAt(Offset, Buffer, Count) == Count;
}

bool TVXProbeReader::U8(uint64_t Offset, uint8_t& v) { return ReadAt(Offset, &v, 1); }

bool TVXProbeReader::U16(uint64_t Offset, bool LittleEndian, uint16_t& v) {
  uint8_t b[2];
  if (!ReadAt(Offset, b, 2)) return false;
  v = static_cast<uint16_t>(VXDecodeUInt(b, 2, LittleEndian));
  return true;
}

bool TVXProbeReader::U32(uint64_t Offset, bool LittleEndian, uint32_t& v) {
  uint8_t b[4];
  if (!ReadAt(Offset, b, 4)) return false;
  v = static_cast<uint32_t>(VXDecodeUInt(b, 4, LittleEndian));
  return true;
}

bool TVXProbeReader::U64(uint64_t Offset, bool LittleEndian, uint64_t& v) {
  uint8_t b[8];
  if (!ReadAt(Offset, b, 8)) return false;
  v = VXDecodeUInt(b, 8, LittleEndian);
  return true;
}

uint64_t VXDecodeUInt(const uint8_t* p, int Size, bool LittleEndian) {
  uint64_t v = 0;
  for (int i = 0; i < Size; ++i) {
    // Little-endian takes bytes from last to first: 12 34 gives 0x3412 little-endian and 0x1234
    // big-endian.
    int k = LittleEndian ? Size - 1 - i : i;
    v = (v << 8) | p[k];
  }
  return v;
}

}  // namespace vx
