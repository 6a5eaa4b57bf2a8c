// Loading 4000 x 3000 8-bit RGB PackBits-coded PSDs (merged image) through TVantrixIO, against
// memcpy of the 24-bit image each becomes (same process; compare the times as ratios): a
// photograph-like picture and a graphics-like one. The files are written once.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "settings/global_settings.h"
#include "tests/codecs/psd_builder.h"

using namespace vx;
using namespace vx::bench;

namespace {

constexpr int kPsdW = 4000, kPsdH = 3000;
constexpr size_t kPsdImageBytes = size_t(kPsdW) * 3 * kPsdH;


std::string Write(const char* Name, const test::TPsdSpec& s) {
  const std::string p = (BenchFilesDir("psd") / Name).string();
  const std::vector<uint8_t> f = test::PsdBuild(s);
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
  return p;
}

test::TPsdSpec Document() {
  test::TPsdSpec s;
  s.Columns = kPsdW;
  s.Rows = kPsdH;
  return s;
}

// A photograph-like picture: smooth gradients with sensor noise. Coded, a row of 4000 bytes takes
// about 250 codes: literals of about 29 bytes on average between short runs where the noise
// repeats a value three times or more.
const std::string& PhotoFile() {
  static const std::string path = [] {
    test::TPsdSpec s = Document();
    TNoise noise;
    for (int c = 0; c < 3; ++c) {
      std::vector<uint8_t> rows(size_t(kPsdW) * kPsdH);
      for (int y = 0; y < kPsdH; ++y)
        for (int x = 0; x < kPsdW; ++x)
          rows[size_t(y) * kPsdW + size_t(x)] = uint8_t((x / 20 + y / 15 + 60 * c) + noise() % 5);
      s.Merged.push_back(std::move(rows));
    }
    return Write("photo.psd", s);
  }();
  return path;
}

// Graphics-like rows: alternating runs of 3 to 40 equal bytes and 1 to 24 varying ones, the
// hardest mix for a run-length decoder (a short code of unpredictable kind every few bytes).
const std::string& GraphicsFile() {
  static const std::string path = [] {
    test::TPsdSpec s = Document();
    TNoise noise;
    for (int c = 0; c < 3; ++c) {
      std::vector<uint8_t> rows(size_t(kPsdW) * kPsdH);
      for (size_t at = 0; at < rows.size();) {
        const uint32_t n = noise();
        const size_t len = std::min<size_t>(rows.size() - at, (n & 1) ? 3 + (n >> 1) % 38 : 1 + (n >> 1) % 24);
        for (size_t i = 0; i < len; ++i) rows[at + i] = uint8_t((n & 1) ? n >> 8 : (n >> 8) + i * 29);
        at += len;
      }
      s.Merged.push_back(std::move(rows));
    }
    return Write("graphics.psd", s);
  }();
  return path;
}

void BM_Memcpy(benchmark::State& state) { MemcpyBytes(state, kPsdImageBytes); }
void BM_PsdPhotoLoad(benchmark::State& state) { LoadFileRepeatedly(state, PhotoFile(), fftPSD, int64_t(kPsdImageBytes)); }
// The photograph on one thread: its CPU time is the whole decoding cost (a run on several threads
// counts only the calling thread's CPU time).
void BM_PsdPhotoLoadOneThread(benchmark::State& state) {
  const int32_t saved = VXGlobalSettings().ImageProcMaxThreads();
  VXGlobalSettings().SetImageProcMaxThreads(1);
  LoadFileRepeatedly(state, PhotoFile(), fftPSD, int64_t(kPsdImageBytes));
  VXGlobalSettings().SetImageProcMaxThreads(saved);
}
void BM_PsdGraphicsLoad(benchmark::State& state) {
  LoadFileRepeatedly(state, GraphicsFile(), fftPSD, int64_t(kPsdImageBytes));
}

}  // namespace

// Read BM_PsdPhotoLoad / BM_Memcpy (target: at most 2) and BM_PsdGraphicsLoad / BM_Memcpy.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsdPhotoLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsdPhotoLoadOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsdGraphicsLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
