#pragma once
// The JPEG XL writer, through libjxl's encoder (its thread runner takes the library's thread
// budget for the image, TVXVantrixGlobalSettings::ThreadsFor: ImageProcMaxThreads at most).
//
// Pixels: vx8g and vx16g as 8 and 16-bit grey, vx24RGB and vx48RGB as 8 and 16-bit RGB, vx32f
// as 32-bit floating-point grey (lossy; lossless as 16-bit grey, with a warning, with libjxl
// releases before 0.12, whose lossless coder gives some floating-point images back scaled); an
// alpha channel that is not all opaque adds 8-bit alpha.
// Converted first: vx1g to 8-bit grey; vx8p (its palette's colours) and vx32RGB (its fourth byte
// is not alpha) to 8-bit RGB; vxCMYK and vxCIELab to 8-bit RGB (CMYK through the image's own
// profile where it has one, codecs/common/write_color.h), said in the warnings.
//
// From the parameters record:
// - JXL_Lossless: lossless coding (modular, the samples kept exactly, coded in the image's own
//   colour space). A JXL_Distance of 0 means the same.
// - JXL_Distance: otherwise the lossy distance (1.0 high quality; larger is smaller and worse),
//   coded in the format's internal colour space. A distance past the library's range 0 .. 25 is
//   clamped to it with a warning; one that is not a number fails the save.
// - JXL_Effort: 1 (fastest) .. 9 (smallest); outside that it is clamped with a warning. Coding
//   runs at 7 at most with libjxl releases before 0.12, whose lossless coder at 8 and 9 can end
//   the process on some images and whose lossy coder there gives some small pictures back far
//   from the original (jxl_writer.cpp); a warning says so.
// - The colour profile: InputICCProfile when it describes the pixels written (an RGB profile for
//   colour, GRAY for grey) and has not been applied; once applied (the pixels were converted into
//   the output profile) the output profile instead. The standard sRGB profile, and an image
//   without a profile, are stored as the format's sRGB colour encoding. A profile that does not
//   fit is left out with a warning.
// - The Exif fields (codecs/exif/exif_write.h), with DpiX and DpiY as its resolution (JPEG XL has
//   no resolution of its own), as an "Exif" box; XMP_Info as an "xml " box. Either makes the
//   file a container; without them the file is a bare code stream.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// The writer of the format table.
void VXWriteJXL(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace vx
