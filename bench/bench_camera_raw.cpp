// Camera raw through LibRaw: loading a 3000 x 2000 uncompressed DNG through TVantrixIO against
// LibRaw alone decoding the same bytes into its own image buffer (open, unpack, develop with the
// same options, make its memory image), in the same process; compare the times as a ratio.
// Detection: detecting a file that is no image format at all (it reaches the raw engine's probe)
// against the probe alone, whose share of the detection is the engine's cost: the ratio of
// detection to detection without the probe is BM_DetectNonRaw / (BM_DetectNonRaw -
// BM_RawProbeNonRaw).
#include <benchmark/benchmark.h>
#include <libraw/libraw.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/stream.h"
#include "bench/bench_common.h"
#include "codecs/camera_raw/raw_reader.h"
#include "io/detect.h"
#include "io/file_formats.h"
#include "io/vantrix_io.h"

using namespace vx;

namespace {

constexpr int kRawW = 3000, kRawH = 2000;

void Put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}

// A little-endian DNG: one directory of the CFA image (RGGB, 12-bit values in 16-bit samples)
// with the colour tags LibRaw needs, data first, then the directory and its out-of-line values.
std::vector<uint8_t> MakeDng() {
  std::vector<uint8_t> f = {'I', 'I', 42, 0, 0, 0, 0, 0};
  const uint32_t dataAt = uint32_t(f.size());
  uint32_t noise = 1;
  for (int y = 0; y < kRawH; ++y)
    for (int x = 0; x < kRawW; ++x) {
      noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
      Put16(f, 256 + uint32_t((x * 3 + y * 2) % 3500) + (noise & 63));
    }
  const uint32_t dataBytes = uint32_t(f.size()) - dataAt;
  // Out-of-line values: the model name and the colour matrix (nine signed rationals).
  const uint32_t modelAt = uint32_t(f.size());
  const char model[] = "Bench DNG";
  f.insert(f.end(), model, model + sizeof model);
  if (f.size() & 1) f.push_back(0);
  const uint32_t matrixAt = uint32_t(f.size());
  const int32_t m[9] = {32404, -15371, -4985, -9692, 18760, 415, 556, -2040, 10572};
  for (int32_t v : m) Put32(f, uint32_t(v)), Put32(f, 10000);
  const uint32_t ifdAt = uint32_t(f.size());
  std::memcpy(&f[4], &ifdAt, 4);
  struct TEntry { uint16_t Tag, Type; uint32_t Count, Value; };
  const TEntry entries[] = {
      {254, 4, 1, 0},        {256, 4, 1, kRawW},      {257, 4, 1, kRawH},    {258, 3, 1, 16},
      {259, 3, 1, 1},        {262, 3, 1, 32803},      {272, 2, sizeof model, modelAt},
      {273, 4, 1, dataAt},   {277, 3, 1, 1},          {278, 4, 1, kRawH},    {279, 4, 1, dataBytes},
      {33421, 3, 2, 0x00020002}, {33422, 1, 4, 0x02010100}, {50706, 1, 4, 0x00000401},
      {50714, 4, 1, 256},    {50717, 4, 1, 4095 + 256}, {50721, 10, 9, matrixAt},
  };
  Put16(f, uint16_t(std::size(entries)));
  for (const TEntry& e : entries) {
    Put16(f, e.Tag), Put16(f, e.Type), Put32(f, e.Count);
    if (e.Type == 3 && e.Count == 1) Put16(f, e.Value), Put16(f, 0);
    else Put32(f, e.Value);
  }
  Put32(f, 0);
  return f;
}

const std::vector<uint8_t>& Dng() {
  static const std::vector<uint8_t> dng = MakeDng();
  return dng;
}

void BM_LibRawOwnBuffer(benchmark::State& state) {
  for (auto _ : state) {
    auto raw = std::make_unique<LibRaw>();
    raw->imgdata.params.user_qual = 0;
    raw->imgdata.params.adjust_maximum_thr = 0;
    raw->imgdata.params.user_flip = 0;
    raw->imgdata.params.output_bps = 8;
    if (raw->open_buffer(const_cast<uint8_t*>(Dng().data()), Dng().size()) != LIBRAW_SUCCESS ||
        raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) {
      state.SkipWithError("LibRaw failed");
      break;
    }
    int error = 0;
    libraw_processed_image_t* image = raw->dcraw_make_mem_image(&error);
    benchmark::DoNotOptimize(image);
    LibRaw::dcraw_clear_mem(image);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kRawW * kRawH * 3);
}
BENCHMARK(BM_LibRawOwnBuffer)->Unit(benchmark::kMillisecond);

void BM_VantrixLoadRaw(benchmark::State& state) {
  TVantrixIO io;
  for (auto _ : state) {
    if (!io.LoadFromBuffer(Dng().data(), int64_t(Dng().size()), fftRAW) || io.Aborting()) {
      state.SkipWithError(io.LoadError().c_str());
      break;
    }
    benchmark::DoNotOptimize(io.VXBitmap()->ScanLine(0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kRawW * kRawH * 3);
}
BENCHMARK(BM_VantrixLoadRaw)->Unit(benchmark::kMillisecond);

// 64 KB of text: no format's test passes, so detection runs every step down to the probes.
const std::vector<uint8_t>& NonRaw() {
  static const std::vector<uint8_t> text = [] {
    std::vector<uint8_t> t;
    while (t.size() < 65536) {
      const char line[] = "Nothing here is an image, only words on lines. ";
      t.insert(t.end(), line, line + sizeof line - 1);
    }
    return t;
  }();
  return text;
}

void BM_DetectNonRaw(benchmark::State& state) {
  TVXMemoryStream s(NonRaw().data(), NonRaw().size());
  for (auto _ : state) benchmark::DoNotOptimize(VXDetectStreamFormat(s));
}
BENCHMARK(BM_DetectNonRaw);

void BM_RawProbeNonRaw(benchmark::State& state) {
  TVXMemoryStream s(NonRaw().data(), NonRaw().size());
  for (auto _ : state) benchmark::DoNotOptimize(VXRawEngineAccepts(s));
}
BENCHMARK(BM_RawProbeNonRaw);

}  // namespace
