// Loading an Exif block: a parameters pass over directory 0 and its sub-directories, then a
// thumbnail pass over directory 1, both by the TIFF reader over the caller's bytes.
#include "codecs/exif/exif_block.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/stream.h"
#include "codecs/tiff/tiff_reader.h"

namespace vx {

namespace {

constexpr char kAPP1Identifier[] = "Exif";
constexpr size_t kAPP1IdentifierSize = 6;  // "Exif" and two NULs
constexpr int kMaxThumbSide = 400;
// The memory budget of the thumbnail pass: a 400 x 400 thumbnail with its copy and its decoder's
// buffers needs about 2 MB. The size is checked against it before anything is decoded, so that a
// thumbnail whose directory gives no size (its JPEG datastream declares its own) cannot decode a
// large image only to be dropped for its size afterwards.
constexpr int64_t kThumbMemory = int64_t(4) << 20;

// One run of the TIFF reader over the block; true when it did not abort.
bool ReadBlock(TVXBitmap* Bitmap, TVXStream& Stream, bool ParametersPass, TIOParams& Params) {
  Stream.Seek(0, soBeginning);
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  if (!ParametersPass) progress.MemoryLimit = kThumbMemory;
  std::unique_ptr<TVXMask> mask;
  int numi = 0;
  ReadTIFF(Bitmap, Stream, numi, nullptr, ParametersPass, !ParametersPass, true, true, mask, ParametersPass, progress,
           Params);
  return !aborting;
}

}  // namespace

bool VXLoadExifBlock(const uint8_t* Data, size_t Size, bool HasAPP1Identifier, TIOParams& Params) {
  if (!Data) Size = 0;
  if (HasAPP1Identifier) {
    // The identifier is the text up to the first NUL, which must be there.
    const size_t n = std::strlen(kAPP1Identifier);
    if (Size < n + 1 || std::memcmp(Data, kAPP1Identifier, n) != 0 || Data[n] != 0) return false;
    const size_t skip = std::min(Size, kAPP1IdentifierSize);
    Data += skip;
    Size -= skip;
  }
  // The block is read in place: the stream wraps the caller's bytes, starting at offset 0.
  TVXMemoryStream stream(Size ? Data : nullptr, Size);
  TIOParams block;
  block.SetTIFF_EnableAdjustOrientation(false);  // the thumbnail is turned below, once
  TVXBitmap* thumbnail = Params.EXIF_Bitmap();
  thumbnail->FreeImage(true);

  // Parameters pass: directory 0 and the Exif, GPS and Interoperability directories.
  ReadBlock(nullptr, stream, true, block);
  static_cast<TIOEXIFParams&>(Params) = static_cast<const TIOEXIFParams&>(block);
  Params.SetEXIF_HasEXIFData(true);

  // Thumbnail pass: directory 1, upright by the orientation the block states for its image.
  block.SetImageIndex(1);
  // The reader refuses a directory stating more than 400 x 400 pixels; a JPEG datastream states
  // its own size: the pass's budget refuses a large one before it is decoded, and the bound is
  // held here for the rest.
  if (!ReadBlock(thumbnail, stream, false, block) || thumbnail->Width() > kMaxThumbSide ||
      thumbnail->Height() > kMaxThumbSide)
    thumbnail->FreeImage(true);
  else if (!thumbnail->IsEmpty())
    thumbnail->AdjustOrientation(Params.EXIF_Orientation());
  return true;
}

}  // namespace vx
