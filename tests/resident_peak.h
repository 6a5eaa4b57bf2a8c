#pragma once
// How much the process's resident memory grew over a piece of work, by the kernel's high-water
// mark (Linux): Start resets the mark to the current size (/proc/self/clear_refs) and Growth reads
// how far above that size it went since (/proc/self/status). What the work allocated and touched
// counts, also when freed before Growth is read; address space reserved and never touched does
// not. Memory freed before Start and reused by the work counts as nothing: the figure is a floor
// of what the work needed, so a test bounds it from above.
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

class TResidentPeak {
public:
  // False when the mark cannot be reset or read here.
  bool Start() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    if (!clear) return false;
    fStart = Field("VmRSS:");
    return fStart >= 0 && Field("VmHWM:") >= 0;
  }
  // Bytes by which the resident size rose above its size at Start, at its highest.
  int64_t Growth() const {
    const int64_t peak = Field("VmHWM:");
    return peak > fStart ? peak - fStart : 0;
  }

private:
  // A "Name: N kB" line of /proc/self/status in bytes; -1 when missing.
  static int64_t Field(const std::string& Name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(Name, 0) == 0) return std::stoll(line.substr(Name.size())) * 1024;
    return -1;
  }
  int64_t fStart = -1;
};

// The bytes by which Work raised the resident size at its highest; -1 when the mark cannot be
// reset here (Work still runs).
inline int64_t PeakMemoryGrowth(const std::function<void()>& Work) {
  TResidentPeak peak;
  const bool measured = peak.Start();
  Work();
  return measured ? peak.Growth() : -1;
}

}  // namespace vx::test
