// Saving an animation of 8 pictures of 480 x 320 (a photograph-like background with a square
// moving over it) as an animated PNG through TVantrixIO, against Pillow's save of the same
// pictures (save_all with the frames appended, format="PNG"), run as a child process
// (/usr/bin/python3 with python3-pil) that times only its save calls into memory and reports the
// file's size. No ratio is a target here: the counters show where the writer stands (time and
// size against Pillow's).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "io/image_list.h"
#include "io/vantrix_io.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kAW = 480, kAH = 320, kFrames = 8;

double gPillowSeconds = 0, gPillowBytes = 0;

// Picture k, red, green, blue per pixel, top row first.
std::vector<uint8_t> PictureRGB(int k) {
  std::vector<uint8_t> v(size_t(kAW) * kAH * 3), row(size_t(kW) * 3);
  uint32_t noise = 12345;
  for (int y = 0; y < kAH; ++y) {
    PhotoLikeRow(row.data(), y, 3, noise);
    std::copy_n(row.begin(), size_t(kAW) * 3, v.begin() + long(size_t(y) * kAW * 3));
    if (y >= 100 && y < 160)
      for (int x = 40 + 50 * k; x < 100 + 50 * k; ++x) {
        uint8_t* p = &v[(size_t(y) * kAW + size_t(x)) * 3];
        p[0] = 250;
        p[1] = 40;
        p[2] = 40;
      }
  }
  return v;
}

void BM_PillowApngSave(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = BenchFilesDir("apng_save");
  std::ostringstream cmd;
  cmd << "/usr/bin/python3 -c \"import sys,time,io\nfrom PIL import Image\n"
      << "ims=[Image.frombytes('RGB',(" << kAW << "," << kAH << "),open(p,'rb').read()) for p in sys.argv[1:]]\n"
      << "for i in range(3):\n b=io.BytesIO(); t=time.perf_counter(); "
      << "ims[0].save(b,format='PNG',save_all=True,append_images=ims[1:],duration=100,loop=0); "
      << "print(time.perf_counter()-t, len(b.getvalue()))\"";
  for (int k = 0; k < kFrames; ++k) {
    const fs::path raw = dir / ("frame" + std::to_string(k) + ".rgb");
    const auto rgb = PictureRGB(k);
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    cmd << " '" << raw.string() << "'";
  }
  cmd << " 2>/dev/null";
  std::vector<double> times;
  if (FILE* pipe = ::popen(cmd.str().c_str(), "r")) {
    double t, n;
    while (std::fscanf(pipe, "%lf %lf", &t, &n) == 2) {
      times.push_back(t);
      gPillowBytes = n;
    }
    ::pclose(pipe);
  }
  if (times.empty()) {
    state.SkipWithError("Pillow not available (scripts/install-deps.sh bench installs python3-pil)");
    return;
  }
  double sum = 0;
  for (double t : times) sum += t;
  gPillowSeconds = sum / double(times.size());
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
  state.counters["bytes"] = gPillowBytes;
}

void BM_ApngSave(benchmark::State& state) {
  TVXImageList images;
  for (int k = 0; k < kFrames; ++k) {
    auto b = std::make_shared<TVXBitmap>(kAW, kAH, vx24RGB);
    const auto rgb = PictureRGB(k);
    for (int y = 0; y < kAH; ++y) {
      auto* d = static_cast<uint8_t*>(b->ScanLine(y));
      const uint8_t* s = &rgb[size_t(y) * kAW * 3];
      for (int x = 0; x < kAW; ++x) {
        d[3 * x] = s[3 * x + 2];
        d[3 * x + 1] = s[3 * x + 1];
        d[3 * x + 2] = s[3 * x];
      }
    }
    auto p = std::make_shared<TIOParams>();
    p->SetPNG_DelayTime(100);
    images.Add(b, p);
  }
  TVantrixIO io;
  std::vector<uint8_t> file;
  double seconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!io.SaveImagesToBuffer(file, images, fftPNG)) {
      state.SkipWithError(io.SaveError().c_str());
      break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["bytes"] = double(file.size());
  if (gPillowSeconds > 0 && runs > 0) {
    state.counters["time_vs_pillow"] = seconds / double(runs) / gPillowSeconds;
    state.counters["size_vs_pillow"] = double(file.size()) / gPillowBytes;
  }
}

}  // namespace

BENCHMARK(BM_PillowApngSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ApngSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
