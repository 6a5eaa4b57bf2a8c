#pragma once
// The Exif block of a JPEG file: the first APP1 segment that the Exif block loader accepts (its
// payload begins with "Exif" and two NULs) fills the EXIF_ fields and the thumbnail.
#include <vector>

#include "codecs/jpeg/jpeg_markers.h"

namespace vx {

class TIOParams;

// True when an Exif block was loaded.
bool VXJpegLoadExif(const std::vector<TVXJpegSegment>& Segments, TIOParams& Params);

}  // namespace vx
