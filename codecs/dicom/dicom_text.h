#pragma once
// The DICOM data set as lines of text, for listings (`vantrix info`): one line per element, keyed
// by its tag and, inside sequences, the path of items that leads to it.
#include <string>
#include <utility>
#include <vector>

#include "io/io_params_meta.h"

namespace vx {

// ("DICOM (0010,0010)", "PN Doe^John"), ("DICOM (0008,1140)[0](0008,1150)", "UI 1.2.3"), ...:
// text values as written (cut at 64 characters), binary numbers as numbers (at most 8 of them,
// little-endian), sequences by their item count and other values by their size.
std::vector<std::pair<std::string, std::string>> VXDicomTagLines(const TVXDICOMTags& Tags);

}  // namespace vx
