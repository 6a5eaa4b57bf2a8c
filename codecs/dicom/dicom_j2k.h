#pragma once
// DICOM frames in JPEG 2000 (the lossless-only and the lossy transfer syntaxes), decoded by the
// platform codec service and rewritten in the native layout, so they take the same path (and the
// same windowing) as native and lossless JPEG frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/dicom/dicom_dataset.h"
#include "io/reader.h"

namespace vx::dicom {

// True when this build can decode JPEG 2000 frames: the platform codec service exists and the
// global setting WICFileTypes has not turned it off ("-").
bool DicomJ2KAvailable();

// Decodes one frame's code stream (Src) and writes its samples to Frame in the native layout
// (8 or 16 bits allocated, little-endian, interleaved), adjusting Layout to match. The decoded
// image must have Layout's size and sample count. False after VXAbort (the library's own
// message when the code stream is damaged).
bool DicomDecodeJ2K(const uint8_t* Src, size_t Size, TDicomImageInfo& Layout, std::vector<uint8_t>& Frame,
                    TProgressRec& Progress);

}  // namespace vx::dicom
