// Saving a 1500 x 1000 photograph-like RGB picture as WebP through TVantrixIO against libwebp
// alone encoding the same pixels from a plain buffer (WebPEncode with the configuration the writer
// makes: WebPConfigInit, the quality, the method, lossless with exact colours), in the same
// process, into memory. BM_WebPSave reports its time as a ratio to libwebp's (time_vs_libwebp)
// and its file size (file_bytes), lossy at quality 75 and lossless at quality 70, method 4.
#include <benchmark/benchmark.h>
#include <webp/encode.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_common.h"
#include "io/vantrix_io.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kWW = 1500, kWH = 1000;

// The picture: every fourth pixel of every fourth row of the benchmarks' photograph-like picture.
TVXBitmap& Picture() {
  static TVXBitmap* b = [] {
    auto* p = new TVXBitmap(kWW, kWH, vx24RGB);
    std::vector<uint8_t> row(size_t(kW) * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kWH * 4; ++y) {
      PhotoLikeRow(row.data(), y, 3, noise);
      if (y % 4) continue;
      auto* dst = static_cast<uint8_t*>(p->ScanLine(y / 4));
      for (int x = 0; x < kWW; ++x) std::memcpy(dst + size_t(x) * 3, row.data() + size_t(x) * 12, 3);
    }
    return p;
  }();
  return *b;
}

// Its rows in a plain buffer, blue-green-red, top row first.
const std::vector<uint8_t>& PlainPixels() {
  static const std::vector<uint8_t> plain = [] {
    std::vector<uint8_t> v(size_t(kWW) * 3 * kWH);
    for (int y = 0; y < kWH; ++y) std::memcpy(v.data() + size_t(y) * kWW * 3, Picture().ScanLine(y), size_t(kWW) * 3);
    return v;
  }();
  return plain;
}

// libwebp's mean seconds an encode, by mode (0 lossy, 1 lossless).
double gLibSeconds[2] = {0, 0};

int QualityOf(bool Lossless) { return Lossless ? 70 : 75; }

void BM_LibWebPEncode(benchmark::State& state) {
  const bool lossless = state.range(0) != 0;
  const std::vector<uint8_t>& pixels = PlainPixels();
  double seconds = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    WebPConfig config;
    WebPPicture pic;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&pic)) {
      state.SkipWithError("libwebp could not be initialised");
      break;
    }
    config.lossless = lossless;
    config.quality = float(QualityOf(lossless));
    config.method = 4;
    config.exact = lossless;
    pic.width = kWW;
    pic.height = kWH;
    pic.use_argb = lossless;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = &WebPMemoryWrite;
    pic.custom_ptr = &writer;
    const bool ok = WebPPictureImportBGR(&pic, pixels.data(), kWW * 3) && WebPEncode(&config, &pic);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bytes = writer.size;
    WebPPictureFree(&pic);
    WebPMemoryWriterClear(&writer);
    if (!ok) {
      state.SkipWithError("libwebp could not encode the picture");
      break;
    }
  }
  gLibSeconds[lossless] = state.iterations() > 0 ? seconds / double(state.iterations()) : 0;
  state.counters["file_bytes"] = double(bytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PlainPixels().size()));
}

void BM_WebPSave(benchmark::State& state) {
  const bool lossless = state.range(0) != 0;
  TVantrixIO io;
  io.SetAttachedVXBitmap(&Picture());
  io.Params().SetWEBP_Lossless(lossless);
  io.Params().SetWEBP_Quality(QualityOf(lossless));
  io.Params().SetWEBP_Method(4);
  std::vector<uint8_t> file;
  const double seconds = SaveRepeatedly(state, io, fftWEBP, file);
  if (gLibSeconds[lossless] > 0) state.counters["time_vs_libwebp"] = seconds / gLibSeconds[lossless];
  state.counters["file_bytes"] = double(file.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PlainPixels().size()));
}

}  // namespace

// libwebp first, so that the save can report its ratio; a few encodes are enough (each takes
// a tenth of a second lossy, about a second lossless).
BENCHMARK(BM_LibWebPEncode)->Arg(0)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebPSave)->Arg(0)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibWebPEncode)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebPSave)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
