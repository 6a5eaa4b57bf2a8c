#pragma once
// Writing TIFF directories: the byte order and offset size of the file being written (classic or
// BigTIFF), and a directory built entry by entry and written in one piece, its entries in tag
// order followed by the values that do not fit an entry, each starting on an even offset.
#include <cstdint>
#include <string>
#include <vector>

#include "base/stream.h"
#include "io/tiff_ifd.h"

namespace vx {

// The byte order and the form (classic or BigTIFF) of a TIFF file being written.
struct TVXTIFFFormat {
  bool Little = true;
  bool Big = false;
  void Put16(std::vector<uint8_t>& v, uint32_t x) const;
  void Put32(std::vector<uint8_t>& v, uint32_t x) const;
  void Put64(std::vector<uint8_t>& v, uint64_t x) const;
  // An offset or count as the form holds it (4 bytes classic, 8 BigTIFF).
  void PutOffset(std::vector<uint8_t>& v, uint64_t x) const { Big ? Put64(v, x) : Put32(v, uint32_t(x)); }
  int OffsetSize() const { return Big ? 8 : 4; }
  // The header: byte order mark, 42 (43 with the offset size for BigTIFF) and the first
  // directory's offset.
  std::vector<uint8_t> Header(uint64_t FirstIFD) const;
  // The largest offset the form can hold.
  uint64_t MaxOffset() const { return Big ? UINT64_MAX : UINT32_MAX; }
};

class TVXTIFFDirectoryWriter {
public:
  explicit TVXTIFFDirectoryWriter(const TVXTIFFFormat& F) : fF(F) {}

  // An entry of Count items of Type whose value bytes (in the file's byte order) are Bytes;
  // an entry of the same tag given before is replaced.
  void Add(uint16_t Tag, uint16_t Type, uint64_t Count, std::vector<uint8_t> Bytes);
  void Short(const TVXTIFFTag& T, const std::vector<uint32_t>& Values);
  void Long(const TVXTIFFTag& T, uint32_t Value);
  // SHORT when every value fits 16 bits, else LONG (image sizes, rows per strip).
  void ShortOrLong(const TVXTIFFTag& T, uint32_t Value);
  // Offsets or byte counts: LONG, or LONG8 in BigTIFF.
  void Offsets(const TVXTIFFTag& T, const std::vector<uint64_t>& Values);
  // A pointer to another directory (LONG, or IFD8 in BigTIFF).
  void Pointer(const TVXTIFFTag& T, uint64_t Offset);
  void Rational(const TVXTIFFTag& T, double Value);
  // ASCII with its NUL; nothing for an empty text.
  void Ascii(const TVXTIFFTag& T, const std::string& Text);
  void Bytes(const TVXTIFFTag& T, const std::vector<uint8_t>& Data);
  bool Has(uint16_t Tag) const;
  bool Empty() const { return fEntries.empty(); }

  // Writes the directory at the stream's position (a pad byte first when that is odd relative to
  // Base) with its values after it, and the next-directory offset Next. Returns the directory's
  // offset relative to Base; NextField gets the stream position of the next-directory offset.
  // False (nothing written) when an offset would pass what the form holds.
  bool Write(TVXStream& S, int64_t Base, uint64_t Next, uint64_t& Offset, int64_t& NextField) const;

private:
  struct TEntry {
    uint16_t Tag, Type;
    uint64_t Count;
    std::vector<uint8_t> Value;
  };
  TVXTIFFFormat fF;
  std::vector<TEntry> fEntries;
};

}  // namespace vx
