#pragma once
// The camera-raw engine over the system LibRaw: detection of raw files (VXRawEngineAccepts) and
// the reader of format 20 (VXReadRAW).
//
// The reader hands LibRaw the file's bytes from the stream's position on, maps the RAW_ switches
// of the parameters record onto LibRaw's processing options (raw_options.h), checks the sizes
// LibRaw reports before it unpacks or allocates anything, lets LibRaw develop the image and
// copies the result into the bitmap: vx48RGB (16-bit samples) with NativePixelFormat, else
// vx24RGB; monochrome sensors give vx16g or vx8g. RAW_Camera and the Exif fields LibRaw knows
// fill the parameters record (raw_meta.h). With RAW_GetEmbeddedJpeg (or RAW_EmbeddedJpegLoading
// vxrlAlways) the camera's embedded preview is loaded instead (raw_embedded.h).
//
// Every LibRaw call sits behind the reader boundary: a LibRaw error fails the load with LibRaw's
// own message as the reason ("Unsupported file format or not RAW file"), a data error LibRaw
// reports on the way (truncated or corrupt sensor data) fails the load instead of giving a damaged
// picture, nothing LibRaw throws leaves the reader, and LibRaw's raw buffers are held to a memory
// limit derived from the MaxImagePixels setting. (The libjpeg inside LibRaw, used for lossy DNG
// data, still prints its warnings to standard error.)
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// Reads the camera raw image at the stream's position. With Preview only IOParams is filled.
void VXReadRAW(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
               bool Preview);

// True when the stream, from its position, holds a raw file LibRaw can open: a signature check on
// the first bytes, and LibRaw's identification only for streams that pass it. The position is
// left where it was.
bool VXRawEngineAccepts(TVXStream& Stream);

}  // namespace vx
