#pragma once
// The fax encoder for 1-bit TIFF strips, the mirror of the fax row fetches (tiff_ccitt.h).
//
// - ModifiedHuffman: TIFF Compression 2. One-dimensional runs, each row starting on a byte, no
//   EOL codes.
// - Group3_1D, Group3_2D: TIFF Compression 3 with T4Options bit 0 clear or set. Every row is
//   preceded by an EOL, the first row included: a reader synchronises on the EOL, and one before
//   the first row is what a page of fax data starts with. No RTC (six EOLs) is written at the end:
//   the strip's row count, not an end-of-page signal, ends the data, and trailing EOLs would only
//   be bytes a reader has to skip. With 2-D coding each EOL is followed by its tag bit (1: the
//   row is coded one-dimensionally, 0: two-dimensionally); the strip's first row and every K-th
//   row after it are one-dimensional, the K-1 rows between them two-dimensional against the row
//   above (K < 1 is taken as 1). ByteAlignEOL (T4Options bit 2) puts 0 fill bits before each EOL
//   so that the EOL's 12 bits end on a byte boundary; a 2-D tag bit then starts the next byte.
// - Group4: TIFF Compression 4. Two-dimensional, the first row against an imaginary white row,
//   no EOLs, an EOFB (two EOLs) at the end. K and ByteAlignEOL are not used.
//
// Runs longer than 2560 pixels are coded as make-up codes of 2560 followed by the make-up and
// terminating codes of the rest. Bits are written most significant first (FillOrder 1); a strip
// ends with 0 bits up to its last byte.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

enum class TVXFaxCoding { ModifiedHuffman, Group3_1D, Group3_2D, Group4 };

struct TVXFaxEncodeOptions {
  TVXFaxCoding Coding;
  int K = 4;
  bool ByteAlignEOL = false;
};

// Rows packed MSB first, 1 = white, 0 = black (the bit sense the fax fetches produce), Stride bytes apart;
// appends the coded strip to Out. Each call codes one strip independently.
// The bits of a row's last byte past Width are ignored. Nothing is appended when Width or Height is
// not positive.
void VXFaxEncode(const TVXFaxEncodeOptions& O, const uint8_t* Rows, size_t Stride, int64_t Width, int64_t Height,
                 std::vector<uint8_t>& Out);

}  // namespace vx
