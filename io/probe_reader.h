#pragma once
// Small readers for content tests: TVXProbeReader reads fixed-size fields at offsets relative to
// where it was created and puts the stream back there when it goes away; TVXIFDProbe loads one
// TIFF directory through it and looks tags up by number. Both fail cleanly on short data: a field
// that cannot be read completely is never reported as read.
#include <cstdint>
#include <vector>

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

// One TIFF directory: classic (12-byte entries, 16-bit count) or BigTIFF (20-byte entries, 64-bit
// count). Offsets are relative to the probe reader's base.
class TVXIFDProbe {
public:
  struct TEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint64_t Count = 0;
    uint8_t Value[8] = {};  // the value/offset field as stored in the file
  };

  // Loads the directory at Offset. True when its entry count is non-zero and every entry could be
  // read completely.
  bool Load(TVXProbeReader& Reader, uint64_t Offset, bool LittleEndian, bool BigTIFF);
  const TEntry* Find(uint16_t Tag) const;
  // Item Index of an entry as an integer: rationals give numerator div denominator, other types
  // their bits zero-extended. False when the type is unknown, the index is out of range or the
  // value cannot be read.
  bool Item(TVXProbeReader& Reader, const TEntry& Entry, uint64_t Index, uint64_t& Value) const;
  const std::vector<TEntry>& Entries() const { return fEntries; }

  // Size in bytes of a TIFF field type (1 to 18); 0 for unknown types.
  static int TypeSize(uint16_t Type);

private:
  std::vector<TEntry> fEntries;
  bool fLittleEndian = true;
  bool fBigTIFF = false;
};

}  // namespace vx
