// Saving a 1024 x 768 photograph-like RGB image as JPEG XL through TVantrixIO against libjxl
// encoding the same pixels from a plain buffer (red, green, blue, top row first) with the same
// settings: the distance (the record's default 1.0, or lossless), the effort, the sRGB colour
// encoding, a bare code stream, and the same thread runner with the same number of threads (the
// library's budget for the image, ThreadsFor). Both write into memory.
//
// Arguments: the effort (3 and 7) and lossless (0 or 1). Each side encodes once untimed first.
// BM_LibjxlSave runs first for each pair;
// BM_JxlSave reports its time and size as ratios to it (time_vs_libjxl, size_vs_libjxl).
#include <benchmark/benchmark.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "bench/bench_common.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kJxlW = 1024, kJxlH = 768;

// libjxl's mean seconds and file size per (effort, lossless), once measured.
std::map<std::pair<int, bool>, std::pair<double, double>> gLibjxl;

// The picture, red, green, blue per pixel, top row first: smooth shading, edges and grain.
const std::vector<uint8_t>& PictureRGB() {
  static const std::vector<uint8_t> rgb = [] {
    std::vector<uint8_t> v(size_t(kJxlW) * kJxlH * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kJxlH; ++y)
      for (int x = 0; x < kJxlW; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const int grain = int(noise >> 28) - 8;
        const bool disc = (x - 600) * (x - 600) + (y - 300) * (y - 300) < 150 * 150;
        const double shade = 0.5 + 0.5 * std::sin(x * 0.011) * std::cos(y * 0.017);
        uint8_t* p = &v[(size_t(y) * kJxlW + size_t(x)) * 3];
        auto clamp = [](double c) { return uint8_t(c < 0 ? 0 : c > 255 ? 255 : c); };
        p[0] = clamp((disc ? 220 : 60 + 150 * shade) + grain);
        p[1] = clamp((disc ? 90 : 40 + 120 * (double(y) / kJxlH)) + grain);
        p[2] = clamp((disc ? 40 : 80 + 100 * (1 - shade)) + grain);
      }
    return v;
  }();
  return rgb;
}

int Threads() { return VXGlobalSettings().ThreadsFor(kJxlW, kJxlH); }

// libjxl encoding the picture from the plain buffer; the file's size, 0 on failure.
size_t LibjxlEncode(int Effort, bool Lossless, std::vector<uint8_t>& Out) {
  std::unique_ptr<JxlEncoder, void (*)(JxlEncoder*)> enc(JxlEncoderCreate(nullptr), &JxlEncoderDestroy);
  std::unique_ptr<void, void (*)(void*)> runner(nullptr, &JxlThreadParallelRunnerDestroy);
  if (Threads() > 1) {
    runner.reset(JxlThreadParallelRunnerCreate(nullptr, size_t(Threads())));
    JxlEncoderSetParallelRunner(enc.get(), JxlThreadParallelRunner, runner.get());
  }
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = kJxlW;
  info.ysize = kJxlH;
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  info.uses_original_profile = Lossless ? JXL_TRUE : JXL_FALSE;
  JxlColorEncoding colour;
  JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
  if (JxlEncoderSetBasicInfo(enc.get(), &info) != JXL_ENC_SUCCESS ||
      JxlEncoderSetColorEncoding(enc.get(), &colour) != JXL_ENC_SUCCESS)
    return 0;
  JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
  JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_EFFORT, Effort);
  if (Lossless) JxlEncoderSetFrameLossless(frame, JXL_TRUE);
  else JxlEncoderSetFrameDistance(frame, 1.0f);
  const JxlPixelFormat format = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  const std::vector<uint8_t>& rgb = PictureRGB();
  if (JxlEncoderAddImageFrame(frame, &format, rgb.data(), rgb.size()) != JXL_ENC_SUCCESS) return 0;
  JxlEncoderCloseInput(enc.get());
  Out.resize(size_t(1) << 16);
  uint8_t* next = Out.data();
  size_t avail = Out.size();
  for (;;) {
    const JxlEncoderStatus s = JxlEncoderProcessOutput(enc.get(), &next, &avail);
    if (s == JXL_ENC_SUCCESS) break;
    if (s != JXL_ENC_NEED_MORE_OUTPUT) return 0;
    const size_t used = size_t(next - Out.data());
    Out.resize(Out.size() * 2);
    next = Out.data() + used;
    avail = Out.size() - used;
  }
  Out.resize(size_t(next - Out.data()));
  return Out.size();
}

void BM_LibjxlSave(benchmark::State& state) {
  const int effort = int(state.range(0));
  const bool lossless = state.range(1) != 0;
  std::vector<uint8_t> out;
  LibjxlEncode(effort, lossless, out);  // once untimed, as the save below is: first-use costs aside
  double seconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (LibjxlEncode(effort, lossless, out) == 0) {
      state.SkipWithError("libjxl could not encode the picture");
      return;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    benchmark::DoNotOptimize(out.data());
  }
  gLibjxl[{effort, lossless}] = {seconds / double(runs), double(out.size())};
  state.counters["bytes"] = double(out.size());
  state.SetLabel(std::to_string(Threads()) + " threads");
}

void BM_JxlSave(benchmark::State& state) {
  const int effort = int(state.range(0));
  const bool lossless = state.range(1) != 0;
  TVXBitmap b(kJxlW, kJxlH, vx24RGB);
  const std::vector<uint8_t>& rgb = PictureRGB();
  for (int y = 0; y < kJxlH; ++y) {
    auto* d = static_cast<uint8_t*>(b.ScanLine(y));
    const uint8_t* s = &rgb[size_t(y) * kJxlW * 3];
    for (int x = 0; x < kJxlW; ++x) {
      d[3 * x] = s[3 * x + 2];
      d[3 * x + 1] = s[3 * x + 1];
      d[3 * x + 2] = s[3 * x];
    }
  }
  TVantrixIO io;
  io.SetAttachedVXBitmap(&b);
  io.Params().SetJXL_Effort(effort);
  io.Params().SetJXL_Lossless(lossless);
  std::vector<uint8_t> file;
  io.SaveToBuffer(file, fftOtherWIC);  // once untimed, as libjxl's encode above
  const double seconds = SaveRepeatedly(state, io, fftOtherWIC, file);
  state.counters["bytes"] = double(file.size());
  const auto peer = gLibjxl.find({effort, lossless});
  if (peer != gLibjxl.end() && seconds > 0) {
    state.counters["time_vs_libjxl"] = seconds / peer->second.first;
    state.counters["size_vs_libjxl"] = double(file.size()) / peer->second.second;
  }
  state.SetLabel(std::to_string(Threads()) + " threads");
}

}  // namespace

BENCHMARK(BM_LibjxlSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8)->Args({3, 0});
BENCHMARK(BM_JxlSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8)->Args({3, 0});
BENCHMARK(BM_LibjxlSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8)->Args({7, 0});
BENCHMARK(BM_JxlSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8)->Args({7, 0});
BENCHMARK(BM_LibjxlSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8)->Args({3, 1});
BENCHMARK(BM_JxlSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8)->Args({3, 1});
