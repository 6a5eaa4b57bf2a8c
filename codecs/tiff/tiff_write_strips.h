#pragma once
// The image data of a TIFF page: strips of about 64 KB of raw rows, or tiles, each packed from
// the bitmap (tiff_write_layout.h), differenced (predictor 2) when asked, coded and written in order. The
// coding of the strips of a batch runs on the threads the image's size allows; packing the rows
// and writing stay on the caller's thread, so the bitmap and the stream are used by one thread at
// a time. Progress is reported per row; for uncompressed data, whose rows are packed a few
// megabytes at a time (the next batch on a second thread while the last is written), per batch.
#include <cstdint>
#include <string>
#include <vector>

#include "base/stream.h"
#include "codecs/tiff/tiff_write_ifd.h"
#include "codecs/tiff/tiff_write_layout.h"
#include "io/reader.h"
#include "settings/settings_types.h"

namespace vx {

class TVXTIFFJpegCoder;

// How the strips are coded.
struct TVXTIFFCoding {
  int Compression = 1;     // the Compression tag: 1, 2, 3, 4, 5, 7, 8, 32773, 32946
  int64_t T4Options = 0;   // Compression 3: bit 0 two-dimensional rows
  int Predictor = 1;       // 2: horizontal differencing
  int DeflateLevel = 6;    // libdeflate's 1 .. 12
  TTIFFLZWCompFunc LZW = nullptr;  // Compression 5: the encoder hook (the built-in one when null)
  TVXTIFFJpegCoder* Jpeg = nullptr;  // Compression 7
  int64_t RowsPerStrip = 1;
  // Tiles of this size (multiples of 16) instead of strips when both are above 0. Tiles at the
  // right and bottom edges are whole, padded with zeros.
  int64_t TileWidth = 0, TileHeight = 0;
  // Fill order 2: every byte of the stored data bit-reversed (bilevel images).
  bool ReverseBits = false;
  bool Tiled() const { return TileWidth > 0 && TileHeight > 0; }
};

// Rows per strip for about 64 KB of raw data (a multiple of Multiple rows, for JPEG's MCUs).
int64_t VXTIFFRowsPerStrip(const TVXTIFFLayout& L, int Multiple = 1);

// Writes the strips (or tiles, row by row of tiles) at the stream's position; Offsets and Counts
// get each one's offset relative to Base and its byte count. False after VXAbort: the save was cancelled, a coder failed, or
// the data passed what the form's offsets can reach.
bool VXTIFFWriteStrips(TVXStream& S, int64_t Base, const TVXTIFFLayout& L, const TVXTIFFCoding& C,
                       const TVXTIFFFormat& F, std::vector<uint64_t>& Offsets, std::vector<uint64_t>& Counts,
                       TProgressRec& Progress);

}  // namespace vx
