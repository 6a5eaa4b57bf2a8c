// Loading a 6000 x 4000 8-bit run-length coded PCX and a 6000 x 4000 24-bit run-length coded TGA
// through TVantrixIO, against memcpy of the 24-bit image each becomes (same process; compare the
// times as ratios). The files are written once, to a temporary folder, with a mix of runs and
// literal stretches of varying lengths.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "io/vantrix_io.h"
#include "tests/codecs/pcx_builder.h"

using namespace vx;

namespace {
using namespace vx::bench;

std::filesystem::path BenchDir() {
  return std::filesystem::temp_directory_path() / ("vx_bench_pcxtga_" + std::to_string(getpid()));
}


std::string Write(const char* name, const std::vector<uint8_t>& file) {
  const std::filesystem::path dir = BenchDir();
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return path;
}

// Rows of runs of 2 to 63 equal indexes and stretches of 1 to 32 varying ones, coded line by line.
std::string WritePcx() {
  test::TPcxSpec s;
  s.width = kW;
  s.height = kH;
  s.lines.resize(size_t(kW) * kH);
  TNoise next;
  for (size_t at = 0; at < s.lines.size();) {
    const uint32_t r = next();
    const size_t n = std::min<size_t>(s.lines.size() - at, (r & 1) ? 2 + (r >> 1) % 62 : 1 + (r >> 1) % 32);
    for (size_t i = 0; i < n; ++i) s.lines[at + i] = uint8_t((r & 1) ? r >> 8 : next());
    at += n;
  }
  for (int i = 0; i < 768; ++i) s.palette256.push_back(uint8_t(i * 7));
  return Write("large.pcx", test::PcxBuild(s));
}

// Top-down rows of repeat packets of 2 to 128 pixels and raw packets of 1 to 32, crossing rows.
std::string WriteTga() {
  std::vector<uint8_t> f(18, 0);
  f[2] = 10;
  f[12] = uint8_t(kW);
  f[13] = uint8_t(kW >> 8);
  f[14] = uint8_t(kH);
  f[15] = uint8_t(kH >> 8);
  f[16] = 24;
  f[17] = 0x20;
  TNoise next;
  for (int64_t left = int64_t(kW) * kH; left > 0;) {
    const uint32_t r = next();
    if (r & 1) {
      const int64_t n = std::min<int64_t>(left, 2 + (r >> 1) % 127);
      f.push_back(uint8_t(0x80 | (n - 1)));
      f.insert(f.end(), {uint8_t(r >> 8), uint8_t(r >> 16), uint8_t(r >> 24)});
      left -= n;
    } else {
      const int64_t n = std::min<int64_t>(left, 1 + (r >> 1) % 32);
      f.push_back(uint8_t(n - 1));
      for (int64_t i = 0; i < 3 * n; ++i) f.push_back(uint8_t(next()));
      left -= n;
    }
  }
  return Write("large.tga", f);
}

void RemoveFilesAtExit() {
  static const bool once = [] {
    std::atexit([] { std::filesystem::remove_all(BenchDir()); });
    return true;
  }();
  (void)once;
}

const std::string& PcxFile() {
  static const std::string path = [] {
    RemoveFilesAtExit();
    return WritePcx();
  }();
  return path;
}
const std::string& TgaFile() {
  static const std::string path = [] {
    RemoveFilesAtExit();
    return WriteTga();
  }();
  return path;
}

void BM_PcxRle8Load(benchmark::State& state) { LoadFileRepeatedly(state, PcxFile(), fftPCX); }
void BM_TgaRle24Load(benchmark::State& state) { LoadFileRepeatedly(state, TgaFile(), fftTGA); }
void BM_Memcpy(benchmark::State& state) { MemcpyBytes(state, kImageBytes); }

}  // namespace

// Read BM_PcxRle8Load / BM_Memcpy and BM_TgaRle24Load / BM_Memcpy (target: at most 2 each).
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PcxRle8Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TgaRle24Load)->Unit(benchmark::kMillisecond)->UseRealTime();
