#pragma once
// PackBits run-length coding, shared by the TIFF strips and the PSD channel rows.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

struct TVXPackBitsResult {
  size_t Consumed = 0;  // source bytes used, header bytes included
  size_t Produced = 0;  // bytes written to the destination
};

// Decodes PackBits from Src (SrcSize bytes) into Dst until DstSize bytes are produced or the
// source ends. A header n of 0..127 copies n + 1 literal bytes, -1..-127 repeats the next byte
// 1 - n times, -128 does nothing. A run or literal crossing DstSize is consumed whole and its
// excess dropped, so the next call starts at the next header; a literal cut short by the end of
// the source copies what is there. Nothing is read past Src + SrcSize nor written past
// Dst + DstSize. With ReverseBits every data byte is bit-reversed (TIFF fill order 2).
TVXPackBitsResult VXUnpackBits(const uint8_t* Src, size_t SrcSize, uint8_t* Dst, size_t DstSize,
                               bool ReverseBits = false);

// The spare bytes VXUnpackBitsPadded may read past the source and write past the destination.
constexpr size_t kVXPackBitsPadding = 128;

// VXUnpackBits (without bit reversal) for buffers followed by kVXPackBitsPadding spare bytes:
// Src + SrcSize on readable, Dst + DstSize on writable. Codes near the ends then take the same
// block steps as the rest; the spare destination bytes, and the destination from Produced on,
// hold anything afterwards. Same results otherwise.
TVXPackBitsResult VXUnpackBitsPadded(const uint8_t* Src, size_t SrcSize, uint8_t* Dst, size_t DstSize);

// Codes Src (Size bytes) as PackBits and appends it to Out: runs of 3 or more equal bytes as
// repeats (2 bytes per up to 128 of them), everything else as literals of up to 128 bytes (a
// 2-byte run between literals stays in the literal). At most Size + (Size + 127) / 128 bytes.
void VXPackBits(const uint8_t* Src, size_t Size, std::vector<uint8_t>& Out);

// The byte with its bit order reversed (bit 0 becomes bit 7).
uint8_t VXReverseBits(uint8_t B);

}  // namespace vx
