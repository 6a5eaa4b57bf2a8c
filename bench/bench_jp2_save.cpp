// Saving a 1024 x 768 photograph-like RGB image as JPEG 2000 through TVantrixIO against libopenjp2
// encoding the same pixels from a plain opj_image_t (made and filled outside the timing) with the
// same parameters: the record's defaults (RGB components without the component transform, five
// wavelet levels, one quality layer, layer-resolution-component-position order), lossless (the
// reversible wavelet) and at J2000_Rate 0.1 (the irreversible wavelet at a compression ratio of
// 10), on the threads the thread budget gives the image (ThreadsFor), into memory.
//
// BM_OpenJpegEncode runs first and keeps its mean time per mode; BM_Jp2Save (a bare code stream,
// what the library makes) and BM_Jp2SaveContainer (a JP2 file) report theirs as ratios
// (time_vs_openjpeg, size_vs_openjpeg).
#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bench/bench_common.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kJW = 1024, kJH = 768;
constexpr double kRate = 0.1;

// The mean seconds and code stream bytes of libopenjp2's encode, per mode (0 lossless, 1 lossy).
std::map<int, double> gOpjSeconds, gOpjBytes;

// The picture, red, green, blue per pixel, top row first: the top left corner of the benchmarks'
// photograph-like picture.
const std::vector<uint8_t>& PictureRGB() {
  static const std::vector<uint8_t> rgb = [] {
    std::vector<uint8_t> v(size_t(kJW) * kJH * 3), row(size_t(kW) * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kJH; ++y) {
      PhotoLikeRow(row.data(), y, 3, noise);
      std::memcpy(&v[size_t(y) * kJW * 3], row.data(), size_t(kJW) * 3);
    }
    return v;
  }();
  return rgb;
}

OPJ_SIZE_T WriteVector(void* Buffer, OPJ_SIZE_T Count, void* User) {
  auto* v = static_cast<std::vector<uint8_t>*>(User);
  const auto* b = static_cast<const uint8_t*>(Buffer);
  v->insert(v->end(), b, b + Count);
  return Count;
}
OPJ_OFF_T SkipVector(OPJ_OFF_T Count, void* User) {
  static_cast<std::vector<uint8_t>*>(User)->resize(static_cast<std::vector<uint8_t>*>(User)->size() + size_t(Count));
  return Count;
}
OPJ_BOOL SeekVector(OPJ_OFF_T, void*) { return OPJ_FALSE; }

void BM_OpenJpegEncode(benchmark::State& state) {
  const int mode = int(state.range(0));
  opj_image_cmptparm_t cp[3];
  std::memset(cp, 0, sizeof cp);
  for (auto& c : cp) {
    c.dx = c.dy = 1;
    c.w = kJW;
    c.h = kJH;
    c.prec = 8;
  }
  const std::vector<uint8_t>& rgb = PictureRGB();
  const int threads = VXGlobalSettings().ThreadsFor(kJW, kJH);
  double seconds = 0;
  int64_t runs = 0;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    // The library takes the image's planes at the start of the encode (and codes a single tile in
    // place): a new image for each encode, made and filled outside the timing.
    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(opj_image_create(3, cp, OPJ_CLRSPC_SRGB),
                                                               &opj_image_destroy);
    image->x1 = kJW;
    image->y1 = kJH;
    for (size_t i = 0; i < size_t(kJW) * kJH; ++i)
      for (int c = 0; c < 3; ++c) image->comps[c].data[i] = rgb[i * 3 + size_t(c)];
    const auto start = std::chrono::steady_clock::now();
    out.clear();
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    p.cp_disto_alloc = 1;
    p.irreversible = mode;
    p.tcp_rates[0] = mode ? float(1 / kRate) : 0;
    p.numresolution = 6;
    p.prog_order = OPJ_LRCP;
    p.tcp_mct = 0;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &p, image.get());
    if (threads > 1) opj_codec_set_threads(codec, threads);
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, &WriteVector);
    opj_stream_set_skip_function(stream, &SkipVector);
    opj_stream_set_seek_function(stream, &SeekVector);
    const bool ok = opj_start_compress(codec, image.get(), stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    if (!ok) {
      state.SkipWithError("libopenjp2 could not encode the picture");
      return;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    benchmark::DoNotOptimize(out.data());
  }
  gOpjSeconds[mode] = runs ? seconds / double(runs) : 0;
  gOpjBytes[mode] = double(out.size());
  state.counters["bytes"] = double(out.size());
  state.SetLabel(std::string(mode ? "rate 0.1" : "lossless") + ", " + std::to_string(threads) + " threads");
}

void Jp2Save(benchmark::State& state, int32_t FileType) {
  const int mode = int(state.range(0));
  TVXBitmap b(kJW, kJH, vx24RGB);
  const std::vector<uint8_t>& rgb = PictureRGB();
  for (int y = 0; y < kJH; ++y) {
    auto* d = static_cast<uint8_t*>(b.ScanLine(y));
    const uint8_t* s = &rgb[size_t(y) * kJW * 3];
    for (int x = 0; x < kJW; ++x) {
      d[3 * x] = s[3 * x + 2];
      d[3 * x + 1] = s[3 * x + 1];
      d[3 * x + 2] = s[3 * x];
    }
  }
  TVantrixIO io;
  io.SetAttachedVXBitmap(&b);
  if (mode) {
    io.Params().SetJ2000_Quality(50);
    io.Params().SetJ2000_Rate(kRate);
  }
  std::vector<uint8_t> file;
  const double seconds = SaveRepeatedly(state, io, FileType, file);
  state.counters["bytes"] = double(file.size());
  if (gOpjSeconds[mode] > 0 && seconds > 0) {
    state.counters["time_vs_openjpeg"] = seconds / gOpjSeconds[mode];
    state.counters["size_vs_openjpeg"] = double(file.size()) / gOpjBytes[mode];
  }
  state.SetLabel(mode ? "rate 0.1" : "lossless");
}

void BM_Jp2Save(benchmark::State& state) { Jp2Save(state, fftJ2K); }
void BM_Jp2SaveContainer(benchmark::State& state) { Jp2Save(state, fftJP2); }

}  // namespace

BENCHMARK(BM_OpenJpegEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Jp2Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Jp2SaveContainer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
