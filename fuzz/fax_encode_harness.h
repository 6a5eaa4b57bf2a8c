#pragma once
// The body of the fax encoder's round-trip fuzzer, shared by fuzz_fax_encode.cpp and the tests.
// VXFaxRoundTripCheck codes rows with VXFaxEncode and reads the strip back through the fax row
// fetches of the TIFF reader; the rows must come back as they were (the bits past the width
// aside), each Group 3 row must start with an EOL (after fill bits ending it on a byte exactly
// when asked, else right at the row's start), a Group 4 strip must end with an EOFB, and no
// strip may carry bytes past its last code. An input of the fuzzer:
//   byte 0  bit 2 ByteAlignEOL, bits 3 to 5 K (0 to 7; below 1 is taken as 1), bit 6 the pixels
//           drawn from runs (else the bytes themselves), bit 7 coded as strips of one row each
//   byte 1, 2  width, 1 + (little-endian value modulo 6000): long enough for the longest make-up codes
//   byte 3  height, 1 + value modulo 64
//   byte 4  extra bytes at the end of each row (value modulo 4)
//   the rest  pixel bytes repeated over every row byte (the bits past the width and the extra bytes
//           included); with bit 6 the pixels up to the width are then redrawn as runs of
//           alternating colour, each byte a run of (value & 127) + 1 pixels, times 64 when bit 7
//           of the byte is set, running on from row to row.
// Every coding is tried on each input. VXFuzzFaxEncodeCheck returns null when everything held,
// else what failed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/tiff/tiff_ccitt_encode.h"
#include "codecs/tiff/tiff_fetch.h"

namespace vx {

constexpr size_t kVXFuzzFaxEncodeMaxInput = 4096;

namespace fuzzfax {

inline int Bit(const std::vector<uint8_t>& S, int64_t I) { return (S[size_t(I >> 3)] >> (7 - (I & 7))) & 1; }

// Where the 1 ending the zeros from bit From lies, or -1 when the strip ends first.
inline int64_t NextOne(const std::vector<uint8_t>& S, int64_t From) {
  for (int64_t i = From; i < int64_t(S.size()) * 8; ++i)
    if (Bit(S, i)) return i;
  return -1;
}

inline int Compression(TVXFaxCoding C) {
  switch (C) {
    case TVXFaxCoding::ModifiedHuffman: return 2;
    case TVXFaxCoding::Group3_1D:
    case TVXFaxCoding::Group3_2D: return 3;
    case TVXFaxCoding::Group4: return 4;
  }
  return 0;
}

}  // namespace fuzzfax

// Decodes Strip (Height rows of Width pixels coded with O) through the TIFF reader's fax fetch
// into Rows (packed, (Width + 7) / 8 bytes each), checking the strip's framing on the way. Null
// when the framing held.
inline const char* VXFaxDecodeStrip(const TVXFaxEncodeOptions& O, const std::vector<uint8_t>& Strip, int64_t Width,
                                    int64_t Height, std::vector<uint8_t>& Rows) {
  using namespace fuzzfax;
  TTIFFReaderContext c;
  c.Compression = Compression(O.Coding);
  const bool g3 = O.Coding == TVXFaxCoding::Group3_1D || O.Coding == TVXFaxCoding::Group3_2D;
  if (g3) c.T4Options = (O.Coding == TVXFaxCoding::Group3_2D ? 1 : 0) | (O.ByteAlignEOL ? 4 : 0);
  c.BitsPerSample = 1;
  c.PhotometricInterpretation = 0;
  c.ImageWidth = Width;
  c.ImageHeight = Height;
  const TTIFFDecompressor* d = VXTIFFDecompressor(c.Compression);
  if (!d) return "no fax decompressor";
  const int64_t rowBytes = (Width + 7) / 8;
  Rows.assign(size_t(rowBytes * Height), 0);
  TTIFFStripRun run(c, *d, Strip.empty() ? nullptr : Strip.data(), int64_t(Strip.size()));
  std::vector<uint8_t> buffer(static_cast<size_t>(rowBytes));
  for (int64_t y = 0; y < Height; ++y) {
    if (g3) {  // the row starts with its EOL
      const int64_t from = run.State.BitPos, one = NextOne(Strip, from);
      if (one < 0 || one - from < 11) return "a Group 3 row does not start with an EOL";
      if (O.ByteAlignEOL ? one % 8 != 7 || one - from > 18 : one - from != 11)
        return O.ByteAlignEOL ? "an EOL does not end on a byte, or has more fill than that needs"
                              : "fill bits before an EOL that was not to be aligned";
    }
    const uint8_t* row = nullptr;
    if (!run.Fetch(y, rowBytes, Width, buffer.data(), row) || !row) return "a row could not be fetched";
    std::copy(row, row + rowBytes, Rows.begin() + y * rowBytes);
  }
  int64_t end = run.State.BitPos;
  if (O.Coding == TVXFaxCoding::Group4) {  // EOFB: two EOLs
    for (int i = 0; i < 2; ++i, end += 12)
      if (NextOne(Strip, end) != end + 11) return "a Group 4 strip does not end with an EOFB";
  }
  if (int64_t(Strip.size()) != (end + 7) / 8) return "the strip has bytes past its last code";
  for (int64_t i = end; i < int64_t(Strip.size()) * 8; ++i)
    if (Bit(Strip, i)) return "the strip's last byte is not filled with 0 bits";
  return nullptr;
}

// Codes Height rows (Stride bytes apart) with O, as one strip or as strips of one row each, reads
// them back and compares the pixels up to Width. Null when everything held.
inline const char* VXFaxRoundTripCheck(const TVXFaxEncodeOptions& O, const uint8_t* Rows, size_t Stride, int64_t Width,
                                       int64_t Height, bool RowStrips = false) {
  const int64_t rowBytes = (Width + 7) / 8;
  std::vector<uint8_t> strip, decoded;
  for (int64_t y0 = 0; y0 < Height;) {
    const int64_t n = RowStrips ? 1 : Height;
    strip.clear();
    VXFaxEncode(O, Rows + size_t(y0) * Stride, Stride, Width, n, strip);
    if (const char* f = VXFaxDecodeStrip(O, strip, Width, n, decoded)) return f;
    for (int64_t y = 0; y < n; ++y) {
      const uint8_t* a = Rows + size_t(y0 + y) * Stride;
      const uint8_t* b = decoded.data() + y * rowBytes;
      for (int64_t x = 0; x < Width; ++x)
        if (((a[x >> 3] ^ b[x >> 3]) >> (7 - (x & 7))) & 1) return "a decoded pixel differs from the coded one";
    }
    y0 += n;
  }
  return nullptr;
}

inline const char* VXFuzzFaxEncodeCheck(const uint8_t* Data, size_t Size) {
  if (Size < 5) return nullptr;
  const uint8_t flags = Data[0];
  const int64_t width = 1 + (Data[1] | Data[2] << 8) % 6000;
  const int64_t height = 1 + Data[3] % 64;
  const size_t stride = size_t((width + 7) / 8) + Data[4] % 4;
  const uint8_t* bytes = Data + 5;
  const size_t count = Size - 5;
  std::vector<uint8_t> rows(stride * size_t(height), 0);
  for (size_t i = 0; count && i < rows.size(); ++i) rows[i] = bytes[i % count];
  if ((flags & 64) && count) {
    size_t next = 0;
    int64_t left = 0;
    bool black = false;
    for (int64_t y = 0; y < height; ++y) {
      uint8_t* r = rows.data() + size_t(y) * stride;
      for (int64_t x = 0; x < width; ++x) {
        while (left == 0) {
          const uint8_t b = bytes[next++ % count];
          left = ((b & 127) + 1) * (b & 128 ? 64 : 1);
          black = !black;
        }
        --left;
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        r[x >> 3] = uint8_t(black ? r[x >> 3] & ~bit : r[x >> 3] | bit);
      }
    }
  }
  for (TVXFaxCoding coding :
       {TVXFaxCoding::ModifiedHuffman, TVXFaxCoding::Group3_1D, TVXFaxCoding::Group3_2D, TVXFaxCoding::Group4}) {
    TVXFaxEncodeOptions o{coding};
    o.K = (flags >> 3) & 7;
    o.ByteAlignEOL = (flags & 4) != 0;
    if (const char* f = VXFaxRoundTripCheck(o, rows.data(), stride, width, height, (flags & 128) != 0)) return f;
  }
  return nullptr;
}

}  // namespace vx
