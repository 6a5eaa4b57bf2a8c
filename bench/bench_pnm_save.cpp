// Saving a 6000 x 4000 vx24RGB image as a binary PPM (P6) against writing the same file's bytes
// with one write() call, in the same process; compare the times as ratios.
//   BM_PpmSaveToFileStream / BM_WriteOnce: the PNM writer into a file stream (TVXFileStream) over
//     one write() of the finished file's bytes from memory: the writer's cost over the bare write.
//   BM_PpmEncodeOnly: the writer into a stream that drops the bytes (its own share of the above).
//   BM_PpmSaveToFile / BM_WriteOnceSynced: TVantrixIO::SaveToFile (a temporary file beside the
//     target, flushed to the disk and renamed over it) over one write() followed by the same
//     fsync and rename.
// Every run writes the same file name again, so each measures writing a file of that size anew.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/stream.h"
#include "bench/bench_common.h"
#include "io/vantrix_io.h"

using namespace vx;

namespace {
using namespace vx::bench;

std::string Path(const char* name) { return (BenchFilesDir("pnm_save") / name).string(); }

// The photograph-like image, made once.
TVXBitmap& Image() {
  static TVXBitmap* image = [] {
    auto* b = new TVXBitmap();
    b->Allocate(kW, kH, vx24RGB);
    uint32_t noise = 12345;
    for (int y = 0; y < kH; ++y) PhotoLikeRow(static_cast<uint8_t*>(b->ScanLine(y)), y, 3, noise);
    return b;
  }();
  return *image;
}

// The PPM file's bytes, as the writer makes them (the baselines write these).
const std::vector<uint8_t>& FileBytes() {
  static const std::vector<uint8_t> bytes = [] {
    TVantrixIO io;
    io.SetAttachedVXBitmap(&Image());
    std::vector<uint8_t> b;
    io.SaveToBuffer(b, fftPXM);
    return b;
  }();
  return bytes;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

void BM_WriteOnce(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = FileBytes();
  const std::string path = Path("baseline.ppm");
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && WriteAll(fd, bytes);
    if (fd >= 0) close(fd);
    if (!ok) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_PpmSaveToFileStream(benchmark::State& state) {
  TVantrixIO io;
  io.SetAttachedVXBitmap(&Image());
  const std::string path = Path("stream.ppm");
  for (auto _ : state) {
    TVXFileStream out(path, fmCreate);
    if (!io.SaveToStream(out, fftPXM)) {
      state.SkipWithError(io.SaveError().c_str());
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileBytes().size()));
}

// The writer alone: into a stream that drops what it is given.
class TNullStream : public TVXStream {
public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t Count) override { return Count; }
  int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
};

void BM_PpmEncodeOnly(benchmark::State& state) {
  TVantrixIO io;
  io.SetAttachedVXBitmap(&Image());
  for (auto _ : state) {
    TNullStream out;
    if (!io.SaveToStream(out, fftPXM)) {
      state.SkipWithError(io.SaveError().c_str());
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileBytes().size()));
}

void BM_WriteOnceSynced(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = FileBytes();
  const std::string temp = Path(".synced.ppm.tmp"), path = Path("synced.ppm");
  for (auto _ : state) {
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_PpmSaveToFile(benchmark::State& state) {
  TVantrixIO io;
  io.SetAttachedVXBitmap(&Image());
  const std::string path = Path("saved.ppm");
  for (auto _ : state) {
    if (!io.SaveToFile(path)) {
      state.SkipWithError(io.SaveError().c_str());
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileBytes().size()));
}

}  // namespace

BENCHMARK(BM_WriteOnce)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PpmSaveToFileStream)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PpmEncodeOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_WriteOnceSynced)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PpmSaveToFile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
