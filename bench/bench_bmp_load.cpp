// Loading a 6000 x 4000 24-bit BMP file through TVantrixIO against reading the same file's bytes
// into memory with read() (same process, same file; compare the times as a ratio), and loading a
// 6000 x 4000 RLE8 file of the same picture size against memcpy of the 24-bit image it becomes.
// The files are written once, to a temporary folder, by a small writer here.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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


// The file and info headers (3.x) of a bottom-up kW x kH image; a palette of `colours` entries
// follows the header when it is not 0.
std::vector<uint8_t> Headers(uint16_t bpp, uint32_t compression, uint32_t dataSize, uint32_t colours) {
  const uint32_t offset = 54 + 4 * colours;
  std::vector<uint8_t> head;
  head.push_back('B');
  head.push_back('M');
  Put32(head, offset + dataSize);
  Put32(head, 0);
  Put32(head, offset);
  Put32(head, 40);
  Put32(head, uint32_t(kW));
  Put32(head, uint32_t(kH));
  Put16(head, 1);
  Put16(head, bpp);
  Put32(head, compression);
  Put32(head, dataSize);
  Put32(head, 2835);
  Put32(head, 2835);
  Put32(head, colours);
  Put32(head, 0);
  return head;
}

// Writes a bottom-up 24-bit BMP (3.x header) of kW x kH with a varying pattern.
std::string WriteBmp() {
  const std::filesystem::path& dir = BenchFilesDir("bmp");
  const std::string path = (dir / "large.bmp").string();
  const uint32_t stride = (uint32_t(kW) * 3 + 3) & ~3u;
  const uint32_t dataSize = stride * uint32_t(kH);
  const std::vector<uint8_t> head = Headers(24, 0, dataSize, 0);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  std::vector<uint8_t> row(stride, 0);
  for (int y = 0; y < kH; ++y) {
    for (uint32_t i = 0; i < uint32_t(kW) * 3; ++i) row[i] = uint8_t(i * 7 + uint32_t(y));
    f.write(reinterpret_cast<const char*>(row.data()), std::streamsize(stride));
  }
  return path;
}

// Writes a kW x kH RLE8 BMP: each row a mix of runs (of 1 to 64 pixels) and literal runs (of 3
// to 34 indexes), ending with an end of row; the data ends with an end of bitmap.
std::string WriteRle8() {
  std::vector<uint8_t> codes;
  uint32_t noise = 2463534242u;
  auto next = [&noise] {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    return noise;
  };
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW;) {
      const uint32_t r = next();
      if (r & 1) {
        const int n = std::min(kW - x, int(1 + (r >> 1) % 64));
        codes.push_back(uint8_t(n));
        codes.push_back(uint8_t(r >> 8));
        x += n;
      } else {
        const int n = std::min(kW - x, int(3 + (r >> 1) % 32));
        if (n < 3) {
          codes.push_back(uint8_t(n));
          codes.push_back(uint8_t(r >> 8));
        } else {
          codes.push_back(0);
          codes.push_back(uint8_t(n));
          for (int i = 0; i < n; ++i) codes.push_back(uint8_t(next()));
          if (n & 1) codes.push_back(0);
        }
        x += n;
      }
    }
    codes.push_back(0);
    codes.push_back(0);
  }
  codes.push_back(0);
  codes.push_back(1);
  std::vector<uint8_t> file = Headers(8, 1, uint32_t(codes.size()), 256);
  for (uint32_t i = 0; i < 256; ++i) Put32(file, i * 0x010305u);
  file.insert(file.end(), codes.begin(), codes.end());
  const std::filesystem::path& dir = BenchFilesDir("bmp");
  const std::string path = (dir / "rle8.bmp").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return path;
}


// The files, written on first use and removed at exit.
const std::string& BmpFile() {
  static const std::string path = [] {
    return WriteBmp();
  }();
  return path;
}
const std::string& Rle8File() {
  static const std::string path = [] {
    return WriteRle8();
  }();
  return path;
}

void BM_BmpLoad(benchmark::State& state) { LoadFileRepeatedly(state, BmpFile(), fftBMP); }

void BM_BmpRle8Load(benchmark::State& state) { LoadFileRepeatedly(state, Rle8File(), fftBMP); }

void BM_FileRead(benchmark::State& state) { ReadFileRepeatedly(state, BmpFile(), kImageBytes); }

void BM_Memcpy(benchmark::State& state) { MemcpyBytes(state, kImageBytes); }

}  // namespace

BENCHMARK(BM_FileRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpRle8Load)->Unit(benchmark::kMillisecond)->UseRealTime();
