// New-style JPEG strips (see tiff_write_jpeg.h), over the JPEG writer's libjpeg objects.
#include "codecs/tiff/tiff_write_jpeg.h"

#include <csetjmp>
#include <exception>

#include "codecs/jpeg/jpeg_encode_internal.h"

namespace vx {

namespace {

// Guarded calls the JPEG writer has no need of (the pattern of jpeg_encode.cpp: libjpeg's error
// exit returns here through E.Jump).
bool WriteTables(TVXJpegEncoder& E) {
  // A libjpeg error exit jumps back to this setjmp, which then returns nonzero. Each guarded call
  // sits in its own function so that the jump target's frame is still live.
  if (setjmp(E.Jump)) return false;
  // With suppression off, the tables are written as a tables-only datastream and then marked as
  // sent. A later start with FALSE therefore leaves them out of every strip.
  jpeg_suppress_tables(&E.Info, FALSE);
  jpeg_write_tables(&E.Info);
  return true;
}

bool StartAbbreviated(TVXJpegEncoder& E) {
  if (setjmp(E.Jump)) return false;
  // FALSE writes only the tables not yet marked as sent, which after WriteTables is none of them.
  jpeg_start_compress(&E.Info, FALSE);
  return true;
}

bool SetQuality(TVXJpegEncoder& E, J_COLOR_SPACE Space, int Quality) {
  if (setjmp(E.Jump)) return false;
  // The input colour space must be set before jpeg_set_defaults, which picks the JPEG colour space
  // from it. jpeg_set_quality must come after, because the defaults reset the quantisation tables.
  E.Info.in_color_space = Space;
  jpeg_set_defaults(&E.Info);
  jpeg_set_quality(&E.Info, Quality, TRUE);
  E.Info.write_JFIF_header = FALSE;
  E.Info.write_Adobe_marker = FALSE;
  return true;
}

}  // namespace

TVXTIFFJpegCoder::TVXTIFFJpegCoder() = default;

TVXTIFFJpegCoder::~TVXTIFFJpegCoder() {
  if (fE) VXJpegEncDestroy(*fE);
}

bool TVXTIFFJpegCoder::Begin(int64_t Width, int Components, int Quality) {
  fWidth = Width;
  fComponents = Components;
  fE = std::make_unique<TVXJpegEncoder>();
  TVXMemoryStream tables;
  if (!VXJpegEncCreate(*fE, tables, nullptr)) {
    fFailure = std::string("JPEG error: ") + fE->Message;
    return false;
  }
  fE->Info.image_width = JDIMENSION(Width);
  fE->Info.image_height = 16;
  fE->Info.input_components = Components;
  if (!SetQuality(*fE, Components == 3 ? JCS_RGB : JCS_GRAYSCALE, Quality) || !WriteTables(*fE)) {
    fFailure = std::string("JPEG error: ") + fE->Message;
    return false;
  }
  // An exception held in Failure during the calls is rethrown here, outside the setjmp-guarded
  // frames.
  if (fE->Failure) std::rethrow_exception(fE->Failure);
  fTables.assign(tables.Memory(), tables.Memory() + tables.Size());
  return true;
}

bool TVXTIFFJpegCoder::Strip(const uint8_t* Data, int64_t Rows, std::vector<uint8_t>& Out) {
  TVXMemoryStream out;
  fE->Stream = &out;
  // Each strip sets its own height, so the last, shorter strip is coded with only its own rows.
  fE->Info.image_height = JDIMENSION(Rows);
  const size_t rowBytes = size_t(fWidth) * size_t(fComponents);
  std::vector<JSAMPROW> rows(static_cast<size_t>(Rows));
  // The rows are pointers into Data, and the const_cast is only there because JSAMPROW is not
  // const.
  for (int64_t r = 0; r < Rows; ++r) rows[size_t(r)] = const_cast<JSAMPROW>(Data + size_t(r) * rowBytes);
  const bool ok = StartAbbreviated(*fE) && VXJpegEncWriteRows(*fE, rows.data(), JDIMENSION(Rows)) && VXJpegEncFinish(*fE);
  // The encoder's stream is reset before the local memory stream goes out of scope.
  fE->Stream = nullptr;
  if (fE->Failure) std::rethrow_exception(fE->Failure);
  if (!ok) {
    fFailure = std::string("JPEG error: ") + fE->Message;
    return false;
  }
  Out.assign(out.Memory(), out.Memory() + out.Size());
  return true;
}

}  // namespace vx
