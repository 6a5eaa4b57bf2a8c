#pragma once
// A claim on a load's memory budget (VXClaimMemory, io/reader.h) held beside the buffer it pays
// for: the claim goes back to the budget when its holder goes, on every way out of a reader.
#include <cstdint>
#include <utility>

#include "io/reader.h"

namespace vx {

class TVXMemoryClaim {
public:
  TVXMemoryClaim() = default;
  ~TVXMemoryClaim() { Release(); }
  TVXMemoryClaim(TVXMemoryClaim&& Other) noexcept
      : fProgress(std::exchange(Other.fProgress, nullptr)), fBytes(std::exchange(Other.fBytes, 0)) {}
  TVXMemoryClaim& operator=(TVXMemoryClaim&& Other) noexcept {
    if (this != &Other) {
      Release();
      fProgress = std::exchange(Other.fProgress, nullptr);
      fBytes = std::exchange(Other.fBytes, 0);
    }
    return *this;
  }
  TVXMemoryClaim(const TVXMemoryClaim&) = delete;
  TVXMemoryClaim& operator=(const TVXMemoryClaim&) = delete;

  // Claims Bytes more for What, added to what this claim holds. Past the budget the load fails
  // with a reason naming What, and the answer is false (the claim keeps what it held).
  bool Add(TProgressRec& Progress, int64_t Bytes, const char* What) {
    if (fProgress && fProgress != &Progress) Release();
    if (!VXClaimMemory(Progress, Bytes, What)) return false;
    fProgress = &Progress;
    fBytes += Bytes;
    return true;
  }
  // Claims Bytes for What in place of what this claim held (a buffer resized, say).
  bool Set(TProgressRec& Progress, int64_t Bytes, const char* What) {
    Release();
    return Add(Progress, Bytes, What);
  }
  // Gives everything back.
  void Release() {
    if (fProgress) VXReleaseMemory(*fProgress, fBytes);
    fProgress = nullptr;
    fBytes = 0;
  }
  int64_t Bytes() const { return fBytes; }

private:
  TProgressRec* fProgress = nullptr;
  int64_t fBytes = 0;
};

}  // namespace vx
