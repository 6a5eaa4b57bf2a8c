#pragma once
// The process-wide settings of the DICOM reader. They sit beside the global settings object
// rather than on it, so that the reader's settings do not make every source that includes the
// global settings depend on them. Nothing is persisted; each process starts from the defaults.
#include <cstdint>

namespace vx {

// Where a grey DICOM image without a usable window takes one from (the file's window, when it
// gives one, always comes first).
enum TVXDICOMWindowingStrategy : uint8_t {
  vxwsUseProvidedPixelRanges,     // the smallest and largest pixel values the file declares
  vxwsCalculateFromBitsStored,    // the whole range of the stored bits
  vxwsCalculateFromActualPixels,  // the lowest and highest value in the image
};

struct TVXDICOMSettings {
  // The default is what a radiology viewer does: the file's window when present, else the
  // actual pixel range.
  TVXDICOMWindowingStrategy DICOMWindowingStrategy = vxwsCalculateFromActualPixels;
  // Also keep the pixel data element (its bytes) in DICOM_Tags.
  bool DICOMKeepMainImageTag = true;
};

// The one record, created on first call.
TVXDICOMSettings& VXDICOMSettings();

}  // namespace vx
