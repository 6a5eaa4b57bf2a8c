// Loading uncompressed TIFF files through TVantrixIO against reading the same file's bytes into
// memory with read() (same process, same file; compare the times as ratios): a 6000 x 4000 8-bit
// RGB file, and a 6000 x 4000 16-bit RGB file converted to 24 bits. Counting the pages of a
// 1000-page file against reading its directories' bytes (count, entries, next offset) with
// pread(). The files are written once, to a temporary folder, by a small writer here.
//
// Compressed loads against Pillow's load of the same file (run as a child process,
// /usr/bin/python3 with python3-pil): a 6000 x 4000 photograph-like RGB picture, LZW with the
// horizontal predictor and Deflate with the predictor, 48 rows a strip, recompressed from the
// uncompressed file by libtiff's tiffcp (libtiff-tools). Each of ours runs after Pillow's and
// reports its mean time as a ratio to Pillow's (counter time_vs_pillow), once with the thread
// budget and once on one thread (ImageProcMaxThreads 1); the same for the picture as JPEG tiles of
// 256 x 256 (quality 90, YCbCr, by tiffcp too); cpu_ms is the processor time a load took
// (all threads), which on a loaded machine tells the work apart from the waiting.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "codecs/tiff/tiff_reader.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kPages = 1000;

void Put(std::vector<uint8_t>& v, uint64_t x, int n) {
  for (int i = 0; i < n; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void Entry(std::vector<uint8_t>& v, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  Put(v, tag, 2);
  Put(v, type, 2);
  Put(v, count, 4);
  Put(v, value, 4);  // SHORT values sit left-aligned: the low bytes first
}


// A little-endian page directory of one strip of W x H pixels at DataAt, BitsPerSample bits and
// Samples samples; its next offset is Next.
std::vector<uint8_t> Directory(uint32_t W, uint32_t H, int Bits, int Samples, uint32_t DataAt, uint32_t Bytes,
                               uint32_t BitsAt, uint32_t Next) {
  std::vector<uint8_t> d;
  Put(d, 9, 2);
  Entry(d, 256, 4, 1, W);
  Entry(d, 257, 4, 1, H);
  Entry(d, 258, 3, uint32_t(Samples), Samples == 1 ? uint32_t(Bits) : BitsAt);
  Entry(d, 259, 3, 1, 1);
  Entry(d, 262, 3, 1, Samples == 1 ? 1 : 2);
  Entry(d, 273, 4, 1, DataAt);
  Entry(d, 277, 3, 1, uint32_t(Samples));
  Entry(d, 278, 4, 1, H);
  Entry(d, 279, 4, 1, Bytes);
  Put(d, Next, 4);
  return d;
}

// A kW x kH RGB file of Bits-bit samples, one strip, with a varying pattern (Photo: 8 bits of
// the photograph-like picture).
std::string WriteRgb(int Bits, bool Photo = false) {
  const std::filesystem::path& dir = BenchFilesDir("tiff");
  const std::string path = (dir / ((Photo ? "photo" : "rgb") + std::to_string(Bits) + ".tif")).string();
  const uint32_t row = uint32_t(kW) * 3 * uint32_t(Bits / 8);
  const uint32_t bytes = row * uint32_t(kH);
  std::vector<uint8_t> head = {'I', 'I', 42, 0};
  const uint32_t bitsAt = 8 + bytes;  // three SHORTs of BitsPerSample, then the directory
  Put(head, bitsAt + 6, 4);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(head.data()), 8);
  std::vector<uint8_t> r(row);
  uint32_t noise = 12345;
  for (int y = 0; y < kH; ++y) {
    if (Photo) PhotoLikeRow(r.data(), y, 3, noise);
    else
      for (uint32_t i = 0; i < row; ++i) r[i] = uint8_t(i * 7 + uint32_t(y));
    f.write(reinterpret_cast<const char*>(r.data()), std::streamsize(row));
  }
  std::vector<uint8_t> tail;
  for (int i = 0; i < 3; ++i) Put(tail, uint64_t(Bits), 2);
  const std::vector<uint8_t> d = Directory(kW, kH, Bits, 3, 8, bytes, bitsAt, 0);
  tail.insert(tail.end(), d.begin(), d.end());
  f.write(reinterpret_cast<const char*>(tail.data()), std::streamsize(tail.size()));
  return path;
}

// kPages pages of 16 x 16 grey, each page's pixels followed by its directory.
std::string WritePages(std::vector<uint32_t>& DirectoryAt) {
  const std::filesystem::path& dir = BenchFilesDir("tiff");
  const std::string path = (dir / "pages.tif").string();
  std::vector<uint8_t> file = {'I', 'I', 42, 0, 0, 0, 0, 0};
  size_t link = 4;
  for (int p = 0; p < kPages; ++p) {
    const uint32_t dataAt = uint32_t(file.size());
    for (int i = 0; i < 256; ++i) file.push_back(uint8_t(i + p));
    const uint32_t at = uint32_t(file.size());
    for (int i = 0; i < 4; ++i) file[link + size_t(i)] = uint8_t(at >> (8 * i));
    DirectoryAt.push_back(at);
    const std::vector<uint8_t> d = Directory(16, 16, 8, 1, dataAt, 256, 0, 0);
    file.insert(file.end(), d.begin(), d.end());
    link = file.size() - 4;
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return path;
}


const std::string& Rgb8File() {
  static const std::string path = [] {
    return WriteRgb(8);
  }();
  return path;
}
const std::string& Rgb16File() {
  static const std::string path = [] {
    return WriteRgb(16);
  }();
  return path;
}
// The photograph-like picture recompressed by tiffcp with Coding ("lzw:2", "zip:2"), in Layout
// ("-r 48": 48 rows a strip); empty when tiffcp is missing.
std::string Recompressed(const std::string& Coding, const std::string& Layout = "-r 48") {
  static const std::string photo = WriteRgb(8, true);
  const std::string path = (BenchFilesDir("tiff") / ("photo_" + Coding.substr(0, 3) + ".tif")).string();
  const std::string cmd = "tiffcp -c " + Coding + " " + Layout + " '" + photo + "' '" + path + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0 && std::filesystem::exists(path) ? path : std::string();
}
const std::string& LzwFile() {
  static const std::string path = Recompressed("lzw:2");
  return path;
}
const std::string& DeflateFile() {
  static const std::string path = Recompressed("zip:2");
  return path;
}
// JPEG (quality 90, YCbCr) in tiles of 256 x 256.
const std::string& JpegTilesFile() {
  static const std::string path = Recompressed("jpeg:90", "-t -w 256 -l 256");
  return path;
}

// Pillow's mean load time and processor time (seconds) per file, once measured.
std::map<std::string, double> gPillowSeconds, gPillowCpu;

// The processor time of the whole process so far (every thread), seconds.
double ProcessCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void PillowLoad(benchmark::State& state, const std::string& Path) {
  if (Path.empty()) {
    state.SkipWithError("tiffcp not available (libtiff-tools)");
    return;
  }
  const int repeats = 5;
  std::ostringstream cmd;
  cmd << "/usr/bin/python3 -c \"import sys,time\nfrom PIL import Image\n"
      << "for i in range(" << repeats << "):\n t=time.perf_counter(); c=time.process_time(); im=Image.open(sys.argv[1]); "
      << "im.load(); print(time.perf_counter()-t, time.process_time()-c)\" '" << Path << "' 2>/dev/null";
  std::vector<double> times;
  double cpu = 0;
  if (FILE* pipe = ::popen(cmd.str().c_str(), "r")) {
    double t, c;
    while (std::fscanf(pipe, "%lf %lf", &t, &c) == 2) {
      times.push_back(t);
      cpu += c;
    }
    ::pclose(pipe);
  }
  if (times.empty()) {
    state.SkipWithError("Pillow not available (scripts/install-deps.sh bench installs python3-pil)");
    return;
  }
  double sum = 0;
  for (double t : times) sum += t;
  gPillowSeconds[Path] = sum / double(times.size());
  gPillowCpu[Path] = cpu / double(times.size());
  state.counters["cpu_ms"] = 1000 * gPillowCpu[Path];
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
}

// Our load of Path with at most Threads threads (0: the settings as they are).
void OurLoad(benchmark::State& state, const std::string& Path, int Threads) {
  if (Path.empty()) {
    state.SkipWithError("tiffcp not available (libtiff-tools)");
    return;
  }
  TVXVantrixGlobalSettings& g = VXGlobalSettings();
  const int32_t kept = g.ImageProcMaxThreads();
  if (Threads > 0) g.SetImageProcMaxThreads(Threads);
  TVantrixIO io;
  double seconds = 0, cpu = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpu();
    if (!io.LoadFromFile(Path, fftTIFF)) {
      state.SkipWithError(io.LoadError().c_str());
      break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += ProcessCpu() - cpuStart;
    ++runs;
    benchmark::DoNotOptimize(io.VXBitmap()->ScanLine(0));
  }
  if (runs > 0) state.counters["cpu_ms"] = 1000 * cpu / double(runs);
  if (gPillowSeconds[Path] > 0 && runs > 0) state.counters["time_vs_pillow"] = seconds / double(runs) / gPillowSeconds[Path];
  state.SetLabel(std::to_string(g.ThreadsFor(kW, kH)) + " threads");
  g.SetImageProcMaxThreads(kept);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t(kImageBytes));
}

void BM_PillowLoadLzwPredictor(benchmark::State& state) { PillowLoad(state, LzwFile()); }
void BM_TiffLoadLzwPredictor(benchmark::State& state) { OurLoad(state, LzwFile(), 0); }
void BM_TiffLoadLzwPredictorOneThread(benchmark::State& state) { OurLoad(state, LzwFile(), 1); }
void BM_PillowLoadJpegTiles(benchmark::State& state) { PillowLoad(state, JpegTilesFile()); }
void BM_TiffLoadJpegTiles(benchmark::State& state) { OurLoad(state, JpegTilesFile(), 0); }
void BM_TiffLoadJpegTilesOneThread(benchmark::State& state) { OurLoad(state, JpegTilesFile(), 1); }
void BM_PillowLoadDeflatePredictor(benchmark::State& state) { PillowLoad(state, DeflateFile()); }
void BM_TiffLoadDeflatePredictor(benchmark::State& state) { OurLoad(state, DeflateFile(), 0); }
void BM_TiffLoadDeflatePredictorOneThread(benchmark::State& state) { OurLoad(state, DeflateFile(), 1); }

std::vector<uint32_t> gDirectories;
const std::string& PagesFile() {
  static const std::string path = [] {
    return WritePages(gDirectories);
  }();
  return path;
}

void BM_FileRead8(benchmark::State& state) { ReadFileRepeatedly(state, Rgb8File(), kImageBytes); }
void BM_TiffLoadRgb8(benchmark::State& state) { LoadFileRepeatedly(state, Rgb8File(), fftTIFF); }
void BM_FileRead16(benchmark::State& state) { ReadFileRepeatedly(state, Rgb16File(), kImageBytes); }
void BM_TiffLoadRgb16(benchmark::State& state) { LoadFileRepeatedly(state, Rgb16File(), fftTIFF); }

// The baseline of the page count: each directory's bytes read where they lie, one pread each.
void BM_DirectoryBytesRead(benchmark::State& state) {
  const std::string& path = PagesFile();
  std::vector<uint8_t> buf(2 + 9 * 12 + 4);
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY);
    for (uint32_t at : gDirectories)
      if (pread(fd, buf.data(), buf.size(), off_t(at)) != ssize_t(buf.size())) state.SkipWithError("read failed");
    close(fd);
    benchmark::DoNotOptimize(buf.data());
  }
}

void BM_TiffPageCount(benchmark::State& state) {
  const std::string& path = PagesFile();
  for (auto _ : state) {
    TVXFileStream f(path, fmOpenRead);
    const int n = VXTIFFPageCount(f);
    if (n != kPages) state.SkipWithError("wrong page count");
    benchmark::DoNotOptimize(n);
  }
}

}  // namespace

BENCHMARK(BM_FileRead8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffLoadRgb8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileRead16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffLoadRgb16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PillowLoadLzwPredictor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_TiffLoadLzwPredictor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TiffLoadLzwPredictorOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PillowLoadDeflatePredictor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_TiffLoadDeflatePredictor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TiffLoadDeflatePredictorOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PillowLoadJpegTiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_TiffLoadJpegTiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TiffLoadJpegTilesOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DirectoryBytesRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TiffPageCount)->Unit(benchmark::kMicrosecond)->UseRealTime();
