// Saving images against writing the same number of bytes with one write(), in the same process
// (compare the times as ratios). Each run writes a new file in a temporary folder and removes it.
//
// BMP, 6000 x 4000 24-bit (a 72 MB file):
// - BM_BmpWrite / BM_WriteOnce: the writer into the save pipeline's file stream (a temporary file,
//   buffered, removed at the end without being committed) against open, one write() of the file's
//   size, close and unlink: what the writer and the stream cost over the bare write.
// - BM_BmpSaveToFile / BM_WriteOnceSynced: TVantrixIO::SaveToFile as a user calls it (temporary
//   file, fsync, rename over the target) against open, one write(), fsync, close and rename.
// Other writers add their cases here.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "codecs/bmp/bmp_writer.h"
#include "io/io_params.h"
#include "io/save_file.h"
#include "io/vantrix_io.h"
#include "io/writer.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int64_t kBmpFileBytes = 54 + int64_t(kImageBytes);  // 6000 x 3 bytes a row: no padding

std::string Target(const char* Name) { return (BenchFilesDir("save") / Name).string(); }

// The 24-bit picture, made once.
TVXBitmap& Picture() {
  static TVXBitmap* b = [] {
    auto* p = new TVXBitmap(kW, kH, vx24RGB);
    uint32_t noise = 12345;
    for (int y = 0; y < kH; ++y) PhotoLikeRow(static_cast<uint8_t*>(p->ScanLine(y)), y, 3, noise);
    return p;
  }();
  return *b;
}

// open, one write() of Bytes, optionally fsync, close; then the file is renamed over a second
// name (Synced, as a committed save does) or removed.
void WriteOnce(benchmark::State& state, int64_t Bytes, bool Synced) {
  const std::vector<uint8_t> data(size_t(Bytes), 7);
  const std::string tmp = Target("once.tmp"), final = Target("once.bin");
  for (auto _ : state) {
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int64_t done = 0;
    while (fd >= 0 && done < Bytes) {
      const ssize_t n = write(fd, data.data() + done, size_t(Bytes - done));
      if (n <= 0) break;
      done += n;
    }
    if (fd >= 0 && Synced) fsync(fd);
    if (fd >= 0) close(fd);
    if (done != Bytes) {
      state.SkipWithError("write failed");
      break;
    }
    if (Synced) std::rename(tmp.c_str(), final.c_str());
    else unlink(tmp.c_str());
  }
  std::filesystem::remove(final);
  state.SetBytesProcessed(int64_t(state.iterations()) * Bytes);
}

void BM_WriteOnce(benchmark::State& state) { WriteOnce(state, kBmpFileBytes, false); }
void BM_WriteOnceSynced(benchmark::State& state) { WriteOnce(state, kBmpFileBytes, true); }

void BM_BmpWrite(benchmark::State& state) {
  TVXBitmap& picture = Picture();
  TIOParams params;
  const std::string target = Target("write.bmp");
  for (auto _ : state) {
    TVXSaveFileStream file(target);  // removed, uncommitted, when it goes
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    VXRunWriter(&VXWriteBMP, file, picture, params, progress);
    if (aborting || file.Size() != kBmpFileBytes) {
      state.SkipWithError(progress.AbortReason.empty() ? "wrong file size" : progress.AbortReason.c_str());
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBmpFileBytes);
}

void BM_BmpSaveToFile(benchmark::State& state) {
  TVantrixIO io;
  io.SetAttachedVXBitmap(&Picture());
  const std::string target = Target("save.bmp");
  for (auto _ : state) {
    if (!io.SaveToFile(target)) {
      state.SkipWithError(io.SaveError().c_str());
      break;
    }
  }
  std::filesystem::remove(target);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBmpFileBytes);
}

}  // namespace

BENCHMARK(BM_WriteOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteOnceSynced)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpSaveToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
