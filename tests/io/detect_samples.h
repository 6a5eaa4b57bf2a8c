/*
 * Builds the smallest byte sequences that each format's detection test accepts. TBytes is a
 * chainable appender whose vector b converts to Bytes, and each free function chains its calls to
 * lay out one header. Their parameters let a test bend a single field into a near miss. Every
 * multi-byte integer is split into bytes by shifts, so the output is the same on any host byte
 * order.
 */
#pragma once
// Minimal crafted headers for the detection tests: the smallest content that passes each format's
// test, built byte by byte.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace vx::testing_io {

using Bytes = std::vector<uint8_t>;

// A little builder: append text, bytes and integers in either byte order.
class TBytes {
public:
  TBytes() = default;
  explicit TBytes(Bytes From) : b(std::move(From)) {}  // to change bytes made elsewhere
  TBytes& Text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
  // Each int is cut to its low byte, so 0x1FF is stored as 0xFF.
  TBytes& Raw(std::initializer_list<int> v) { for (int x : v) b.push_back(static_cast<uint8_t>(x)); return *this; }
  TBytes& Fill(size_t n, uint8_t v = 0) { b.insert(b.end(), n, v); return *this; }
  // Only ever grows: a buffer already at n bytes or longer is left as it is.
  TBytes& PadTo(size_t n, uint8_t v = 0) { if (b.size() < n) b.resize(n, v); return *this; }
  TBytes& U16LE(uint32_t v) { return Raw({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF)}); }
  // The low half goes first: 0x12345678 becomes 78 56 34 12.
  TBytes& U32LE(uint32_t v) { U16LE(v & 0xFFFF); return U16LE(v >> 16); }
  TBytes& U64LE(uint64_t v) { U32LE(static_cast<uint32_t>(v)); return U32LE(static_cast<uint32_t>(v >> 32)); }
  TBytes& U16BE(uint32_t v) { return Raw({static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)}); }
  // The high half goes first: 0x12345678 becomes 12 34 56 78.
  TBytes& U32BE(uint32_t v) { U16BE(v >> 16); return U16BE(v & 0xFFFF); }
  // An index past the end first grows the buffer with zeros.
  TBytes& Set(size_t at, uint8_t v) { if (b.size() <= at) b.resize(at + 1); b[at] = v; return *this; }
  operator Bytes() const { return b; }
  Bytes b;
};

// One 12-byte classic directory entry: tag and type, then count and a 4-byte value.
struct TIFDTag {
  uint16_t tag, type;
  uint32_t count, value;
};

// A classic TIFF: header with the given byte order and version, one directory at 8.
inline Bytes ClassicTIFF(bool little, uint16_t version, std::initializer_list<TIFDTag> tags) {
  TBytes t;
  auto u16 = [&](uint32_t v) { little ? t.U16LE(v) : t.U16BE(v); };
  auto u32 = [&](uint32_t v) { little ? t.U32LE(v) : t.U32BE(v); };
  t.Text(little ? "II" : "MM");
  u16(version);
  // The directory starts at offset 8, right after the 8-byte header.
  u32(8);
  u16(static_cast<uint32_t>(tags.size()));
  for (const TIFDTag& e : tags) {
    u16(e.tag);
    u16(e.type);
    u32(e.count);
    if (e.type == 3 && e.count == 1) {  // a SHORT is left-aligned in the value field
      u16(e.value);
      u16(0);
    } else {
      u32(e.value);
    }
  }
  // A next-directory offset of 0 ends the chain.
  u32(0);
  return t;
}

inline Bytes PlainTIFF(bool little = true, uint16_t version = 42) {
  // Width (256) and length (257) as SHORT values of 10, the fewest tags a plausible image needs.
  return ClassicTIFF(little, version, {{256, 3, 1, 10}, {257, 3, 1, 10}});
}

inline Bytes BigTIFF(uint16_t offsetSize = 8, uint64_t directory = 16) {
  TBytes t;
  // The header is 16 bytes, so PadTo adds nothing for directory 16 and fills any larger gap with
  // 0xEE. A directory below 16 still lands at 16.
  t.Text("II").U16LE(43).U16LE(offsetSize).U16LE(0).U64LE(directory).PadTo(directory, 0xEE);
  t.U64LE(2);
  // BigTIFF entries take 20 bytes: tag, type 4, an 8-byte count and an 8-byte value.
  for (uint16_t tag : {256, 257}) t.U16LE(tag).U16LE(4).U64LE(1).U64LE(10);
  t.U64LE(0);
  return t;
}

// An icon or cursor directory with the given entries (each: size, offset).
inline Bytes IconDirectory(uint16_t type, std::initializer_list<std::pair<uint32_t, uint32_t>> entries,
                           uint8_t reservedByte = 0) {
  TBytes t;
  t.U16LE(0).U16LE(type).U16LE(static_cast<uint32_t>(entries.size()));
  for (auto [size, offset] : entries)
    t.Raw({16, 16, 0, reservedByte}).U16LE(1).U16LE(32).U32LE(size).U32LE(offset);
  t.Fill(8, 0xEE);  // a little image data
  return t;
}

inline Bytes HDPhoto(uint16_t lastTag = 0xBCC1) {
  TBytes t;
  // A directory at 8 with five entries, the last of which the caller chooses.
  t.Text("II").Raw({0xBC, 0x01}).U32LE(8).U16LE(5);
  for (uint16_t tag : {uint16_t(0xBC01), uint16_t(0xBC80), uint16_t(0xBC81), uint16_t(0xBCC0), lastTag})
    t.U16LE(tag).U16LE(4).U32LE(1).U32LE(0x90);
  t.U32LE(0);
  return t;
}

inline Bytes Targa(uint8_t depth = 24) {
  TBytes t;
  // An 18-byte header: three leading bytes and nine zeros, then width and height 1 at offsets 12
  // and 14, then depth and a zero descriptor.
  t.Raw({0, 0, 2}).Fill(9).U16LE(1).U16LE(1).Raw({depth, 0});
  return t;
}

inline Bytes Metafile() {
  TBytes t;
  // An 18-byte header: 2 + 2 + 2 + 4 + 2 + 4 + 2.
  t.U16LE(1).U16LE(9).U16LE(0x300).U32LE(100).U16LE(1).U32LE(10).U16LE(0);
  return t;
}

inline Bytes PlaceableMetafile(uint16_t headerSize = 9) {
  TBytes t;
  // A 4-byte key and 18 bytes of 0x01 make a 22-byte preamble before the same header as Metafile,
  // whose size field the caller sets.
  t.U32LE(0x9AC6CDD7).Fill(18, 0x01);
  t.U16LE(1).U16LE(headerSize).U16LE(0x300).U32LE(100).U16LE(1).U32LE(10).U16LE(0);
  return t;
}

inline Bytes EnhancedMetafile(uint32_t signature = 0x464D4520) {
  TBytes t;
  // 4 + 4 + 32 bytes put the signature at offset 40.
  t.U32LE(1).U32LE(108).Fill(32, 0x01).U32LE(signature);
  return t;
}

inline Bytes Photoshop(uint16_t channels = 3) {
  TBytes t;
  // Every field is big-endian, and the six reserved bytes are zero.
  t.Text("8BPS").U16BE(1).Fill(6).U16BE(channels).U32BE(10).U32BE(10).U16BE(8).U16BE(3);
  return t;
}

inline Bytes VectorAll(uint32_t vectorOffset = 21) {
  TBytes t;
  // The default of 21 is 4 + 13 + 4, so it points at the "VXV1" that follows.
  t.U32LE(vectorOffset).Text("VANTRIXLAYERS").U32LE(1).Text("VXV1");
  return t;
}

// The 8-byte signature, plus one extra zero.
inline Bytes PNGSignature() { return TBytes().Raw({0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0}); }

}  // namespace vx::testing_io
