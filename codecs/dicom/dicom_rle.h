#pragma once
// DICOM RLE frames: a 64-byte header of segment offsets, then one PackBits segment per byte
// plane of each sample, most significant plane first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/dicom/dicom_dataset.h"

namespace vx::dicom {

// Decodes one RLE frame into the native layout (samples interleaved, values little-endian, as
// Info describes them). False with the reason in Why when the frame is damaged; segments that
// end early leave the rest of their plane 0.
bool DicomDecodeRLE(const uint8_t* Src, size_t Size, const TDicomImageInfo& Info, std::vector<uint8_t>& Out,
                    std::string& Why);

}  // namespace vx::dicom
