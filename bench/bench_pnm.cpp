// Loading 6000 x 4000 binary PPM (P6) and PGM (P5) files through TVantrixIO against reading the
// same files' bytes into memory through the same stream type (TVXFileStream), in the same process;
// compare the times as ratios. BM_PpmLoad / BM_PpmFileRead is the cost of the PPM reader over the
// bare read. A PGM load writes three bytes of bitmap per byte of file: BM_PgmLoad is compared with
// BM_PgmFileRead (its own bytes) and with BM_PpmFileRead (as many bytes as the bitmap it fills).
// The files are written once, to a temporary folder, and are in the page cache after the first run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/stream.h"
#include "bench/bench_common.h"
#include "io/vantrix_io.h"

using namespace vx;

namespace {
using namespace vx::bench;

std::filesystem::path Dir() {
  return std::filesystem::temp_directory_path() / ("vx_bench_pnm_" + std::to_string(getpid()));
}

// Writes a binary file of kW x kH with Channels samples of 8 bits per pixel, a varying pattern.
std::string Write(const char* name, const char* magic, int channels) {
  std::filesystem::create_directories(Dir());
  const std::string path = (Dir() / name).string();
  std::ofstream f(path, std::ios::binary);
  f << magic << "\n# benchmark image\n" << kW << " " << kH << "\n255\n";
  std::vector<uint8_t> row(size_t(kW) * size_t(channels));
  for (int y = 0; y < kH; ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 7 + size_t(y));
    f.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
  }
  return path;
}

struct TFiles {
  std::string ppm = Write("large.ppm", "P6", 3);
  std::string pgm = Write("large.pgm", "P5", 1);
};

// The files, written on first use and removed at exit.
const TFiles& Files() {
  static const TFiles files = [] {
    TFiles f;
    std::atexit([] { std::filesystem::remove_all(Dir()); });
    return f;
  }();
  return files;
}

// The whole file through one TVXFileStream read into a buffer kept across runs.
void FileRead(benchmark::State& state, const std::string& path) {
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(path));
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  for (auto _ : state) {
    TVXFileStream s(path, fmOpenRead);
    if (s.Read(buf.data(), size) != size) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_PpmFileRead(benchmark::State& state) { FileRead(state, Files().ppm); }
void BM_PpmLoad(benchmark::State& state) { LoadFileRepeatedly(state, Files().ppm, fftPXM); }
void BM_PgmFileRead(benchmark::State& state) { FileRead(state, Files().pgm); }
void BM_PgmLoad(benchmark::State& state) { LoadFileRepeatedly(state, Files().pgm, fftPXM); }

}  // namespace

BENCHMARK(BM_PpmFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PpmLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgmFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgmLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
