#pragma once
// The animated PNG writer: the frames of an image list as an APNG file whose default image is
// the first frame, so that a reader that does not know animations shows that frame.
//
// Pixels: every frame is written as 8-bit RGB, or RGBA when some frame has an alpha channel that
// is not fully opaque or is smaller than the first (the other formats are converted to 24-bit colour first, as VXSourceAs
// converts them, with a warning for deeper samples and for CMYK and L*a*b*); the frames of one
// file share one colour type. The canvas is the first frame's
// size; a later frame of another size is shown at the canvas's top-left corner, cut to it, over
// transparent black, with a warning.
//
// Each frame after the first is stored as the rectangle in which its picture differs from the
// one before it (a single pixel when nothing changed), disposed of with NONE. It is blended with
// SOURCE, or, in an RGBA file where every changed pixel of the rectangle is opaque, with OVER and
// the unchanged pixels made transparent, whichever codes smaller.
//
// From the frame's record (an image's own, else the file's): the delay (DelayTimeFor(fftPNG):
// PNG_DelayTime, or the display time of the format the frame was loaded from), in milliseconds
// (delays past 65.535 s in hundredths, to 655.35 s). From the file's record: the loop count
// (LoopCountFor(fftPNG): 0 for ever, -1 once, N plays again N times, as acTL's num_plays 0, 1 and
// N + 1), PNG_Compression, PNG_Filter, PNG_Interlaced (every frame), DpiX/DpiY, the colour
// profile and the texts, as the still PNG writer writes them (png_writer.h). A list of one image
// is written as a still PNG.
#include "base/stream.h"
#include "io/image_list.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

void VXWritePNGImages(TVXStream& Stream, TVXImageList& Images, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace vx
