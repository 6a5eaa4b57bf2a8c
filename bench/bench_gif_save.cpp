// Saving a 1500 x 1000 photograph-like RGB image as GIF through TVantrixIO (which reduces it to
// 256 colours with the library's quantiser) against Pillow's save(format="GIF") of the same
// pixels (which reduces them too), run as a child process (/usr/bin/python3 with python3-pil) that
// times only its save calls into memory and reports the file's size and the mean error of the
// file's pixels against the original (per sample, 0..255).
//
// BM_GifSave runs after Pillow and reports its time, size and mean error as ratios to Pillow's
// (time_vs_pillow, size_vs_pillow, error_vs_pillow), for the colour reduction the settings choose
// by default (the neural network for 256 colours) and for the histogram's median cut.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bitmap/quantize.h"
#include "io/vantrix_io.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kGW = 1500, kGH = 1000;

double gPillowSeconds = 0, gPillowBytes = 0, gPillowError = 0;

// The picture, red, green, blue per pixel, top row first: every fourth pixel of every fourth row
// of the benchmarks' photograph-like picture.
const std::vector<uint8_t>& PictureRGB() {
  static const std::vector<uint8_t> rgb = [] {
    std::vector<uint8_t> v(size_t(kGW) * kGH * 3), row(size_t(kW) * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kGH * 4; ++y) {
      PhotoLikeRow(row.data(), y, 3, noise);
      if (y % 4) continue;
      for (int x = 0; x < kGW; ++x)
        for (int c = 0; c < 3; ++c) v[(size_t(y / 4) * kGW + size_t(x)) * 3 + size_t(c)] = row[size_t(x) * 12 + size_t(c)];
    }
    return v;
  }();
  return rgb;
}

void BM_PillowGifSave(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path raw = BenchFilesDir("gif_save") / "picture.rgb";
  {
    std::ofstream f(raw, std::ios::binary);
    f.write(reinterpret_cast<const char*>(PictureRGB().data()), std::streamsize(PictureRGB().size()));
  }
  const int repeats = 3;
  std::ostringstream cmd;
  cmd << "/usr/bin/python3 -c \"import sys,time,io\nfrom PIL import Image, ImageChops, ImageStat\n"
      << "im=Image.frombytes('RGB',(" << kGW << "," << kGH << "),open(sys.argv[1],'rb').read())\n"
      << "for i in range(" << repeats << "):\n b=io.BytesIO(); t=time.perf_counter(); im.save(b,format='GIF'); "
      << "s=time.perf_counter()-t\n"
      << " back=Image.open(io.BytesIO(b.getvalue())).convert('RGB')\n"
      << " e=sum(ImageStat.Stat(ImageChops.difference(im,back)).mean)/3\n"
      << " print(s, len(b.getvalue()), e)\" '" << raw.string() << "' 2>/dev/null";
  std::vector<double> times;
  if (FILE* pipe = ::popen(cmd.str().c_str(), "r")) {
    double t, n, e;
    while (std::fscanf(pipe, "%lf %lf %lf", &t, &n, &e) == 3) {
      times.push_back(t);
      gPillowBytes = n;
      gPillowError = e;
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
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
  state.counters["bytes"] = gPillowBytes;
  state.counters["mean_error"] = gPillowError;
}

// The mean error per sample of a GIF file's pixels against the picture.
double MeanError(const std::vector<uint8_t>& File) {
  TVantrixIO io;
  if (!io.LoadFromBuffer(File.data(), int64_t(File.size()), fftGIF) || io.Aborting()) return -1;
  TVXBitmap& b = *io.VXBitmap();
  const std::vector<uint8_t>& rgb = PictureRGB();
  double sum = 0;
  for (int y = 0; y < kGH; ++y)
    for (int x = 0; x < kGW; ++x) {
      const TRGB c = b.Pixels(x, y);
      const uint8_t* s = &rgb[(size_t(y) * kGW + size_t(x)) * 3];
      sum += std::abs(c.r - s[0]) + std::abs(c.g - s[1]) + std::abs(c.b - s[2]);
    }
  return sum / (3.0 * kGW * kGH);
}

// Algorithm: the colour reduction setting (-1 the default choice, 1 the histogram's median cut).
void GifSave(benchmark::State& state, int Algorithm) {
  TVXBitmap b(kGW, kGH, vx24RGB);
  const std::vector<uint8_t>& rgb = PictureRGB();
  for (int y = 0; y < kGH; ++y) {
    auto* d = static_cast<uint8_t*>(b.ScanLine(y));
    const uint8_t* s = &rgb[size_t(y) * kGW * 3];
    for (int x = 0; x < kGW; ++x) {
      d[3 * x] = s[3 * x + 2];
      d[3 * x + 1] = s[3 * x + 1];
      d[3 * x + 2] = s[3 * x];
    }
  }
  const int old = VXColorReduction().ColorReductionAlgorithm;
  VXColorReduction().ColorReductionAlgorithm = Algorithm;
  TVantrixIO io;
  io.SetAttachedVXBitmap(&b);
  std::vector<uint8_t> file;
  const double seconds = SaveRepeatedly(state, io, fftGIF, file);
  VXColorReduction().ColorReductionAlgorithm = old;
  const double error = MeanError(file);
  state.counters["bytes"] = double(file.size());
  state.counters["mean_error"] = error;
  if (gPillowSeconds > 0 && seconds > 0) {
    state.counters["time_vs_pillow"] = seconds / gPillowSeconds;
    state.counters["size_vs_pillow"] = double(file.size()) / gPillowBytes;
    state.counters["error_vs_pillow"] = error / gPillowError;
  }
}

void BM_GifSave(benchmark::State& state) { GifSave(state, -1); }
void BM_GifSaveMedianCut(benchmark::State& state) { GifSave(state, 1); }

}  // namespace

BENCHMARK(BM_PillowGifSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_GifSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GifSaveMedianCut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
