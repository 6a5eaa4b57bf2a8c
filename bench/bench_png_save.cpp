// Saving a 6000 x 4000 photograph-like RGB image as PNG through TVantrixIO against Pillow's
// save(format="PNG") of the same pixels, run as a child process (/usr/bin/python3 with
// python3-pil, `scripts/install-deps.sh bench`) that times only its save calls into memory
// (time.perf_counter around each) and reports the file's size.
//
// Both at their default level (ours: PNG_Compression 5; Pillow: zlib's 6) and with adaptive
// filtering (ours: ioPNG_FILTER_ALL; Pillow filters adaptively by default). BM_PngSave runs after
// Pillow and reports its time and size as ratios to Pillow's (counters time_vs_pillow and
// size_vs_pillow), and the threads it was allowed; BM_PngSaveUnfiltered does the same with the
// parameters record's default filter (none).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {
using namespace vx::bench;

// Pillow's mean save time (seconds) and file size, once measured.
double gPillowSeconds = 0;
double gPillowBytes = 0;

// The picture, red, green, blue per pixel, top row first.
const std::vector<uint8_t>& PictureRGB() {
  static const std::vector<uint8_t> rgb = [] {
    std::vector<uint8_t> v(kImageBytes);
    uint32_t noise = 12345;
    for (int y = 0; y < kH; ++y) PhotoLikeRow(&v[size_t(y) * kW * 3], y, 3, noise);
    return v;
  }();
  return rgb;
}

void BM_PillowPngSave(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path raw = BenchFilesDir("png_save") / "picture.rgb";
  {
    std::ofstream f(raw, std::ios::binary);
    f.write(reinterpret_cast<const char*>(PictureRGB().data()), std::streamsize(kImageBytes));
  }
  const int repeats = 3;
  std::ostringstream cmd;
  cmd << "/usr/bin/python3 -c \"import sys,time,io\nfrom PIL import Image\n"
      << "im=Image.frombytes('RGB',(" << kW << "," << kH << "),open(sys.argv[1],'rb').read())\n"
      << "for i in range(" << repeats << "):\n b=io.BytesIO(); t=time.perf_counter(); im.save(b,format='PNG'); "
      << "print(time.perf_counter()-t, len(b.getvalue()))\" '" << raw.string() << "' 2>/dev/null";
  std::vector<double> times;
  double bytes = 0;
  if (FILE* pipe = ::popen(cmd.str().c_str(), "r")) {
    double t, n;
    while (std::fscanf(pipe, "%lf %lf", &t, &n) == 2) {
      times.push_back(t);
      bytes = n;
    }
    ::pclose(pipe);
  }
  fs::remove(raw);
  if (times.empty()) {
    state.SkipWithError("Pillow not available (scripts/install-deps.sh bench installs python3-pil)");
    return;
  }
  double sum = 0;
  for (double t : times) sum += t;
  gPillowSeconds = sum / double(times.size());
  gPillowBytes = bytes;
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
  state.counters["bytes"] = bytes;
}

// Saves with the parameters record's defaults but for the filter, which Filter sets.
void PngSave(benchmark::State& state, TIOPNGFilter Filter) {
  TVXBitmap b(kW, kH, vx24RGB);
  const std::vector<uint8_t>& rgb = PictureRGB();
  for (int y = 0; y < kH; ++y) {
    auto* d = static_cast<uint8_t*>(b.ScanLine(y));
    const uint8_t* s = &rgb[size_t(y) * kW * 3];
    for (int x = 0; x < kW; ++x) {
      d[3 * x] = s[3 * x + 2];
      d[3 * x + 1] = s[3 * x + 1];
      d[3 * x + 2] = s[3 * x];
    }
  }
  TVantrixIO io;
  io.SetAttachedVXBitmap(&b);
  io.Params().SetPNG_Filter(Filter);
  std::vector<uint8_t> file;
  const double seconds = SaveRepeatedly(state, io, fftPNG, file);
  state.counters["bytes"] = double(file.size());
  if (gPillowSeconds > 0 && seconds > 0) {
    state.counters["time_vs_pillow"] = seconds / gPillowSeconds;
    state.counters["size_vs_pillow"] = double(file.size()) / gPillowBytes;
  }
  state.SetLabel(std::to_string(VXGlobalSettings().ThreadsFor(kW, kH)) + " threads");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

void BM_PngSave(benchmark::State& state) { PngSave(state, ioPNG_FILTER_ALL); }
// The record's own default filter (none): the rows unfiltered, for comparison.
void BM_PngSaveUnfiltered(benchmark::State& state) { PngSave(state, ioPNG_FILTER_NONE); }

}  // namespace

BENCHMARK(BM_PillowPngSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PngSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PngSaveUnfiltered)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
