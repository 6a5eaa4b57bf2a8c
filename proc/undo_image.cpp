#include "proc/undo_image.h"

#include <algorithm>
#include <cstring>

#include "settings/global_settings.h"

namespace vx {

namespace {

// Whether every row address of the bitmap stays valid while others are fetched, so that rows
// lying one after the other in memory can be moved in one block (memory and platform-bitmap
// storage; a temporary file hands out one reused row buffer).
bool StableRows(TVXBitmap& b) { return b.Location() != vxFile && !b.IsVirtual(); }

// Collects rows that lie one after the other in memory and in the file, and moves each such run
// in one call.
class TRunMover {
public:
  using Move = bool (*)(TVXFileBuffer& File, int64_t Offset, uint8_t* Mem, int64_t Count);
  TRunMover(TVXFileBuffer& File, Move M) : fFile(File), fMove(M) {}
  bool Add(int64_t Offset, uint8_t* Mem, int64_t Count) {
    if (fMem && Mem == fMem + fCount && Offset == fOffset + fCount) {
      fCount += Count;
      return true;
    }
    if (!Flush()) return false;
    fOffset = Offset;
    fMem = Mem;
    fCount = Count;
    return true;
  }
  bool Flush() {
    bool ok = !fMem || fMove(fFile, fOffset, fMem, fCount);
    fMem = nullptr;
    fCount = 0;
    return ok;
  }

private:
  TVXFileBuffer& fFile;
  Move fMove;
  int64_t fOffset = 0;
  uint8_t* fMem = nullptr;
  int64_t fCount = 0;
};

bool WriteRun(TVXFileBuffer& File, int64_t Offset, uint8_t* Mem, int64_t Count) {
  return File.WriteAt(Offset, Mem, Count);
}
bool ReadRun(TVXFileBuffer& File, int64_t Offset, uint8_t* Mem, int64_t Count) {
  return File.ReadAt(Offset, Mem, Count);
}

}  // namespace

class TVXUndoImage::TRowReader : public TVXVirtualBitmapProvider {
public:
  explicit TRowReader(TVXUndoImage& Owner) : fOwner(Owner) {}
  void* GetRow(TVXBitmap&, int Row) override { return fOwner.ReadRow(Row); }

private:
  TVXUndoImage& fOwner;
};

TVXUndoImage::~TVXUndoImage() { fFile.Close(); }

std::unique_ptr<TVXUndoImage> TVXUndoImage::Take(TVXBitmap& Source) {
  if (Source.IsEmpty()) return nullptr;
  std::unique_ptr<TVXUndoImage> img(new TVXUndoImage());
  // The same row length as the source, so that whole blocks of rows can be moved.
  img->SetBitAlignment(Source.Location() == vxTBitmap ? 32 : Source.BitAlignment());
  img->SetIsVirtual(true);
  img->SetVirtualBitmapProvider(std::make_unique<TRowReader>(*img));
  if (!img->Allocate(Source.Width(), Source.Height(), Source.PixelFormat())) return nullptr;
  if (!img->WritePixelsFrom(Source)) return nullptr;
  Source.CopyPaletteTo(img.get());
  if (TVXBitmap* alpha = Source.AlphaChannelOpt()) {
    std::unique_ptr<TVXUndoImage> a = Take(*alpha);
    if (!a) return nullptr;
    a->SetFull(alpha->Full());
    img->ReplaceAlphaChannel(std::move(a));
  }
  img->SetIsAlpha(Source.IsAlpha());
  img->SetDefaultDitherMethod(Source.DefaultDitherMethod());
  img->SetBlackValue(Source.BlackValue());
  img->SetWhiteValue(Source.WhiteValue());
  for (int i = 0; i < 4; ++i) img->SetChannelOffset(i, Source.ChannelOffset(i));
  img->SetEnableChannelOffset(Source.EnableChannelOffset());
  img->SetContrast(Source.Contrast());
  img->SetFull(Source.Full());
  img->SetModified(false);
  return img;
}

int64_t TVXUndoImage::RowOffset(int Row) { return static_cast<int64_t>(Height() - 1 - Row) * Rowlen(); }

bool TVXUndoImage::WritePixelsFrom(TVXBitmap& Source) {
  const int h = Height();
  const int64_t rowlen = Rowlen();
  const int64_t n = std::min(rowlen, Source.Rowlen());
  // Created empty and written in order: the file grows as the rows arrive.
  if (!fFile.Create(VXGlobalSettings().DefTempPath(), "UND", 0)) return false;
  TVXBitmapAccessGuard read(Source, TVXDataAccess{vxdRead});
  const bool blocks = StableRows(Source) && n == rowlen;
  TRunMover mover(fFile, WriteRun);
  for (int y = h - 1; y >= 0; --y) {
    auto* row = static_cast<uint8_t*>(Source.ScanLine(y));
    if (!row) return false;
    if (blocks) {
      if (!mover.Add(RowOffset(y), row, rowlen)) return false;
    } else if (!fFile.WriteAt(RowOffset(y), row, n)) {
      return false;
    }
  }
  return mover.Flush();
}

bool TVXUndoImage::ReadPixelsInto(TVXBitmap& Dest) {
  if (&Dest == this || Dest.IsVirtual() || Dest.Width() != Width() || Dest.Height() != Height() ||
      Dest.PixelFormat() != PixelFormat())
    return false;
  const int h = Height();
  const int64_t rowlen = Rowlen();
  const int64_t n = std::min(rowlen, Dest.Rowlen());
  TVXBitmapAccessGuard write(Dest, TVXDataAccess{vxdWrite});
  const bool blocks = StableRows(Dest) && n == rowlen;
  TRunMover mover(fFile, ReadRun);
  for (int y = h - 1; y >= 0; --y) {
    auto* row = static_cast<uint8_t*>(Dest.ScanLine(y));
    if (!row) return false;
    if (blocks) {
      if (!mover.Add(RowOffset(y), row, rowlen)) return false;
    } else if (!fFile.ReadAt(RowOffset(y), row, n)) {
      return false;
    }
  }
  return mover.Flush();
}

void* TVXUndoImage::ReadRow(int Row) {
  const int64_t rowlen = Rowlen();
  if (Row < 0 || Row >= Height() || rowlen <= 0) return nullptr;
  if (static_cast<int64_t>(fRow.size()) != rowlen) fRow.assign(static_cast<size_t>(rowlen), 0);
  if (!fFile.IsOpen() || !fFile.ReadAt(RowOffset(Row), fRow.data(), rowlen)) std::fill(fRow.begin(), fRow.end(), 0);
  return fRow.data();
}

}  // namespace vx
