#pragma once
// Loads of hostile files for the platform codec tests: the file is loaded in a child process
// (through the codec service's own child runner), so that what the load costs is measured alone:
// the growth of the child's peak resident memory and of its peak address space over what it had
// when it started, and the reason the load failed. A load whose library ends the child counts as
// a crash of the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/vantrix_io.h"
#include "codecs/adapters/child_decode.h"
#include "settings/global_settings.h"

namespace vx::test {

struct THostileLoad {
  bool Ok = false;
  std::string Error;       // the load's reason
  int64_t PeakMB = 0;      // growth of the peak resident memory
  int64_t AddressMB = 0;   // growth of the peak address space (memory allocated but never touched)
  std::string Failure;     // empty, or how the child failed
};

namespace hostile_detail {

// The kB of a field of /proc/self/status ("VmHWM:").
inline int64_t StatusKB(const char* Field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  int64_t kb = 0;
  const size_t n = std::strlen(Field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, Field, n) == 0) kb = std::atoll(line + n);
  std::fclose(f);
  return kb;
}

struct TResult {
  bool Ok;
  int64_t PeakKB, AddressKB;
  char Error[400];
};

}  // namespace hostile_detail

// Loads File (as Type, picture Index) in a child process with the current global settings.
inline THostileLoad LoadHostile(const std::vector<uint8_t>& File, int32_t Type = fftUnknown, int Index = 0) {
  using namespace hostile_detail;
  THostileLoad r;
  TVXSharedOutput out(sizeof(TResult));
  if (!out.Data()) {
    r.Failure = "no shared memory";
    return r;
  }
  auto* result = reinterpret_cast<TResult*>(out.Data());
  std::memset(result, 0, sizeof(TResult));
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  const TVXChildOutcome outcome = VXRunChildDecode(
      [&]() -> std::string {
        // A fork starts the peaks at what the child holds.
        const int64_t rss = StatusKB("VmRSS:"), size = StatusKB("VmSize:");
        TVantrixIO io;
        io.Params().SetImageIndex(Index);
        result->Ok = io.LoadFromBuffer(File.data(), int64_t(File.size()), Type);
        std::snprintf(result->Error, sizeof result->Error, "%s", io.LoadError().c_str());
        result->PeakKB = StatusKB("VmHWM:") - rss;
        result->AddressKB = StatusKB("VmPeak:") - size;
        return "";
      },
      120000, progress);
  if (outcome.Kind != TVXChildOutcome::Done) {
    r.Failure = "the load did not finish (" + std::to_string(int(outcome.Kind)) + "): " + outcome.Text;
    return r;
  }
  r.Ok = result->Ok;
  r.Error = result->Error;
  r.PeakMB = result->PeakKB >> 10;
  r.AddressMB = result->AddressKB >> 10;
  return r;
}

// Sets the global load memory budget for the lifetime of the object.
class TScopedMemoryBudget {
public:
  explicit TScopedMemoryBudget(int64_t Bytes) : fOld(VXGlobalSettings().MaxLoadMemory()) {
    VXGlobalSettings().SetMaxLoadMemory(Bytes);
  }
  ~TScopedMemoryBudget() { VXGlobalSettings().SetMaxLoadMemory(fOld); }
  TScopedMemoryBudget(const TScopedMemoryBudget&) = delete;
  TScopedMemoryBudget& operator=(const TScopedMemoryBudget&) = delete;

private:
  int64_t fOld;
};

}  // namespace vx::test
