#pragma once
// How much a piece of work raised the process's peak resident memory, for tests that hold a
// reader to what a file may cost it: the peak (VmHWM) is set back to the resident size before
// the work (by writing 5 to /proc/self/clear_refs) and read after it. Pages the work allocates
// but never touches do not count; the work's peak does, whether or not its memory was freed.
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace vx::test {

// Under AddressSanitizer every block has red zones and freed memory waits in a quarantine, so
// work resides in more memory than it holds: bounds on resident growth are widened by this.
#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t kResidentSlack = 2;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int64_t kResidentSlack = 2;
#else
constexpr int64_t kResidentSlack = 1;
#endif
#else
constexpr int64_t kResidentSlack = 1;
#endif

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline int64_t ProcStatusBytes(const std::string& Field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(Field + ":", 0) == 0) return std::stoll(line.substr(Field.size() + 1)) * 1024;
  return -1;
}

// The bytes by which Work raised the peak resident memory over what was resident before it; -1
// when the system does not let the peak be reset (Work still runs).
inline int64_t PeakMemoryGrowth(const std::function<void()>& Work) {
  bool reset = false;
  {
    std::ofstream clear("/proc/self/clear_refs");
    reset = bool(clear << "5" << std::flush);
  }
  const int64_t before = ProcStatusBytes("VmRSS");
  Work();
  const int64_t peak = ProcStatusBytes("VmHWM");
  return reset && before >= 0 && peak >= 0 ? peak - before : -1;
}

}  // namespace vx::test
