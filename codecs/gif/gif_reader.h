#pragma once
// The GIF reader (GIF87a and GIF89a).
//
// VXReadGIFFrame walks the block structure of the file and decodes one frame, the one
// GIF_ImageIndex names, into a bitmap: vx1g for a frame whose two-entry table is black then
// white, vx8p with NativePixelFormat, vx24RGB otherwise. It fills the GIF_ group of the
// parameters record (screen size, version, background, comments, the chosen frame's position,
// delay, disposal, transparency and interlacing) and counts every frame of the file into
// ImageCount. The frame's transparent index becomes an 8-bit mask (255 opaque), returned only
// when some pixel uses it. Graphic control extensions of other frames, application extensions
// and unknown bytes between blocks are skipped.
//
// VXReadGIF is the registry's reader: it composes frame k as a viewer shows it, drawing frames
// 0..k in one pass over the file onto a canvas as large as the file's frames reach, with each
// frame's disposal method, or, with GIF_RAWLoad, gives frame k alone. The canvas after the last
// composed frame of a named file is kept with the place the walk stopped, so that frames asked
// for in turn (the open dialog's thumbnails) cost one frame each.
//
// Indexes outside the frame's colour table (pixels, background, transparent colour) are black.
// A frame without any colour table takes a grey ramp (index i is grey i). Declared sizes pass
// the size check before the index buffer, the bitmap or the canvas are allocated, a frame cannot
// be larger than its compressed data could fill at LZW's largest expansion, and the buffers are
// claimed from the load's memory budget. Asking for a frame the file does not have fails the
// read with a reason.
#include <memory>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "bitmap/mask.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// Reads frame Params.GIF_ImageIndex() from the stream's position (the "GIF" signature) into
// Bitmap. FrameCount receives the number of frames of the file. Without IgnoreAlpha the
// transparency goes to Mask (created when null; freed when no pixel is transparent). With
// Preview only the parameters are filled.
void VXReadGIFFrame(TVXStream& Stream, TVXBitmap& Bitmap, int& FrameCount, bool IgnoreAlpha,
                    std::unique_ptr<TVXMask>& Mask, bool Preview, TProgressRec& Progress, TIOParams& Params);

// Registry-shaped: the composed frame GIF_ImageIndex (or with GIF_RAWLoad the frame alone).
void VXReadGIF(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress, bool Preview);

}  // namespace vx
