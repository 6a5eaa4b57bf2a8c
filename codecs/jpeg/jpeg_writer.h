#pragma once
// The JPEG writer (the writer contract of io/writer.h), over the system libjpeg (libjpeg-turbo).
//
// What it writes, by the image:
// - grey images as one component: vx8g; vx1g, vx16g and vx32f converted to 8-bit grey (vx16g
//   keeps its high byte); a vx8p image whose palette entries (those its pixels use) are all grey
//   has its indexes looked up row by row;
// - vxCMYK as Adobe CMYK: the complemented inks vxCMYK holds are stored as they are, with the
//   Adobe APP14 marker (transform 0) that libjpeg writes and our reader and others read;
//   no chroma subsampling, no JFIF header;
// - colour: vx24RGB and vx32RGB are handed to libjpeg as they are (blue-green-red rows, the fourth
//   byte of vx32RGB ignored), a colour palette is looked up row by row, vx48RGB and vxCIELab are
//   converted to vx24RGB; all coded as YCbCr;
// - an alpha channel holding transparency is left out, with a warning.
//
// Options (parameters record): JPEG_Quality 1 to 100 (libjpeg's scaling of the standard tables,
// baseline tables); JPEG_CromaSubsampling for colour images: ioJPEG_NONE 4:4:4, ioJPEG_HIGH 4:2:2,
// ioJPEG_MEDIUM 4:2:0, ioJPEG_LOW 4:1:1; JPEG_DCTMethod (islow, ifast, float); JPEG_Progressive
// (libjpeg's standard progression); JPEG_OptimalHuffman (Huffman tables made for the image: two
// passes); JPEG_Smooth 0 to 100 (libjpeg's input smoothing,
// which libjpeg applies with 4:4:4, 4:2:0 and grey only); JPEG_RestartInterval (a restart
// marker every N MCU rows, 0 to 65535). A value outside its range fails the save with a reason
// naming it, before anything is written. Every other setting is libjpeg's default, so that the
// file is byte for byte what libjpeg's cjpeg makes of the same pixels with the same switches
// (-quality, -sample, -dct, -progressive, -optimize, -smooth, -restart) when no metadata is
// written and DpiX and DpiY are 0 or below.
//
// Threads: with a restart interval and an image the thread budget splits (ThreadsFor), bands of
// whole restart intervals are coded at once, each by a compressor of its own, and joined at their
// restart markers: the same bytes as one compressor writes. Progressive files, optimised Huffman
// tables and smoothing, which need the whole image, and palette images are coded on one thread.
//
// Metadata: the JFIF header with DpiX x DpiY dots per inch (unit 0, 1:1 when either is 0 or
// below); the Exif, XMP, ICC and IPTC metadata and the kept markers of JPEG_MarkerList as
// codecs/jpeg/jpeg_write_markers.h says (a CMYK file, which has no JFIF header, gets an Exif
// block holding the resolution). EXIF_Orientation is written as it is: the pixels are not
// turned. An Exif thumbnail in EXIF_Bitmap (as the reader leaves it, upright) is turned back by
// the orientation and stored as a JPEG of quality 75.
//
// Lossless rotation and flipping of a JPEG file, without decoding: codecs/jpeg/jpeg_transform.h.
//
// Failures: a parameter out of its range, an image over 65500 pixels a side, a conversion
// without memory, libjpeg's errors ("JPEG error: ..."), a stream that refuses bytes.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// The most pixels a JPEG file holds on a side.
constexpr int kVXJpegMaxSide = 65500;

void VXWriteJPEG(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace vx
