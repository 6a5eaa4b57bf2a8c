// Saving a 6000 x 4000 photograph-like RGB image as TIFF through TVantrixIO against libtiff
// (a benchmark-only dependency) writing the same pixels from a plain RGB buffer with
// TIFFWriteEncodedStrip into memory, in the same process:
// - LZW with horizontal differencing (predictor 2), strips of the rows our writer puts in one;
// - Deflate at the same level (ours TIFF_ZIPCompression 1, libdeflate's level 6; libtiff's
//   ZIPQUALITY 6, zlib's default), with the predictor;
// - uncompressed, against one write() of the image's bytes to a file (ours: SaveToStream into a
//   file stream, no sync, as the write() is not synced either), both in memory-backed files.
// The compressed saves each run after their peer's and report the ratio of the mean times
// (time_vs_libtiff) and of the sizes; the uncompressed save and the write() take turns
// (time_vs_write, the ratio of the medians).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/bench_common.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kRowsPerStrip = 65536 / (kW * 3);

const std::vector<uint8_t>& PictureRGB() {
  static const std::vector<uint8_t> rgb = [] {
    std::vector<uint8_t> v(kImageBytes);
    uint32_t noise = 12345;
    for (int y = 0; y < kH; ++y) PhotoLikeRow(&v[size_t(y) * kW * 3], y, 3, noise);
    return v;
  }();
  return rgb;
}

TVXBitmap& PictureBitmap() {
  static TVXBitmap b(kW, kH, vx24RGB);
  static const bool filled = [] {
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
    return true;
  }();
  (void)filled;
  return b;
}

// ---- libtiff into memory ----
struct TMem {
  std::vector<uint8_t> Data;
  toff_t Pos = 0;
};
tmsize_t MemRead(thandle_t h, void* b, tmsize_t n) {
  auto* m = static_cast<TMem*>(h);
  const tmsize_t k = std::max<tmsize_t>(0, std::min<tmsize_t>(n, tmsize_t(m->Data.size()) - tmsize_t(m->Pos)));
  std::memcpy(b, m->Data.data() + m->Pos, size_t(k));
  m->Pos += toff_t(k);
  return k;
}
tmsize_t MemWrite(thandle_t h, void* b, tmsize_t n) {
  auto* m = static_cast<TMem*>(h);
  if (m->Pos + toff_t(n) > m->Data.size()) m->Data.resize(size_t(m->Pos) + size_t(n));
  std::memcpy(m->Data.data() + m->Pos, b, size_t(n));
  m->Pos += toff_t(n);
  return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TMem*>(h);
  m->Pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->Pos + off : toff_t(m->Data.size()) + off;
  return m->Pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return toff_t(static_cast<TMem*>(h)->Data.size()); }
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

// libtiff writing the picture; its file size, or 0 on failure.
size_t LibtiffSave(uint16_t Compression, TMem& M) {
  M.Data.clear();
  M.Data.reserve(kImageBytes);
  M.Pos = 0;
  TIFF* t = TIFFClientOpen("mem", "w", &M, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
  if (!t) return 0;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(kW));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(kH));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, Compression);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(kRowsPerStrip));
  if (Compression != COMPRESSION_NONE) TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (Compression == COMPRESSION_ADOBE_DEFLATE) TIFFSetField(t, TIFFTAG_ZIPQUALITY, 6);
  const std::vector<uint8_t>& rgb = PictureRGB();
  const size_t stripBytes = size_t(kRowsPerStrip) * kW * 3;
  std::vector<uint8_t> strip(stripBytes);
  bool ok = true;
  for (uint32_t s = 0, y = 0; y < uint32_t(kH); ++s, y += kRowsPerStrip) {
    const size_t n = size_t(std::min<uint32_t>(kRowsPerStrip, kH - y)) * kW * 3;
    // The codec changes the buffer it is given (the predictor): a copy, as a caller keeps its image.
    std::memcpy(strip.data(), &rgb[size_t(y) * kW * 3], n);
    ok = ok && TIFFWriteEncodedStrip(t, s, strip.data(), tmsize_t(n)) >= 0;
  }
  TIFFClose(t);
  return ok ? M.Data.size() : 0;
}

struct TPeer {
  double Seconds = 0, Bytes = 0;
};
TPeer gLzw, gDeflate;

void Peer(benchmark::State& state, uint16_t Compression, TPeer& Out) {
  TIFFSetWarningHandler(nullptr);
  TMem m;
  double seconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const size_t n = LibtiffSave(Compression, m);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    if (n == 0) {
      state.SkipWithError("libtiff failed");
      return;
    }
    Out.Bytes = double(n);
  }
  Out.Seconds = seconds / double(runs);
  state.counters["bytes"] = Out.Bytes;
}

void Ours(benchmark::State& state, TIOTIFFCompression C, const TPeer& P) {
  TVantrixIO io;
  io.SetAttachedVXBitmap(&PictureBitmap());
  io.Params().SetTIFF_Compression(C);
  std::vector<uint8_t> file;
  const double seconds = SaveRepeatedly(state, io, fftTIFF, file);
  state.counters["bytes"] = double(file.size());
  if (P.Seconds > 0 && seconds > 0) {
    state.counters["time_vs_libtiff"] = seconds / P.Seconds;
    state.counters["size_vs_libtiff"] = double(file.size()) / P.Bytes;
  }
  state.SetLabel(std::to_string(VXGlobalSettings().ThreadsFor(kW, kH)) + " threads");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

void BM_LibtiffLzwPredictor(benchmark::State& state) { Peer(state, COMPRESSION_LZW, gLzw); }
void BM_TiffSaveLzwPredictor(benchmark::State& state) { Ours(state, ioTIFF_LZW, gLzw); }
void BM_LibtiffDeflatePredictor(benchmark::State& state) { Peer(state, COMPRESSION_ADOBE_DEFLATE, gDeflate); }
void BM_TiffSaveDeflatePredictor(benchmark::State& state) { Ours(state, ioTIFF_DEFLATE, gDeflate); }

// One write() of the image's bytes to a file, in seconds, or a negative time when it failed.
double WriteBytesOnce(const std::string& Path) {
  const std::vector<uint8_t>& rgb = PictureRGB();
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const bool ok = fd >= 0 && ::write(fd, rgb.data(), rgb.size()) == ssize_t(rgb.size());
  if (fd >= 0) ::close(fd);
  return ok ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The write() and our save take turns, each iteration one of each, and the ratio is that of the
// medians. Both write into memory-backed files (/dev/shm, where it exists): on a disk, the
// write-back of earlier 72 MB files swings each time by half from one second to the next, which
// says nothing of the writer.
void BM_TiffSaveUncompressed(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : BenchFilesDir("tiff_save");
  const std::string path = (dir / ("vx_bench_ours_" + std::to_string(getpid()) + ".tif")).string();
  const std::string raw = (dir / ("vx_bench_raw_" + std::to_string(getpid()) + ".bin")).string();
  TVantrixIO io;
  io.SetAttachedVXBitmap(&PictureBitmap());
  std::vector<double> ours, peer;
  for (auto _ : state) {
    const double w = WriteBytesOnce(raw);
    if (w < 0) {
      state.SkipWithError("write failed");
      return;
    }
    peer.push_back(w);
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    {
      TVXFileStream f(path, fmCreate);
      ok = io.SaveToStream(f, fftTIFF);
    }
    ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok) {
      state.SkipWithError(io.SaveError().c_str());
      return;
    }
  }
  std::filesystem::remove(path);
  std::filesystem::remove(raw);
  state.counters["write_ms"] = Median(peer) * 1000;
  state.counters["ours_ms"] = Median(ours) * 1000;
  state.counters["time_vs_write"] = Median(ours) / Median(peer);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

}  // namespace

BENCHMARK(BM_LibtiffLzwPredictor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TiffSaveLzwPredictor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LibtiffDeflatePredictor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TiffSaveDeflatePredictor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TiffSaveUncompressed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
