/*
 * Reads multi-page PCX (DCX) files. ReadTable reads and checks the page table at the stream's
 * position. VXReadDCXPageTable wraps it, catching stream exceptions and always seeking back to
 * where it started. VXReadDCX then picks one page and works out the page's byte span from the
 * other offsets. It seeks there and hands the page to the PCX reader with that span as its data
 * size. Every offset is taken relative to the position where the table was read, so a DCX embedded
 * later in a stream still works.
 */
#include "codecs/pcx/dcx_reader.h"

#include <algorithm>
#include <string>

#include "codecs/common/fields.h"
#include "codecs/pcx/pcx_reader.h"

namespace vx {

namespace {

// The table and its check, without restoring the position. Sizes are relative to the start.
bool ReadTable(TVXStream& Stream, int64_t Size, std::vector<uint32_t>& Offsets) {
  Offsets.clear();
  uint32_t magic = 0;
  if (!VXReadU32LE(Stream, magic) || magic != kVXDCXMagic) return false;
  // A failed read or a zero offset ends the table without failing it. For example, the magic
  // followed by 1040, 5000, 0 gives two pages; reading stops after kVXDCXMaxPages entries.
  for (int i = 0; i < kVXDCXMaxPages; ++i) {
    uint32_t offset = 0;
    if (!VXReadU32LE(Stream, offset) || offset == 0) break;
    // A single offset at or past the bytes left makes the whole table invalid, not just that
    // entry.
    if (int64_t(offset) >= Size) return false;
    Offsets.push_back(offset);
  }
  return true;
}

}  // namespace

bool VXReadDCXPageTable(TVXStream& Stream, std::vector<uint32_t>& Offsets) {
  Offsets.clear();
  int64_t start = -1;
  bool ok = false;
  try {
    // If Position throws, start stays -1 and no seek back is tried.
    start = Stream.Position();
    ok = start >= 0 && ReadTable(Stream, VXBytesLeft(Stream), Offsets);
  } catch (...) {
    ok = false;
  }
  // The restore has its own try so it runs even after the read threw; a failing seek turns the
  // result to false.
  try {
    if (start >= 0) Stream.Seek(start, soBeginning);
  } catch (...) {
    ok = false;
  }
  // Clearing here means callers never see a partial table on failure.
  if (!ok) Offsets.clear();
  return ok;
}

int32_t VXDCXPageCount(TVXStream& Stream) {
  std::vector<uint32_t> offsets;
  // 0 covers both a stream that is not DCX and a DCX whose table is empty.
  return VXReadDCXPageTable(Stream, offsets) ? static_cast<int32_t>(offsets.size()) : 0;
}

void VXReadDCX(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  VXGuardReader(Progress, [&] {
    const int64_t start = Stream.Position();
    const int64_t size = VXBytesLeft(Stream);
    std::vector<uint32_t> offsets;
    if (!VXReadDCXPageTable(Stream, offsets)) {
      VXAbort(Progress, "not a DCX file: the magic number or the page table is invalid");
      return;
    }
    const int32_t count = static_cast<int32_t>(offsets.size());
    if (count == 0) {
      VXAbort(Progress, "the DCX file has no pages");
      return;
    }
    // For example, with 3 pages an index of 7 becomes 2 and -1 becomes 0; the clamped value is
    // written back.
    const int32_t index = std::clamp(IOParams.DCX_ImageIndex(), 0, count - 1);
    IOParams.SetImageIndex(index);
    // The page ends at the nearest larger offset of the table, else at the end of the file.
    const int64_t at = offsets[size_t(index)];
    // The table need not be sorted. For offsets 1040, 5000, 3000 and index 0, end = min(size,
    // 3000), giving a page of 1960 bytes; an offset equal to at is skipped.
    int64_t end = size;
    for (uint32_t o : offsets)
      if (int64_t(o) > at) end = std::min<int64_t>(end, o);
    if (Stream.Seek(start + at, soBeginning) != start + at) {
      VXAbort(Progress, "the DCX page " + std::to_string(index) + " cannot be reached");
      return;
    }
    // end - at bounds the PCX reader, so an 8-bit page finds its palette at the end of the page
    // rather than at the end of the file.
    VXReadPCXData(Stream, Bitmap, IOParams, Progress, Preview, end - at);
    // This is set after the PCX reader, which sets ImageCount to 1, so the page count stands.
    IOParams.SetImageCount(count);
  });
}

}  // namespace vx
