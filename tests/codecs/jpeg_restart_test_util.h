#pragma once
// Shared by the tests of the JPEG reader and writer that split their work at restart markers: the
// thread budget they set (and restore), and the restart markers of a file.
#include <cstdint>
#include <vector>

#include "settings/global_settings.h"

namespace vx::test {

// Sets the thread budget for a test (Threads threads, as many cores, from the smallest image) and
// restores the one before on destruction.
struct TJpegThreads {
  int32_t max = VXGlobalSettings().ImageProcMaxThreads();
  int64_t min = VXGlobalSettings().ImageProcThreadsMinSize();
  int32_t cores = VXGlobalSettings().DefaultCoresCount();
  explicit TJpegThreads(int Threads) { Set(Threads); }
  void Set(int Threads) {
    VXGlobalSettings().SetImageProcMaxThreads(Threads);
    VXGlobalSettings().SetDefaultCoresCount(Threads);
    VXGlobalSettings().SetImageProcThreadsMinSize(1);
  }
  ~TJpegThreads() {
    VXGlobalSettings().SetImageProcMaxThreads(max);
    VXGlobalSettings().SetImageProcThreadsMinSize(min);
    VXGlobalSettings().SetDefaultCoresCount(cores);
  }
};

// The second bytes of the restart markers in a file's entropy-coded data, in order (D0 to D7).
inline std::vector<uint8_t> RestartMarkers(const std::vector<uint8_t>& J) {
  std::vector<uint8_t> out;
  size_t p = 2;
  while (p + 4 <= J.size() && J[p] == 0xFF && J[p + 1] != 0xDA) p += 2 + (size_t(J[p + 2]) << 8 | J[p + 3]);
  if (p + 4 > J.size()) return out;
  for (p += 2 + (size_t(J[p + 2]) << 8 | J[p + 3]); p + 1 < J.size(); ++p)
    if (J[p] == 0xFF && J[p + 1] >= 0xD0 && J[p + 1] <= 0xD7) out.push_back(J[p + 1]);
  return out;
}

}  // namespace vx::test
