// Undo snapshots of a 6000 x 4000 vx24RGB image kept in a temporary file (the default undo
// location): SaveUndo against writing the same bytes to a new temporary file with write(), and
// Undo against reading them back with read(). The baselines run in the same process; compare
// the times as ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bitmap/bitmap.h"
#include "proc/vantrix_proc.h"

using namespace vx;

namespace {
using namespace vx::bench;

// A new temporary file, already unlinked (as the snapshots' files are).
int NewTempFile() {
  std::string name = (std::filesystem::temp_directory_path() / "vxbench-XXXXXX").string();
  int fd = ::mkstemp(name.data());
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool ReadAll(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

void BM_PlainWriteTempFile(benchmark::State& state) {
  std::vector<uint8_t> bytes(kImageBytes, 1);
  for (auto _ : state) {
    int fd = NewTempFile();
    if (fd < 0 || !WriteAll(fd, bytes.data(), bytes.size())) state.SkipWithError("write failed");
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

void BM_SaveUndo(benchmark::State& state) {
  TVXBitmap image(kW, kH, vx24RGB);
  FillPattern(image);
  auto proc = TVantrixProc::CreateFromBitmap(&image);  // UndoLimit 1: each save replaces the last
  for (auto _ : state) {
    proc->SaveUndo();
    benchmark::ClobberMemory();
  }
  if (proc->UndoCount() != 1) state.SkipWithError("no snapshot");
  state.SetLabel(image.Location() == vxMemory ? "image in vxMemory, snapshot in vxFile" : "image not in memory");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

void BM_PlainReadTempFile(benchmark::State& state) {
  std::vector<uint8_t> bytes(kImageBytes, 1), back(kImageBytes, 0);
  int fd = NewTempFile();
  if (fd < 0 || !WriteAll(fd, bytes.data(), bytes.size())) state.SkipWithError("write failed");
  for (auto _ : state) {
    if (::lseek(fd, 0, SEEK_SET) != 0 || !ReadAll(fd, back.data(), back.size())) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(back.data());
    benchmark::ClobberMemory();
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

void BM_Undo(benchmark::State& state) {
  TVXBitmap image(kW, kH, vx24RGB);
  FillPattern(image);
  auto proc = TVantrixProc::CreateFromBitmap(&image);
  proc->SaveUndo();
  for (auto _ : state) {
    proc->Undo(false);  // restores the snapshot and keeps it
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}
}  // namespace

BENCHMARK(BM_PlainWriteTempFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveUndo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadTempFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Undo)->Unit(benchmark::kMillisecond)->UseRealTime();
