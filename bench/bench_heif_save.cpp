// Saving a 1024 x 768 photograph-like RGB image as HEIC (HEVC) and as AVIF (AV1) through
// TVantrixIO against libheif encoding the same pixels from a plain interleaved RGB buffer with the
// same settings (the coding, quality 50, full-range colour description), in this process.
//
// BM_HeifSave/<coding> (0 HEVC, 1 AV1) reports our save's time, its ratio to libheif's
// (time_vs_libheif) and that of the processor time (cpu_vs_libheif), both files' sizes and whether the files are the same bytes (same_file: then
// the settings and pixels were the same).
#include <benchmark/benchmark.h>
#include <libheif/heif.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_common.h"
#include "io/vantrix_io.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kHW = 1024, kHH = 768;
constexpr int kQuality = 50;

// The picture, red, green, blue per pixel, top row first: the top left corner of the benchmarks'
// photograph-like picture.
const std::vector<uint8_t>& PictureRGB() {
  static const std::vector<uint8_t> rgb = [] {
    std::vector<uint8_t> v(size_t(kHW) * kHH * 3), row(size_t(kW) * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kHH; ++y) {
      PhotoLikeRow(row.data(), y, 3, noise);
      std::memcpy(&v[size_t(y) * kHW * 3], row.data(), size_t(kHW) * 3);
    }
    return v;
  }();
  return rgb;
}

heif_compression_format Coding(int Index) { return Index ? heif_compression_AV1 : heif_compression_HEVC; }

// libheif alone: the file's bytes, or empty when it failed.
std::vector<uint8_t> LibheifEncode(heif_compression_format Format) {
  std::vector<uint8_t> out;
  heif_context* ctx = heif_context_alloc();
  heif_encoder* enc = nullptr;
  heif_image* img = nullptr;
  heif_image_handle* handle = nullptr;
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  heif_encoding_options* options = heif_encoding_options_alloc();
  nclx->full_range_flag = 1;
  options->output_nclx_profile = nclx;
  if (heif_context_get_encoder_for_format(ctx, Format, &enc).code == heif_error_Ok &&
      heif_encoder_set_lossy_quality(enc, kQuality).code == heif_error_Ok &&
      heif_image_create(kHW, kHH, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img).code == heif_error_Ok &&
      heif_image_add_plane(img, heif_channel_interleaved, kHW, kHH, 8).code == heif_error_Ok) {
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    for (int y = 0; y < kHH; ++y) std::memcpy(plane + size_t(y) * size_t(stride), &PictureRGB()[size_t(y) * kHW * 3], size_t(kHW) * 3);
    heif_image_set_nclx_color_profile(img, nclx);
    heif_writer writer = {1, [](heif_context*, const void* Data, size_t Size, void* User) {
                            auto* o = static_cast<std::vector<uint8_t>*>(User);
                            o->insert(o->end(), static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size);
                            return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
                          }};
    if (heif_context_encode_image(ctx, img, enc, options, &handle).code != heif_error_Ok ||
        heif_context_write(ctx, &writer, &out).code != heif_error_Ok)
      out.clear();
  }
  if (handle) heif_image_handle_release(handle);
  if (img) heif_image_release(img);
  if (enc) heif_encoder_release(enc);
  heif_encoding_options_free(options);
  heif_nclx_color_profile_free(nclx);
  heif_context_free(ctx);
  return out;
}

// Each iteration times libheif alone (the image made from the buffer, encoded and the file written
// to memory) and our save, one after the other (which goes first alternates: the second meets
// the first's encoder threads winding down), so that both meet the same load on the machine; the
// benchmark's time is ours, the counter time_vs_libheif the ratio of the sums. One untimed round
// first starts both encoders' threads and tables.
void BM_HeifSave(benchmark::State& state) {
  const int index = int(state.range(0));
  TVXBitmap b(kHW, kHH, vx24RGB);
  for (int y = 0; y < kHH; ++y) {
    auto* d = static_cast<TRGB*>(b.ScanLine(y));
    const uint8_t* s = &PictureRGB()[size_t(y) * kHW * 3];
    for (int x = 0; x < kHW; ++x) d[x] = TRGB{s[3 * x + 2], s[3 * x + 1], s[3 * x]};
  }
  TVantrixIO io;
  io.SetAttachedVXBitmap(&b);
  io.Params().SetHEIF_Codec(index ? ioHEIF_AV1 : ioHEIF_HEVC);
  io.Params().SetHEIF_Quality(kQuality);
  std::vector<uint8_t> theirs = LibheifEncode(Coding(index)), ours;
  if (theirs.empty() || !io.SaveToBuffer(ours, fftHEIF)) {
    state.SkipWithError(theirs.empty() ? "libheif could not encode the picture" : io.SaveError().c_str());
    return;
  }
  double libheif = 0, save = 0, libheifCpu = 0, saveCpu = 0;
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  bool oursFirst = false, ok = true;
  for (auto _ : state) {
    double seconds = 0;
    auto timeLibheif = [&] {
      const auto start = std::chrono::steady_clock::now();
      const double c0 = cpu();
      theirs = LibheifEncode(Coding(index));
      libheifCpu += cpu() - c0;
      libheif += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ok = ok && !theirs.empty();
    };
    if (!oursFirst) timeLibheif();
    const auto start = std::chrono::steady_clock::now();
    const double c0 = cpu();
    ok = io.SaveToBuffer(ours, fftHEIF) && ok;
    saveCpu += cpu() - c0;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (oursFirst) timeLibheif();
    oursFirst = !oursFirst;
    save += seconds;
    state.SetIterationTime(seconds);
    if (!ok) {
      state.SkipWithError("an encode failed");
      return;
    }
  }
  state.counters["bytes"] = double(ours.size());
  state.counters["libheif_bytes"] = double(theirs.size());
  if (libheif > 0) state.counters["time_vs_libheif"] = save / libheif;
  // The processor time of both (every thread of the process): less swayed by other programs.
  if (libheifCpu > 0) state.counters["cpu_vs_libheif"] = saveCpu / libheifCpu;
  // 1 when our file is libheif's byte for byte: the same pixels coded with the same settings.
  state.counters["same_file"] = ours == theirs ? 1 : 0;
}

}  // namespace

// Argument: 0 HEVC, 1 AV1.
BENCHMARK(BM_HeifSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
