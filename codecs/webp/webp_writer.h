#pragma once
// The WebP writer through libwebp: one picture (VXWriteWebP, the registry's writer) or an
// animation of several frames (VXWriteWebPImages, through libwebpmux's animation encoder).
//
// Coding: lossy at WEBP_Quality (0 to 100), or lossless with WEBP_Lossless (WEBP_Quality then
// the effort spent on the lossless coding); WEBP_Method (0 fastest to 6 smallest). A quality or
// method out of its range fails the save with a reason naming it.
//
// Pixels: WebP holds 8-bit colour with or without alpha. 24-bit colour is coded as it is; every
// other pixel format is converted to 24-bit colour first (1-bit, palette, 8 and 16-bit grey and
// float grey as grey levels in colour; 48-bit colour to its high bytes; 32-bit colour without its
// fourth byte; CMYK and L*a*b* through the writers' RGB form, codecs/common/write_color.h). An
// alpha channel is kept when it holds something other than full opacity; an all-opaque one is
// left out (the file is smaller and shows the same).
//
// Metadata, each in its chunk of the extended (VP8X) container when the record has it: the Exif
// block of the EXIF_ fields (EXIF chunk, the TIFF block without the "Exif" identifier; the
// resolution goes into it), the image's ICC profile (ICCP chunk: the input profile when it
// describes RGB colours and was not applied to the pixels, the output profile when a CMYK image
// was converted through its profile; any other profile is left out with a warning) and the XMP
// packet (XMP_Info, "XMP " chunk). For an animation they come from the file's record.
//
// Animations: every frame must have the first frame's size (the canvas); each is coded as the
// animation encoder chooses (the rectangle that changed, blended or not), lossy or lossless as the
// file's record says. From each frame's record (its own, else the file's): its display time
// (DelayTimeFor: WEBP_DelayTime, or the delay of the format the frame was loaded from; negative
// taken as 0). From the file's record: the coding settings, the metadata and the loop count
// (LoopCountFor: 0 plays for ever, -1 once, N plays N more times after the first; WebP counts
// every play, so N is stored as N + 1, at most 65535). The animation encoder drops a frame
// identical to the one before it, adding its time to that frame's.
//
// Progress: a still's by the encoder's percentages, an animation's per frame; a cancel stops the
// encoder, and nothing is written before the whole file is coded.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/image_list.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// The writer of the format table: Bitmap as a still WebP file.
void VXWriteWebP(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// The frames of Images as an animated WebP file (a single frame: a still file, coded and with
// the metadata as the file's record says); IOParams is the file's record.
void VXWriteWebPImages(TVXStream& Stream, TVXImageList& Images, TIOParams& IOParams, TProgressRec& Progress);

// The WebP loop count (plays, 0 for ever) of a record's loop count (plays after the first, 0 for
// ever, -1 once), and back.
int VXWebPLoopCountOf(int RecordLoopCount);
int VXRecordLoopCountOfWebP(int WebPLoopCount);

}  // namespace vx
