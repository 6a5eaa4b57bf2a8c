#pragma once
// A small reader for content tests: TVXProbeReader reads fixed-size fields at offsets relative to
// where it was created and puts the stream back there when it goes away. It fails cleanly on short
// data: a field that cannot be read completely is never reported as read. TIFF directories are
// read by the one directory reader, io/tiff_ifd.h.
#include <cstdint>

#include "base/stream.h"

namespace vx {

class TVXProbeReader {
public:
  explicit TVXProbeReader(TVXStream& Stream);
  ~TVXProbeReader();  // restores the stream position of creation
  TVXProbeReader(const TVXProbeReader&) = delete;
  TVXProbeReader& operator=(const TVXProbeReader&) = delete;

  // Bytes from the base position to the end of the stream (0 when the base lies beyond it).
  int64_t Available() const { return fAvailable; }
  // Reads exactly Count bytes at Offset; false when they are not all there.
  bool ReadAt(uint64_t Offset, void* Buffer, int64_t Count);
  // Reads up to Count bytes at Offset; returns how many were read (0 on failure).
  int64_t ReadSomeAt(uint64_t Offset, void* Buffer, int64_t Count);
  bool U8(uint64_t Offset, uint8_t& v);
  bool U16(uint64_t Offset, bool LittleEndian, uint16_t& v);
  bool U32(uint64_t Offset, bool LittleEndian, uint32_t& v);
  bool U64(uint64_t Offset, bool LittleEndian, uint64_t& v);

private:
  TVXStream& fStream;
  int64_t fBase;
  int64_t fAvailable;
};

// Decodes an unsigned integer of Size bytes (1 to 8) in the given byte order.
uint64_t VXDecodeUInt(const uint8_t* p, int Size, bool LittleEndian);

}  // namespace vx
