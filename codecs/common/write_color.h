#pragma once
// The writers' RGB form of an image whose colours a format cannot hold as they are (CMYK,
// L*a*b*): through the image's own colour profile where it has one, else by the library's
// conversion. The caller's bitmap is never changed.
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"

namespace vx {

class TIOParams;

// Bitmap as a vx24RGB copy in Holder, without its alpha channel. A CMYK image whose parameters
// record holds a CMYK colour profile not yet applied to the pixels goes through that profile into
// the record's output profile (sRGB unless changed); *ThroughProfile (when given) then becomes
// true, and the copy's colours are those of the output profile. Anything else converts as
// TVXBitmap::SetPixelFormat does (CMYK through the built-in CMYK profile when UseCMYKProfile is
// on). Null when the copy cannot be made.
TVXBitmap* VXColorSourceRGB24(TVXBitmap& Bitmap, TIOParams& IOParams, std::unique_ptr<TVXBitmap>& Holder,
                              bool* ThroughProfile = nullptr);

// The colour space an ICC profile declares in its header ("RGB ", "GRAY", "CMYK", "Lab "...);
// empty for data too short to be a profile.
std::string VXICCColorSpace(const std::vector<uint8_t>& Profile);

}  // namespace vx
