#pragma once
// The body of the TIFF strip fuzzer, shared by fuzz_tiff_strip.cpp and the test that replays its
// corpus. The first 4 bytes of an input choose the decompressor (LZW, PackBits, Deflate, modified
// Huffman, Group 3 one- or two-dimensional, Group 4), the fill order, the row width (1 to 512
// pixels of 1 or 8 bits) and the row count (1 to 64); the rest is the raw strip. Every row is
// fetched through the decompressor's table row into an exactly sized buffer and read back whole,
// and the strip state is released. A fetch may fail (corrupt LZW) but must not touch memory
// outside the strip and the row: that, and leaks, are the sanitizers' to find. VXFuzzTiffStripCheck
// returns null when everything held, else what failed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/tiff/tiff_fetch.h"
#include "codecs/tiff/tiff_lzw.h"

namespace vx {

constexpr size_t kVXFuzzTiffStripMaxInput = 16384;

inline const char* VXFuzzTiffStripCheck(const uint8_t* Data, size_t Size) {
  if (Size < 4) return nullptr;
  static const int kCompressions[] = {5, 32773, 8, 32946, 2, 3, 3, 4};
  const int mode = Data[0] & 7;
  TTIFFReaderContext c;
  c.Compression = kCompressions[mode];
  c.FillOrder = (Data[0] & 8) ? 2 : 1;
  c.T4Options = mode == 6 ? 1 | (Data[0] & 16 ? 4 : 0) : (Data[0] & 16 ? 4 : 0);
  const bool fax = c.Compression >= 2 && c.Compression <= 4;
  c.BitsPerSample = fax || (Data[0] & 32) ? 1 : 8;
  c.PhotometricInterpretation = 0;
  c.LZWDecompFunc = &VXTIFFLZWDecompress;
  const int64_t width = 1 + ((Data[1] | (Data[2] & 1) << 8) & 511);
  const int64_t rows = 1 + (Data[3] & 63);
  const TTIFFDecompressor* d = VXTIFFDecompressor(c.Compression);
  if (!d) return "no decompressor for a built-in compression";
  const std::vector<uint8_t> strip(Data + 4, Data + Size);  // exactly sized
  const int64_t rowBytes = VXTIFFRowBytes(c.BitsPerSample, 1, width);
  TTIFFStripRun run(c, *d, strip.empty() ? nullptr : strip.data(), int64_t(strip.size()));
  std::vector<uint8_t> buffer(static_cast<size_t>(rowBytes));
  unsigned sum = 0;
  for (int64_t r = 0; r < rows; ++r) {
    const uint8_t* row = nullptr;
    if (!run.Fetch(r, rowBytes, width, buffer.data(), row)) break;
    if (!row) return "a fetched row is null";
    for (int64_t i = 0; i < rowBytes; ++i) sum += row[i];  // every byte of the row is readable
  }
  (void)sum;
  return nullptr;
}

}  // namespace vx
