#pragma once
// The multi-page PCX container (DCX): a 32-bit little-endian magic 0x3ADE68B1, then a table of
// at most 1024 page offsets (32-bit little-endian, from the start of the file) ended by a 0,
// each page a PCX image. A page spans from its offset to the nearest larger page offset, or to
// the end of the file.
#include <cstdint>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

constexpr uint32_t kVXDCXMagic = 0x3ADE68B1;
constexpr int kVXDCXMaxPages = 1024;

// The page offsets of the DCX file at the stream's position, relative to it, in table order; a
// table cut by the end of the stream ends there. The position is restored. False when the magic
// is missing or an offset lies at or beyond the end of the stream (the file is not a DCX file).
bool VXReadDCXPageTable(TVXStream& Stream, std::vector<uint32_t>& Offsets);

// The number of pages (0 for a stream that is not a DCX file); the position is restored.
int32_t VXDCXPageCount(TVXStream& Stream);

// Reads page DCX_ImageIndex, clamped to the pages there are (the clamped index is written back
// as the image index), through the PCX reader with the page's size; ImageCount becomes the page
// count. A file without pages, or whose table points beyond the file, fails with a reason.
void VXReadDCX(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview);

}  // namespace vx
