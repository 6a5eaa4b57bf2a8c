#pragma once
// DICOM pixel decoding from a frame held in memory in the native layout (what native transfer
// syntaxes store, and what the RLE and lossless JPEG decoders produce), and the windowing that
// maps stored grey values to displayable ones.
#include <cstddef>
#include <cstdint>

#include "bitmap/bitmap.h"
#include "codecs/dicom/dicom_dataset.h"
#include "codecs/dicom/dicom_rows16.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx::dicom {

// The bytes one frame takes in the native layout (64-bit: a frame may be large).
int64_t DicomNativeFrameBytes(const TDicomImageInfo& Info);

// The bitmap pixel format the frame decodes to, or vxnull with the reason in Why for layouts
// that are not decoded. Grey images of up to 8 bits stored give vx8g, of 9 to 16 vx16g.
TVXPixelFormat DicomPixelFormat(const TDicomImageInfo& Info, std::string& Why);

// Decodes the native frame (Size bytes, BigEndian values) into Bitmap, which it allocates in the
// format DicomPixelFormat names; grey images hold their stored values (masked to BitsStored bits,
// two's complement when signed) ready for DicomWindow. False after VXAbort on failure.
bool DicomDecodeNative(const uint8_t* Frame, size_t Size, bool BigEndian, const TDicomImageInfo& Info,
                       TVXBitmap& Bitmap, TProgressRec& Progress);

// The window DicomWindow would apply to 16-bit values when it needs no look at the pixels and is
// exact in integer steps (vxdrAdjust, the file's window or the strategy's, no slope, a whole
// intercept): Window filled and IOParams given the window as DicomWindow gives it. False
// otherwise, IOParams untouched.
bool DicomLinearWindow(const TDicomImageInfo& Info, TIOParams& IOParams, TDicomLinearWindow& Window);

// Reads a native frame of one 16-bit sample per pixel (what DicomPixelFormat gives vx16g for)
// from Stream, at the frame's first byte, into Bitmap, which it allocates: the values as
// DicomDecodeNative leaves them, or windowed with Window when it is given. False after VXAbort.
bool DicomReadNativeGrey16(TVXStream& Stream, bool BigEndian, const TDicomImageInfo& Info,
                           const TDicomLinearWindow* Window, TVXBitmap& Bitmap, TProgressRec& Progress);

// Windows the stored grey values of a vx8g or vx16g bitmap DicomDecodeNative made, as
// IOParams.DICOM_Range asks: vxdrAdjust maps the window onto the full output range, vxdrSetBlackWhite
// keeps the values and sets the bitmap's black and white points. MONOCHROME1 images are inverted.
// IOParams receives the window used and DICOM_WindowCenterOffset.
void DicomWindow(TVXBitmap& Bitmap, const TDicomImageInfo& Info, TIOParams& IOParams);

}  // namespace vx::dicom
