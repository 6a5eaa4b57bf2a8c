// The JPEG reader of the format registry: a whole file, with the Exif thumbnail request.
#include <string>

#include "codecs/jpeg/jpeg_reader.h"

namespace vx {

namespace {

// The wanted size of the reduced decode that stands in for a missing Exif thumbnail.
constexpr int kThumbnailFallbackSize = 300;

bool Rewind(TVXStream& Stream, int64_t Start) {
  try {
    return Stream.Seek(Start, soBeginning) == Start;
  } catch (...) {
    return false;
  }
}

// With JPEG_GetExifThumbnail: the Exif thumbnail when the file has one; else, at full-size scale,
// a reduced decode of at least 300 x 300 where the image allows. True when the read is done
// (Bitmap holds the result or the read failed); false when a normal decode is to follow, with
// the stream back at Start.
bool ReadThumbnail(TVXStream& Stream, int64_t Start, TVXBitmap& Bitmap, TIOParams& P, TProgressRec& Progress) {
  P.EXIF_Bitmap()->FreeImage(true);
  P.SetJPEG_GetExifThumbnail(false);
  const int32_t wantW = P.Width(), wantH = P.Height();
  TVXBitmap none;
  TVXJPEGReadOptions header = TVXJPEGReadOptions::File(P, true);
  ReadJPEG(Stream, none, header, Progress, P);
  P.SetJPEG_GetExifThumbnail(true);
  if (VXAborted(Progress)) return true;
  if (!Rewind(Stream, Start)) {
    VXAbort(Progress, "the JPEG stream cannot be read again");
    return true;
  }
  if (!P.EXIF_Bitmap()->IsEmpty()) {
    Bitmap.Assign(P.EXIF_Bitmap());
    P.SetWidth(Bitmap.Width());
    P.SetHeight(Bitmap.Height());
    return true;
  }
  if (P.JPEG_Scale() == ioJPEG_FULLSIZE) {
    P.SetWidth(kThumbnailFallbackSize);
    P.SetHeight(kThumbnailFallbackSize);
    P.SetJPEG_Scale(ioJPEG_AUTOCALC);
    P.SetJPEG_GetExifThumbnail(false);
    ReadJPEG(Stream, Bitmap, TVXJPEGReadOptions::File(P), Progress, P);
    const int32_t gotW = P.Width(), gotH = P.Height();
    P.SetJPEG_Scale(ioJPEG_FULLSIZE);
    P.SetJPEG_GetExifThumbnail(true);
    // The size read stays the decoded one (the bitmap's), as after any decode.
    P.SetWidth(gotW);
    P.SetHeight(gotH);
    return true;
  }
  P.SetWidth(wantW);
  P.SetHeight(wantH);
  return false;
}

}  // namespace

void VXReadJPEG(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  VXGuardReader(Progress, [&] {
    const int64_t start = Stream.Position();
    if (!Preview && IOParams.JPEG_GetExifThumbnail() && ReadThumbnail(Stream, start, Bitmap, IOParams, Progress))
      return;
    ReadJPEG(Stream, Bitmap, TVXJPEGReadOptions::File(IOParams, Preview), Progress, IOParams);
  });
}

}  // namespace vx
