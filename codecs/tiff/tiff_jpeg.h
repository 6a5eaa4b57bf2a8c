#pragma once
// JPEG inside TIFF, decoded by the JPEG reader (codecs/jpeg) a whole datastream at a time rather
// than row by row.
//
// New-style JPEG (Compression 7): every strip or tile is a datastream of its own, read after the
// JPEGTables stream when the file has one. Data that the tables mark as YCbCr but whose
// photometric says RGB is left unconverted and taken as red, green, blue.
//
// Old-style JPEG (Compression 6, or a JPEGInterchangeFormat with any compression other than LZW
// and new-style JPEG, and a JPEGProc below 2; Exif thumbnails are stored so): strips that each
// carry the rest of one datastream after the interchange format's header; a datastream
// assembled from the TIFF 6.0 table tags and the first tile; or one datastream at the
// interchange format (or the first strip), measured by its markers.
//
// Every decoded block is clipped to the image and to what the decode produced; a new-style
// datastream also to its own tile or strip (one declaring more than that is refused). New-style
// datastreams are decoded on the thread budget's threads (tiff_strips.h's block loop), those of
// one thread by one decompressor, and go straight into the image's rows when those lie in one
// block of memory; the image is not cleared beforehand: what the datastreams leave (missing
// tiles, short or failed decodes, the rest after a stop) is blackened. Errors of the JPEG reader fail the read with its reason, except that an
// old-style strip that delivered more than half its rows is kept.
#include "bitmap/bitmap.h"
#include "codecs/tiff/tiff_context.h"
#include "codecs/tiff/tiff_strips.h"

namespace vx {

bool VXTIFFIsOldJPEG(const TTIFFReaderContext& Ctx);
// The bitmap's pixel format: 8-bit grey and CMYK stay so with the native option (old-style
// images are always 24-bit RGB).
TVXPixelFormat VXTIFFJPEGTargetFormat(const TTIFFReaderContext& Ctx, bool Native);
// Both answer false after VXAbort. Params is the caller's parameters record (new-style strips
// keep its size, resolution and image count as the TIFF reader set them).
//
// A datastream is decoded at the size it declares: before decoding, one that declares more than
// its tile or strip (new-style), or than the image (old-style), is refused, and so are tables or
// a header that, read again before each of many datastreams, would make the decoder read far
// more than the file holds. MaxSide (-1: none) bounds both sides of an old-style image that takes
// its datastream's size (an Exif thumbnail's), which also passes the size check and the check
// that its data can fill it before it is decoded.
bool VXTIFFDecodeJPEG(TTIFFDecodeJob& Job, TIOParams& Params);
bool VXTIFFDecodeOldJPEG(TTIFFDecodeJob& Job, int64_t MaxSide);
// The coded bytes the file holds for an old-style image: its strips and the interchange format's
// header, the first tile (tables built from the TIFF 6.0 tags), or the rest of the file from the
// datastream's start.
int64_t VXTIFFOldJPEGBytes(const TTIFFReaderContext& Ctx, uint64_t StreamSize);

}  // namespace vx
