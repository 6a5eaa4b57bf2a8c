#pragma once
// The GIF writer: one image (VXWriteGIF, the registry's writer) or an animation of several
// frames (VXWriteGIFImages). Files are GIF89a; the frames' data go through the LZW encoder hook
// (GIF_LZWCompFunc, else the global default; the save fails when neither is installed).
//
// Pixels: vx1g as a two-entry black and white table; vx8p with its palette and indexes as they
// are (the entries its pixels need); every other format (grey, colour, CMYK and L*a*b* through
// the writers' RGB form, 16-bit and float grey, 48-bit colour) as 24-bit colour reduced to a
// palette by the library's quantiser (bitmap/quantize.h): exactly when it has at most 256
// colours (255 when one entry is needed for transparency), else by the histogram's median cut
// (or the neural network when the colour reduction settings ask for it), the palette then fitted
// to the pixels (each entry moved to the mean of its pixels, twice), or with error diffusion over
// the reduction's palette when GIF_Dithering.
//
// Transparency: an alpha channel that is not all opaque makes pixels of alpha below 128
// transparent; otherwise GIF_FlagTranspColor makes the pixels of colour GIF_TranspColor
// transparent. Transparent pixels take one palette entry of their own (of colour GIF_TranspColor)
// named by the graphic control extension.
//
// From the frame's parameters (an animation frame's own record, else the file's): GIF_XPos,
// GIF_YPos (where the frame lies on the logical screen), the delay (DelayTimeFor: GIF_DelayTime, or
// the display time of the format the frame was loaded from),
// GIF_Action (the disposal method), GIF_Interlaced, GIF_FlagTranspColor and GIF_TranspColor.
// From the file's record: GIF_Comments (one comment extension, a sub-block per comment, longer
// ones cut at 255 bytes), GIF_WinWidth and GIF_WinHeight (the logical screen, at least as large as
// every frame reaches), GIF_Background (its index when the global table holds the colour) and,
// for more than one frame, the loop count (LoopCountFor: GIF_LoopCount, or that of the format the
// file was loaded from; a NETSCAPE2.0 block unless it is negative).
//
// Animations: the frames that lie at (0, 0) with the size of the first frame are taken as the
// pictures the animation shows one after another. Each is stored as the rectangle in which it
// differs from the picture before it, with the pixels that did not change inside it made
// transparent where that codes smaller; the disposal methods written are the ones that show the
// pictures as given (a picture that needs pixels cleared that the one before it showed is drawn
// after that one's rectangle is cleared to the background). Other frames are written where they
// lie, whole, with their own disposal method. Colour frames (not vx1g, vx8p) whose opaque pixels
// together hold at most 255 colours share one table of those colours and an entry for
// transparency: the global one, no frame carrying a local table. Otherwise the first frame's
// table is the global one and later frames carry a local table unless theirs is the global one.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/image_list.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// The writer of the format table: Bitmap as a file of one frame.
void VXWriteGIF(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// The frames of Images as an animation; IOParams is the file's record.
void VXWriteGIFImages(TVXStream& Stream, TVXImageList& Images, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace vx
