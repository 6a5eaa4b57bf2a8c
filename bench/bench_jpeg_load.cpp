// Loading a 6000 x 4000 quality-90 JPEG through TVantrixIO against libjpeg-turbo alone decoding
// the same file into a plain buffer (blue-green-red rows, the bitmap's layout), in the same
// process; compare the times as a ratio. Also the same load at an eighth of the size (libjpeg's
// scaled inverse DCT), to compare with the full-size load. The file is written once, to a
// temporary folder, with libjpeg: a smooth picture with some noise, 4:2:0, as a camera writes.
//
// A second file has a restart marker every MCU row (as cjpeg -restart 1 writes it), which the
// reader decodes in bands on the threads the budget gives. BM_PillowJpegLoadRestart times Pillow's
// Image.open + load of it in a child process (/usr/bin/python3 with python3-pil; each load timed
// with time.perf_counter, its processor time with time.process_time); BM_JpegLoadRestartOneThread
// loads it with ImageProcMaxThreads 1 and BM_JpegLoadRestart with 2, reporting its time as ratios
// to both (vs_pillow, vs_one_thread). cpu_ms is the processor time of a load over all threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"

// After the library's headers: jpeglib.h defines JPEG_APP0 and JPEG_COM as macros.
#include <jpeglib.h>

using namespace vx;

namespace {
using namespace vx::bench;

bool WriteJpeg(const std::string& path, int RestartRows = 0) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);  // an encoder error ends the program: nothing to measure then
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  c.restart_in_rows = RestartRows;
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(kW) * 3);
  uint32_t noise = 12345;
  for (int y = 0; y < kH; ++y) {
    PhotoLikeRow(row.data(), y, 3, noise);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

// The file, written on first use (removed with the benchmark folder at exit); "-" when it could
// not be written.
const std::string& JpegFile() {
  static const std::string path = [] {
    const std::string p = (BenchFilesDir("jpeg") / "large.jpg").string();
    return WriteJpeg(p) ? p : std::string("-");
  }();
  return path;
}

// The file with a restart marker every MCU row.
const std::string& RestartFile() {
  static const std::string path = [] {
    const std::string p = (BenchFilesDir("jpeg") / "restart.jpg").string();
    return WriteJpeg(p, 1) ? p : std::string("-");
  }();
  return path;
}

// Mean seconds of a load of the restart file: Pillow's, ours on one thread.
double gPillowSeconds = 0;
double gOneThreadSeconds = 0;

void BM_PillowJpegLoadRestart(benchmark::State& state) {
  if (RestartFile() == "-") return state.SkipWithError("the test file could not be written");
  const std::string cmd = "/usr/bin/python3 -c \"import sys,time\nfrom PIL import Image\n"
                          "for i in range(5):\n t=time.perf_counter(); c=time.process_time(); im=Image.open(sys.argv[1]); im.load(); "
                          "print(time.perf_counter()-t, time.process_time()-c)\" '" + RestartFile() + "' 2>/dev/null";
  std::vector<double> times;
  double cpu = 0;
  if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
    double t, c;
    while (std::fscanf(pipe, "%lf %lf", &t, &c) == 2) {
      times.push_back(t);
      cpu += c;
    }
    ::pclose(pipe);
  }
  if (times.empty()) return state.SkipWithError("Pillow not available (scripts/install-deps.sh bench installs python3-pil)");
  double sum = 0;
  for (double t : times) sum += t;
  gPillowSeconds = sum / double(times.size());
  state.counters["cpu_ms"] = 1000.0 * cpu / double(times.size());
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

// Loads the restart file with at most Threads threads; the mean seconds a load.
double LoadRestart(benchmark::State& state, int Threads) {
  if (RestartFile() == "-") {
    state.SkipWithError("the test file could not be written");
    return 0;
  }
  const int32_t maxThreads = VXGlobalSettings().ImageProcMaxThreads();
  VXGlobalSettings().SetImageProcMaxThreads(Threads);
  state.counters["threads"] = VXGlobalSettings().ThreadsFor(kW, kH);
  const std::clock_t cpuStart = std::clock();
  const auto start = std::chrono::steady_clock::now();
  LoadFileRepeatedly(state, RestartFile(), fftJPEG);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The processor time of every thread of the process a save or load: on a loaded machine, where
  // the threads wait for a core, it tells the work the bands add.
  state.counters["cpu_ms"] = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC / double(state.iterations() + 1);
  VXGlobalSettings().SetImageProcMaxThreads(maxThreads);
  // The first, untimed load is in the time too: a mean over iterations + 1 loads.
  return seconds / double(state.iterations() + 1);
}

void BM_JpegLoadRestartOneThread(benchmark::State& state) { gOneThreadSeconds = LoadRestart(state, 1); }

void BM_JpegLoadRestart(benchmark::State& state) {
  const double seconds = LoadRestart(state, 2);
  if (gPillowSeconds > 0) state.counters["vs_pillow"] = seconds / gPillowSeconds;
  if (gOneThreadSeconds > 0) state.counters["vs_one_thread"] = seconds / gOneThreadSeconds;
}

void BM_JpegLoad(benchmark::State& state) {
  if (JpegFile() == "-") return state.SkipWithError("the test file could not be written");
  LoadFileRepeatedly(state, JpegFile(), fftJPEG);
  state.counters["file_MB"] = double(std::filesystem::file_size(JpegFile())) / 1e6;
}

// At an eighth: 750 x 500. Bytes processed are those of the full-size image, so that the two
// loads' rates compare as their times.
void BM_JpegLoadEighth(benchmark::State& state) {
  if (JpegFile() == "-") return state.SkipWithError("the test file could not be written");
  TVantrixIO io;
  io.Params().SetJPEG_Scale(ioJPEG_EIGHTH);
  for (auto _ : state) {
    if (!io.LoadFromFile(JpegFile(), fftJPEG) || io.VXBitmap()->Width() != kW / 8) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(io.VXBitmap()->ScanLine(0));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

// libjpeg-turbo alone: the file through its stdio source, at 1 / Denom of its size, blue-green-red
// rows written straight into a buffer allocated once (as the IO component reuses its bitmap), as
// many rows a call as the buffer holds.
void LibjpegDecode(benchmark::State& state, unsigned Denom) {
  if (JpegFile() == "-") return state.SkipWithError("the test file could not be written");
  std::vector<uint8_t> image(kImageBytes);
  std::vector<JSAMPROW> rows(kH);
  for (int y = 0; y < kH; ++y) rows[size_t(y)] = image.data() + size_t(y) * kW * 3;
  for (auto _ : state) {
    FILE* f = std::fopen(JpegFile().c_str(), "rb");
    if (!f) {
      state.SkipWithError("open failed");
      break;
    }
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGR;
    d.scale_num = 1;
    d.scale_denom = Denom;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height)
      jpeg_read_scanlines(&d, &rows[d.output_scanline], d.output_height - d.output_scanline);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

void BM_LibjpegDecode(benchmark::State& state) { LibjpegDecode(state, 1); }
// libjpeg-turbo's own eighth-size decode: what the reader's eighth is held to (the entropy
// decoding of every coefficient remains at any scale).
void BM_LibjpegDecodeEighth(benchmark::State& state) { LibjpegDecode(state, 8); }

}  // namespace

BENCHMARK(BM_LibjpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibjpegDecodeEighth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegLoadEighth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PillowJpegLoadRestart)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_JpegLoadRestartOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegLoadRestart)->Unit(benchmark::kMillisecond)->UseRealTime();
