#pragma once
// Facts about the machine and the screen that the library reads. The screen facts have
// deterministic headless defaults; a GUI host replaces them with VXSetScreenInfo at start-up.
#include <cstdint>
#include <string>

namespace vx {

// Total physical memory in bytes, 0 when it cannot be read.
uint64_t VXTotalPhysicalMemory();
// Processor cores available to the process; at least 1.
int VXProcessorCores();
// The folder for temporary files, ending with a path separator.
std::string VXTempDirectory();

struct TVXScreenInfo {
  int32_t DPIX = 96;            // logical pixels per inch
  int32_t DPIY = 96;
  int32_t ColorDepth = 32;      // bits per pixel of the display
  int32_t Width = 1920;
  int32_t Height = 1080;
  int32_t EdgeWidth = 2;        // 3-D window edge
  int32_t BorderWidth = 1;      // plain window border
  int32_t ScrollBarWidth = 17;  // vertical scroll bar width = horizontal scroll bar height
};

TVXScreenInfo VXScreenInfo();  // a copy: the host may replace the facts at any time
void VXSetScreenInfo(const TVXScreenInfo& info);

}  // namespace vx
