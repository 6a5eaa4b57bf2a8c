#pragma once
// Fixed-size fields of file headers: decoding from bytes in memory in either byte order, encoding
// into memory for the writers, and exact reads from a stream. A stream read that comes up short, or a stream that fails, answers false;
// nothing is thrown, so a reader can turn every short read into one failure with a reason.
#include <cstdint>

#include "base/stream.h"

namespace vx {

// ---- from memory ----
inline uint16_t VXGetU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t VXGetU32LE(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t VXGetI32LE(const uint8_t* p) { return static_cast<int32_t>(VXGetU32LE(p)); }
inline uint16_t VXGetU16BE(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t VXGetU32BE(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline int32_t VXGetI32BE(const uint8_t* p) { return static_cast<int32_t>(VXGetU32BE(p)); }

// ---- into memory ----
inline void VXPutU16LE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void VXPutU32LE(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---- from a stream ----
// Reads exactly Count bytes into Buffer; false when the stream ends or fails first (a count of
// zero or less reads nothing and succeeds).
inline bool VXReadExact(TVXStream& Stream, void* Buffer, int64_t Count) {
  if (Count <= 0) return true;
  try {
    return Stream.Read(Buffer, Count) == Count;
  } catch (...) {
    return false;
  }
}

inline bool VXReadU8(TVXStream& s, uint8_t& v) { return VXReadExact(s, &v, 1); }
inline bool VXReadU16LE(TVXStream& s, uint16_t& v) {
  uint8_t b[2];
  if (!VXReadExact(s, b, 2)) return false;
  v = VXGetU16LE(b);
  return true;
}
inline bool VXReadU32LE(TVXStream& s, uint32_t& v) {
  uint8_t b[4];
  if (!VXReadExact(s, b, 4)) return false;
  v = VXGetU32LE(b);
  return true;
}
inline bool VXReadU16BE(TVXStream& s, uint16_t& v) {
  uint8_t b[2];
  if (!VXReadExact(s, b, 2)) return false;
  v = VXGetU16BE(b);
  return true;
}
inline bool VXReadU32BE(TVXStream& s, uint32_t& v) {
  uint8_t b[4];
  if (!VXReadExact(s, b, 4)) return false;
  v = VXGetU32BE(b);
  return true;
}

// The bytes left between the stream's position and its end (0 when the stream cannot tell).
inline int64_t VXBytesLeft(TVXStream& Stream) {
  try {
    const int64_t left = Stream.Size() - Stream.Position();
    return left > 0 ? left : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace vx
