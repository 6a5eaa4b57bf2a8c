#pragma once
// What the benchmark programs share: the large test image size, a byte pattern for images, and
// the memcpy baseline every ratio is taken against (measured in the same process).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "io/vantrix_io.h"

namespace vx::bench {

constexpr int kW = 6000, kH = 4000;
constexpr size_t kImageBytes = size_t{kW} * 3 * kH;  // one vx24RGB image

// A xorshift source of test patterns (the same sequence in every run).
struct TNoise {
  uint32_t s = 2463534242u;
  uint32_t operator()() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
};

// Fills every byte of every row with a pattern that varies along and across rows.
inline void FillPattern(TVXBitmap& b) {
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<uint8_t*>(b.ScanLine(y));
    for (int64_t i = 0; i < b.Rowlen(); ++i) p[i] = static_cast<uint8_t>(i * 7 + y);
  }
}

// Row y of the photograph-like picture the file benchmarks write (a smooth picture with some noise,
// which compresses about as a photograph does): Channels bytes a pixel, red, green, blue and, with
// four, alpha. Noise carries the generator's state from row to row (start it at 12345).
inline void PhotoLikeRow(uint8_t* Row, int y, int Channels, uint32_t& Noise) {
  for (int x = 0; x < kW; ++x) {
    Noise ^= Noise << 13;
    Noise ^= Noise >> 17;
    Noise ^= Noise << 5;
    const int n = int(Noise & 15) - 8;
    uint8_t* p = Row + size_t(x) * size_t(Channels);
    p[0] = static_cast<uint8_t>((x / 24 + n) & 255);
    p[1] = static_cast<uint8_t>((y / 16 + n) & 255);
    p[2] = static_cast<uint8_t>(((x + y) / 40 - n) & 255);
    if (Channels == 4) p[3] = static_cast<uint8_t>(((x - y) / 30 + n) & 255);
  }
}

// memcpy of `bytes` bytes between two buffers, the baseline of the ratios.
inline void MemcpyBytes(benchmark::State& state, size_t bytes) {
  std::vector<uint8_t> src(bytes, 1), dst(bytes, 0);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The folder of the files a benchmark program writes (vx_bench_<Name>_<pid> in the temporary
// folder), created on first use and removed when the program ends.
inline const std::filesystem::path& BenchFilesDir(const std::string& Name) {
  static const std::filesystem::path dir = [&Name] {
    const auto d = std::filesystem::temp_directory_path() / ("vx_bench_" + Name + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  // Registered once the path exists, so that it runs before the path is destroyed.
  static const bool removed = (std::atexit([] { std::filesystem::remove_all(dir); }), true);
  (void)removed;
  return dir;
}

// Reads the whole file with read() into one buffer, again and again: the baseline of the file
// load benchmarks. Bytes processed: BytesPerRead (the decoded image's size, or the file's).
inline void ReadFileRepeatedly(benchmark::State& state, const std::string& path, size_t BytesPerRead) {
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
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BytesPerRead));
}

// Loads the file as format FileType through one IO component, again and again: the load every
// reader benchmark measures. A first load outside the timing allocates the bitmap, which the
// later loads reuse (as the baselines reuse their buffers). Bytes processed: ImageBytes a load
// (by default one 6000 x 4000 vx24RGB image).
inline void LoadFileRepeatedly(benchmark::State& state, const std::string& path, int32_t FileType,
                               int64_t ImageBytes = int64_t(kImageBytes)) {
  TVantrixIO io;
  if (!io.LoadFromFile(path, FileType)) {
    state.SkipWithError(io.LoadError().empty() ? "load failed" : io.LoadError().c_str());
    return;
  }
  for (auto _ : state) {
    if (!io.LoadFromFile(path, FileType)) {
      state.SkipWithError(io.LoadError().c_str());
      break;
    }
    benchmark::DoNotOptimize(io.VXBitmap()->ScanLine(0));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ImageBytes);
}

// Saves the component's image as format FileType into File, again and again, timing each save;
// the mean seconds of a save, 0 when the first failed (the benchmark is then skipped with the
// reason). File holds the last save's bytes.
inline double SaveRepeatedly(benchmark::State& state, TVantrixIO& io, int32_t FileType, std::vector<uint8_t>& File) {
  double seconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!io.SaveToBuffer(File, FileType)) {
      state.SkipWithError(io.SaveError().c_str());
      break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    benchmark::DoNotOptimize(File.data());
  }
  return runs > 0 ? seconds / double(runs) : 0;
}

}  // namespace vx::bench
