#include "platform/system.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace vx {

uint64_t VXTotalPhysicalMemory() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long page = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
}

int VXProcessorCores() {
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

std::string VXTempDirectory() {
  std::error_code ec;
  std::string dir = std::filesystem::temp_directory_path(ec).string();
  if (ec || dir.empty()) dir = "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

namespace {
std::mutex gScreenLock;
TVXScreenInfo gScreen;
}  // namespace

const TVXScreenInfo& VXScreenInfo() {
  std::lock_guard<std::mutex> g(gScreenLock);
  return gScreen;
}

void VXSetScreenInfo(const TVXScreenInfo& info) {
  std::lock_guard<std::mutex> g(gScreenLock);
  gScreen = info;
}

}  // namespace vx
