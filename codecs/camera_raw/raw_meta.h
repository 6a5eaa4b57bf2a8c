#pragma once
// What LibRaw learns of a raw file, into the parameters record: RAW_Camera (make and model), and,
// when GetMetaData is on, the Exif fields it exposes: make, model, software, artist, description,
// date and time, exposure time, f-number, ISO, focal length, lens, orientation and GPS position.
#include <libraw/libraw.h>

#include "io/io_params.h"

namespace vx {

void VXRawFillMeta(const libraw_data_t& Data, TIOParams& IOParams);

// The EXIF orientation (1, 3, 6 or 8) of a LibRaw flip value (0, 3, 6 or 5).
int32_t VXRawOrientation(int Flip);

}  // namespace vx
