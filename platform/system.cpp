#include "platform/system.h"

#include <sched.h>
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
  // The processors this process may run on (its affinity mask, narrowed by taskset or a
  // container's cpuset), which can be fewer than the machine has online.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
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

TVXScreenInfo VXScreenInfo() {
  std::lock_guard<std::mutex> g(gScreenLock);
  return gScreen;
}

void VXSetScreenInfo(const TVXScreenInfo& info) {
  std::lock_guard<std::mutex> g(gScreenLock);
  gScreen = info;
}

}  // namespace vx
