#pragma once
// TVXUndoImage: a read-only image snapshot held in a temporary file named
// <temp folder>UND-XXXXXXXX.tmp, unlinked as soon as it is created, so its storage goes away with
// the snapshot, or with the process however it ends. It is a TVXBitmap whose rows are read from
// the file on demand (a virtual bitmap), so an application handling the undo event reads it as
// any bitmap; writes to its rows are not kept. The pixels go to the file and back in large
// blocks, straight between the file and the image's own rows.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/file_buffer.h"

namespace vx {

class TVXUndoImage : public TVXBitmap {
public:
  // A snapshot of Source: pixels, palette, alpha channel and display attributes (not the
  // parameters record). Null when Source is empty or the file cannot be made or written.
  static std::unique_ptr<TVXUndoImage> Take(TVXBitmap& Source);
  ~TVXUndoImage() override;

  // Writes the snapshot's pixels into Dest, which must have the snapshot's width, height and
  // format (false, Dest untouched, otherwise). False too when the file cannot be read back.
  bool ReadPixelsInto(TVXBitmap& Dest);
  // Name the file had when it was created (it no longer exists on disk).
  const std::string& FileName() const { return fFile.FileName(); }

private:
  class TRowReader;
  TVXUndoImage() = default;
  bool WritePixelsFrom(TVXBitmap& Source);
  int64_t RowOffset(int Row);  // rows are kept bottom row first, as memory images hold them
  void* ReadRow(int Row);

  TVXFileBuffer fFile;
  std::vector<uint8_t> fRow;
};

}  // namespace vx
