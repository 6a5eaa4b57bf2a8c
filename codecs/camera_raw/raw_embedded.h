#pragma once
// The camera's embedded preview instead of the raw decode.
//
// RAW_EmbeddedJpegLoading decides when: vxrlDefault when RAW_GetEmbeddedJpeg is on and the preview
// is at least RAW_EmbeddedJpegMinWidth x RAW_EmbeddedJpegMinHeight; vxrlAlways whenever the file
// has a preview this library can read, whatever its size; vxrlNever not at all. A JPEG preview is
// read by the registry's JPEG reader (whatever reader is registered for format 3), an
// uncompressed RGB preview directly. When the preview cannot be loaded (none, an unreadable
// kind, no JPEG reader, a damaged preview) the raw image is decoded as usual.
#include "bitmap/bitmap.h"
#include "codecs/camera_raw/raw_session.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// True when the parameters ask for the preview at all (then VXRawLoadEmbedded is worth a try).
bool VXRawWantsEmbedded(const TIOParams& IOParams);

// Loads the preview into Bitmap when the rules above allow; true when it did. A failure of the
// preview leaves Progress's abort state untouched and answers false (Bitmap may then hold
// anything: the raw decode allocates it anew).
bool VXRawLoadEmbedded(TVXRawSession& Session, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace vx
