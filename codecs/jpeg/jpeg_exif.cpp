// The Exif block of a JPEG file (see jpeg_exif.h).
#include "codecs/jpeg/jpeg_exif.h"

#include "codecs/exif/exif_block.h"
#include "io/io_params.h"

namespace vx {

bool VXJpegLoadExif(const std::vector<TVXJpegSegment>& Segments, TIOParams& Params) {
  for (const TVXJpegSegment& s : Segments)
    if (s.Marker == JPEG_APP1 && VXLoadExifBlock(s.Data, s.Length, true, Params)) return true;
  return false;
}

}  // namespace vx
