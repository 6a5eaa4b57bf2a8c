// Loading a 6000 x 4000 24-bit BMP file through TVantrixIO against reading the same file's bytes
// into memory with read() (same process, same file; compare the times as a ratio). The file is
// written once, to a temporary folder, by a small writer here.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "io/vantrix_io.h"

using namespace vx;

namespace {
using namespace vx::bench;

void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// Writes a bottom-up 24-bit BMP (3.x header) of kW x kH with a varying pattern.
std::string WriteBmp() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vx_bench_bmp_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "large.bmp").string();
  const uint32_t stride = (uint32_t(kW) * 3 + 3) & ~3u;
  const uint32_t dataSize = stride * uint32_t(kH);
  std::vector<uint8_t> head;
  head.push_back('B');
  head.push_back('M');
  Put32(head, 54 + dataSize);
  Put32(head, 0);
  Put32(head, 54);
  Put32(head, 40);
  Put32(head, uint32_t(kW));
  Put32(head, uint32_t(kH));
  Put16(head, 1);
  Put16(head, 24);
  Put32(head, 0);
  Put32(head, dataSize);
  Put32(head, 2835);
  Put32(head, 2835);
  Put32(head, 0);
  Put32(head, 0);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  std::vector<uint8_t> row(stride, 0);
  for (int y = 0; y < kH; ++y) {
    for (uint32_t i = 0; i < uint32_t(kW) * 3; ++i) row[i] = uint8_t(i * 7 + uint32_t(y));
    f.write(reinterpret_cast<const char*>(row.data()), std::streamsize(stride));
  }
  return path;
}

// The file, written on first use and removed at exit.
const std::string& BmpFile() {
  static const std::string path = [] {
    std::string p = WriteBmp();
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(BmpFile()).parent_path()); });
    return p;
  }();
  return path;
}

void BM_BmpLoad(benchmark::State& state) {
  const std::string& path = BmpFile();
  TVantrixIO io;
  for (auto _ : state) {
    if (!io.LoadFromFile(path, int32_t(fftBMP))) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(io.VXBitmap()->ScanLine(0));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

void BM_FileRead(benchmark::State& state) {
  const std::string& path = BmpFile();
  const size_t size = static_cast<size_t>(std::filesystem::file_size(path));
  std::vector<uint8_t> buf(size);
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY);
    size_t got = 0;
    while (fd >= 0 && got < size) {
      const ssize_t n = read(fd, buf.data() + got, size - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    if (fd >= 0) close(fd);
    if (got != size) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

void BM_Memcpy(benchmark::State& state) { MemcpyBytes(state, kImageBytes); }

}  // namespace

BENCHMARK(BM_FileRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
