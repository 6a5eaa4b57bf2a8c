// Colour adjustments, auto-crop and resampling of a 6000 x 4000 vx24RGB image through the
// processing component, against baselines measured in the same process:
//   - the lookup-table operations and the HSV shift against a memcpy of the image;
//   - auto-crop of an image with a 10-pixel border against the same memcpy (one pass);
//   - Lanczos 3 to 1500 x 1000 against Pillow's resize(LANCZOS) of the same bytes, run as a
//     child process (/usr/bin/python3 with python3-pil, `scripts/install-deps.sh bench`); Pillow
//     times only its resize calls (time.perf_counter around each), reported as manual time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bitmap/bitmap.h"
#include "proc/vantrix_proc.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kSmallW = 1500, kSmallH = 1000;

void BM_MemcpyImage(benchmark::State& state) { MemcpyBytes(state, kImageBytes); }

// Runs Op on a pattern image bound to a component without undo.
template <typename Op>
void RunOp(benchmark::State& state, Op op) {
  TVXBitmap b(kW, kH, vx24RGB);
  FillPattern(b);
  auto p = TVantrixProc::CreateFromBitmap(&b);
  for (auto _ : state) {
    op(*p);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

void BM_IntensityRGBAll(benchmark::State& state) {
  // Alternating signs keep the image from saturating over the iterations.
  int sign = 1;
  RunOp(state, [&](TVantrixProc& p) {
    p.IntensityRGBAll(5 * sign, -3 * sign, 2 * sign);
    sign = -sign;
  });
}
void BM_Threshold(benchmark::State& state) {
  RunOp(state, [](TVantrixProc& p) { p.Threshold(CreateRGB(20, 20, 20), CreateRGB(230, 230, 230), CreateRGB(0, 0, 0), CreateRGB(255, 255, 255)); });
}
void BM_GammaCorrect24(benchmark::State& state) {
  RunOp(state, [](TVantrixProc& p) { p.GammaCorrect(1.1, TVXChannels{vxcRed, vxcGreen, vxcBlue}); });
}
void BM_HSVvar(benchmark::State& state) {
  RunOp(state, [](TVantrixProc& p) { p.HSVvar(10, 0, 0); });
}

// A white image whose content starts 10 pixels from every edge.
void BM_AutoCrop(benchmark::State& state) {
  TVXBitmap b(kW, kH, vx24RGB);
  FillPattern(b);
  b.FillRect(0, 0, kW - 1, 9, static_cast<double>(clWhite));
  b.FillRect(0, kH - 10, kW - 1, kH - 1, static_cast<double>(clWhite));
  b.FillRect(0, 0, 9, kH - 1, static_cast<double>(clWhite));
  b.FillRect(kW - 10, 0, kW - 1, kH - 1, static_cast<double>(clWhite));
  b.FillRect(10, 10, kW - 11, kH - 11, 0.0);
  auto p = TVantrixProc::CreateFromBitmap(&b);
  for (auto _ : state) {
    const TRect r = p->AutoCrop(0, clWhite, false);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

void BM_ResampleLanczos3(benchmark::State& state) {
  TVXBitmap b(kW, kH, vx24RGB);
  FillPattern(b);
  auto p = TVantrixProc::CreateFromBitmap(&b);
  TVXBitmap small;
  small.SetLocation(vxMemory);
  for (auto _ : state) {
    p->ResampleTo(small, kSmallW, kSmallH, rfLanczos3, false);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(VXGlobalSettings().ThreadsFor(kW, kH)) + " threads");
}

// Pillow: the same pattern bytes (RGB order) written to a file, loaded by the child, resized
// Repeats times; the child prints one time in seconds per line.
void BM_PillowLanczos(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path();
  const fs::path raw = dir / ("vx_bench_pillow_" + std::to_string(::getpid()) + ".rgb");
  {
    TVXBitmap b(kW, kH, vx24RGB);
    FillPattern(b);
    std::ofstream f(raw, std::ios::binary);
    std::vector<uint8_t> row(static_cast<size_t>(kW) * 3);
    for (int y = 0; y < kH; ++y) {
      const auto* s = static_cast<const uint8_t*>(b.ScanLine(y));
      for (int x = 0; x < kW; ++x) {  // BGR to RGB
        row[3 * x] = s[3 * x + 2];
        row[3 * x + 1] = s[3 * x + 1];
        row[3 * x + 2] = s[3 * x];
      }
      f.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
  }
  const int repeats = 5;
  std::ostringstream cmd;
  cmd << "/usr/bin/python3 -c \"import sys,time\nfrom PIL import Image\n"
      << "im=Image.frombytes('RGB',(" << kW << "," << kH << "),open(sys.argv[1],'rb').read())\n"
      << "for i in range(" << repeats << "):\n t=time.perf_counter(); im.resize((" << kSmallW << "," << kSmallH
      << "),Image.LANCZOS); print(time.perf_counter()-t)\" '" << raw.string() << "' 2>/dev/null";
  std::vector<double> times;
  if (FILE* pipe = ::popen(cmd.str().c_str(), "r")) {
    double t;
    while (std::fscanf(pipe, "%lf", &t) == 1) times.push_back(t);
    ::pclose(pipe);
  }
  fs::remove(raw);
  if (times.empty()) {
    state.SkipWithError("Pillow not available (scripts/install-deps.sh bench installs python3-pil)");
    return;
  }
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
}

}  // namespace

BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IntensityRGBAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Threshold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GammaCorrect24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HSVvar)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoCrop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResampleLanczos3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PillowLanczos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
