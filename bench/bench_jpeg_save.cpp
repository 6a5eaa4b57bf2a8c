// Saving a 6000 x 4000 photo-like picture as JPEG (quality 90, 4:2:0) through the writer against
// libjpeg-turbo alone compressing the same pixels from a plain buffer, in the same process;
// compare the times as a ratio (BM_JpegWrite / BM_LibjpegCompress). Both write into memory that
// grows as the file does: the writer into a memory stream, libjpeg into its memory destination.
//
// With a restart marker every MCU row the writer codes bands of rows on the threads the budget
// gives: BM_JpegWriteRestartOneThread saves with ImageProcMaxThreads 1, BM_JpegWriteRestart with
// 2 and reports its time as a ratio to the one-thread save (counter vs_one_thread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_common.h"
#include "codecs/jpeg/jpeg_writer.h"
#include "io/io_params.h"
#include "io/writer.h"
#include "settings/global_settings.h"

// After the library's headers: jpeglib.h defines JPEG_APP0 and JPEG_COM as macros.
#include <jpeglib.h>

using namespace vx;

namespace {
using namespace vx::bench;

// The picture, made once: the bitmap and a plain copy of its rows (blue-green-red, top first).
TVXBitmap& Picture() {
  static TVXBitmap* b = [] {
    auto* p = new TVXBitmap(kW, kH, vx24RGB);
    uint32_t noise = 12345;
    for (int y = 0; y < kH; ++y) PhotoLikeRow(static_cast<uint8_t*>(p->ScanLine(y)), y, 3, noise);
    return p;
  }();
  return *b;
}

const std::vector<uint8_t>& PlainPixels() {
  static const std::vector<uint8_t> plain = [] {
    std::vector<uint8_t> v(kImageBytes);
    for (int y = 0; y < kH; ++y) std::memcpy(v.data() + size_t(y) * kW * 3, Picture().ScanLine(y), size_t(kW) * 3);
    return v;
  }();
  return plain;
}

void BM_LibjpegCompress(benchmark::State& state) {
  const std::vector<uint8_t>& pixels = PlainPixels();
  size_t bytes = 0;
  for (auto _ : state) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);  // an encoder error ends the program: nothing to measure then
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = kW;
    c.image_height = kH;
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    c.comp_info[0].h_samp_factor = 2;
    c.comp_info[0].v_samp_factor = 2;
    jpeg_start_compress(&c, TRUE);
    JSAMPROW rows[16];
    while (c.next_scanline < c.image_height) {
      const JDIMENSION n = std::min<JDIMENSION>(16, c.image_height - c.next_scanline);
      for (JDIMENSION i = 0; i < n; ++i)
        rows[i] = const_cast<JSAMPROW>(pixels.data() + size_t(c.next_scanline + i) * kW * 3);
      jpeg_write_scanlines(&c, rows, n);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    bytes = size;
    std::free(mem);
  }
  state.counters["file_bytes"] = double(bytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}

// The mean time of the last one-thread save with restart markers (seconds).
double gOneThreadSeconds = 0;

// Saves the picture at q90 4:2:0 with RestartRows (0 for none) on at most Threads threads; the
// mean seconds a save.
double JpegWrite(benchmark::State& state, int RestartRows, int Threads) {
  TVXBitmap& picture = Picture();
  TIOParams params;
  params.SetJPEG_Quality(90);
  params.SetJPEG_CromaSubsampling(ioJPEG_MEDIUM);
  params.SetJPEG_RestartInterval(RestartRows);
  const int32_t maxThreads = VXGlobalSettings().ImageProcMaxThreads();
  VXGlobalSettings().SetImageProcMaxThreads(Threads);
  int64_t bytes = 0;
  const std::clock_t cpuStart = std::clock();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TVXMemoryStream s;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    VXRunWriter(&VXWriteJPEG, s, picture, params, progress);
    if (aborting) {
      state.SkipWithError(progress.AbortReason.c_str());
      break;
    }
    bytes = s.Size();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The processor time of every thread of the process a save or load: on a loaded machine, where
  // the threads wait for a core, it tells the work the bands add.
  state.counters["cpu_ms"] = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC / double(std::max<int64_t>(1, state.iterations()));
  state.counters["threads"] = VXGlobalSettings().ThreadsFor(kW, kH);
  VXGlobalSettings().SetImageProcMaxThreads(maxThreads);
  state.counters["file_bytes"] = double(bytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
  return state.iterations() > 0 ? seconds / double(state.iterations()) : 0;
}

void BM_JpegWrite(benchmark::State& state) { JpegWrite(state, 0, VXGlobalSettings().ImageProcMaxThreads()); }

void BM_JpegWriteRestartOneThread(benchmark::State& state) { gOneThreadSeconds = JpegWrite(state, 1, 1); }

void BM_JpegWriteRestart(benchmark::State& state) {
  const double seconds = JpegWrite(state, 1, 2);
  if (gOneThreadSeconds > 0) state.counters["vs_one_thread"] = seconds / gOneThreadSeconds;
}

}  // namespace

BENCHMARK(BM_LibjpegCompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegWriteRestartOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegWriteRestart)->Unit(benchmark::kMillisecond)->UseRealTime();
