// The DICOM reader's process-wide settings (see dicom_settings.h).
#include "settings/dicom_settings.h"

namespace vx {

TVXDICOMSettings& VXDICOMSettings() {
  static TVXDICOMSettings s;
  return s;
}

}  // namespace vx
