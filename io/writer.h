#pragma once
// The writer contract: what the IO component hands a format writer and what it expects back.
// Writers live in codecs/ beside their readers and are found through the format registry, whose
// built-in rows take their write functions from VXBuiltinWriteFunction.
//
// A writer:
// - writes the whole file at the stream's position from the bitmap and the parameters record (the
//   source of every option and of the metadata written: resolution, colour profile, texts);
// - never changes the bitmap: a pixel format the format cannot hold is converted into a copy or
//   row by row (codecs/common/write_source.h);
// - says what the file could not keep (an alpha channel, a colour profile) in the parameters
//   record's Warnings, which is not a failure;
// - fails by calling VXAbort with a reason a user can read ("the image is too large for a BMP
//   file") and stops writing; a stream that refuses bytes is a failure too;
// - reports progress per row through Progress.fOnProgress and stops when the abort flag is set.
#include <cstdint>
#include <functional>
#include <string>

#include "io/reader.h"

namespace vx {

class TVXStream;
class TIOParams;
class TVXImageList;

// Writes Bitmap to Stream in the format; failure goes through Progress.
using TVXWriteImageStream = void (*)(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                                     TProgressRec& Progress);

// Calls a writer so that nothing it throws leaves it: a stream's write error becomes the save's
// failure with the reason "the file could not be written: ...", a failed allocation "not enough
// memory to save the image". A null writer fails the save.
void VXRunWriter(TVXWriteImageStream Writer, TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                 TProgressRec& Progress);

// The same boundary around any writing code (a writer called with more than the contract's
// arguments): what Write throws becomes the failure of Progress.
void VXRunGuardedWrite(const std::function<void()>& Write, TProgressRec& Progress);

// Adds a line to the parameters record's Warnings ("the PCX format cannot hold an alpha channel:
// it was left out"), once.
void VXAddWarning(TIOParams& IOParams, const std::string& Text);

// The writer of a built-in format id (its format descriptor's), or null when this build has none.
TVXWriteImageStream VXBuiltinWriteFunction(int32_t FileType);
// The TIFF writer's page operation (codecs/tiff/tiff_writer.h, VXWriteTIFFPageInto): Source's
// TIFF file copied to Stream with Bitmap as a new last page (Replace < 0) or in place of page
// Replace. Null in a build without the TIFF writer.
using TVXWriteTIFFPageInto = void (*)(TVXStream& Source, int Replace, TVXStream& Stream, TVXBitmap& Bitmap,
                                      TIOParams& IOParams, TProgressRec& Progress);
TVXWriteTIFFPageInto VXBuiltinTIFFPageWriter();
// The built-in TIFF LZW encoder, which start-up installs as the global DefTIFF_LZWCOMPFUNC.
TTIFFLZWCompFunc VXBuiltinTIFFLZWCompFunc();

// Writes the images of a list as one file of several images (io/image_list.h), IOParams the
// file's record; failure goes through Progress. The formats that hold several images have one.
using TVXWriteImagesStream = void (*)(TVXStream& Stream, TVXImageList& Images, TIOParams& IOParams,
                                      TProgressRec& Progress);

// VXRunWriter's boundary around a writer of several images; a null writer fails the save.
void VXRunWriter(TVXWriteImagesStream Writer, TVXStream& Stream, TVXImageList& Images, TIOParams& IOParams,
                 TProgressRec& Progress);

// The writer of several images of a built-in format id, or null when the format holds one image
// (or this build has no writer for it): the WriteImages of its descriptor (io/format_descriptor.h).
TVXWriteImagesStream VXBuiltinWriteImagesFunction(int32_t FileType);

// The built-in GIF LZW encoder, which start-up installs as the global default encoder hook.
TGIFLZWCompFunc VXBuiltinGIFLZWCompFunc();

}  // namespace vx
