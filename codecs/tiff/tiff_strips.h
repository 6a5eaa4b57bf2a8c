#pragma once
// The strip and tile loops of the TIFF reader: they read the bytes of each strip or tile (never
// more than the stream holds), run the row fetch of the image's compression over them and hand
// each normalised row to the row converter. Rows past the end of the data a strip holds are
// zero; rows of strips or tiles the file lacks stay black. Progress is reported per row.
#include <cstdint>
#include <vector>

#include "bitmap/bitmap.h"
#include "codecs/tiff/tiff_context.h"
#include "codecs/tiff/tiff_convert.h"
#include "codecs/tiff/tiff_fetch.h"

namespace vx {

struct TTIFFDecodeJob {
  TTIFFReaderContext& Ctx;
  TVXBitmap& Bitmap;
  TVXStream& Stream;
  TProgressRec& Progress;
  TTIFFRowConverter& Converter;
  const TTIFFDecompressor& Decompressor;
  int GetTile;  // -1: every tile
};

// Reads up to Count bytes at the stream base + Offset (Count 0: the rest of the stream), never
// more than the stream holds past that point, into the start of Buffer (which only grows).
// Returns the bytes read.
int64_t VXTIFFReadBlock(TTIFFDecodeJob& Job, uint64_t Offset, uint64_t Count, std::vector<uint8_t>& Buffer);

// Each answers false after VXAbort (or when the load was cancelled).
bool VXTIFFDecodeStrips(TTIFFDecodeJob& Job);
bool VXTIFFDecodePlanarStrips(TTIFFDecodeJob& Job);
bool VXTIFFDecodeTiles(TTIFFDecodeJob& Job);

}  // namespace vx
