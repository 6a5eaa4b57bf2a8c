#pragma once
// DICOM RLE frames: a 64-byte header of segment offsets, then one PackBits segment per byte
// plane of each sample, most significant plane first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/dicom/dicom_dataset.h"
#include "io/reader.h"

namespace vx::dicom {

// Decodes one RLE frame into the native layout (samples interleaved, values little-endian, as
// Info describes them). Before anything is allocated the frame's segments must be able to fill
// the image at PackBits' largest expansion (kExpandPackBits), and the frame and a byte plane are
// claimed from the load's memory budget. False after VXAbort when the frame is damaged or
// refused; segments that end early leave the rest of their plane 0.
bool DicomDecodeRLE(const uint8_t* Src, size_t Size, const TDicomImageInfo& Info, std::vector<uint8_t>& Out,
                    TProgressRec& Progress);

}  // namespace vx::dicom
