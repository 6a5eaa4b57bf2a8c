#pragma once
// The DICOM reader: a 128-byte preamble and "DICM" followed by the data set, or a bare data set;
// every transfer syntax's byte order and VR rule. The data set goes into DICOM_Tags (sequences as
// nested items, the pixel data element too when the global setting DICOMKeepMainImageTag is on);
// ImageCount is the frame count and ImageIndex picks the frame (clamped to the last).
//
// Frames decode from native pixel data (1 to 32 bits, grey, palette colour, RGB planar or
// interleaved, YBR_FULL), DICOM RLE, lossless JPEG, 8-bit baseline and extended JPEG (through
// the JPEG reader), and JPEG 2000 (through the platform codec service, when it is on). Grey images are windowed as DICOM_Range
// asks, with the file's window (a VOI LUT sequence's first) when present, else as the global
// DICOMWindowingStrategy says; MONOCHROME1 images are inverted so that high values are dark.
// 12-bit extended JPEG, multi-component JPEG 2000, JPEG-LS and MPEG frames fail with a reason.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

void VXReadDICOM(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview);

}  // namespace vx
