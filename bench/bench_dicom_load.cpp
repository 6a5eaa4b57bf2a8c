// DICOM: a native 16-bit file of 512 x 512 x 100 frames with a window, loading one frame (the
// middle one) with windowing against memcpy of that frame; and scanning the data set of the same
// file header-only against reading its header bytes (the bytes before the pixel data) from the
// file. The pixel data element is not kept in the tags here, so a load touches one frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "base/stream.h"
#include "io/file_formats.h"
#include "io/reader.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"
#include "tests/codecs/dicom_builder.h"

using namespace vx;
using namespace vx::test::dicom;

namespace {
using namespace vx::bench;

constexpr int kSide = 512, kFrames = 100;
constexpr size_t kFrameBytes = size_t(kSide) * kSide * 2;

// A data set as a CT series has one: identification, a few sequences, the image description and
// window, then the pixels of every frame.
struct TFile {
  std::string Path;
  size_t HeaderBytes = 0;
};

const TFile& File() {
  static const TFile f = [] {
    Bytes head = Meta("1.2.840.10008.1.2.1");
    for (int i = 0; i < 120; ++i)
      head = Cat({head, Str(0x0009, uint16_t(0x1000 + i), "LO", "private value " + std::to_string(i))});
    head = Cat({head, Str(0x0010, 0x0010, "PN", "Bench^Patient"), Str(0x0020, 0x000D, "UI", "1.2.3.4.5.6.7.8.9")});
    for (int s = 0; s < 4; ++s)
      head = Cat({head, Seq(0x0008, uint16_t(0x1110 + s), {Item(Cat({Str(0x0008, 0x1150, "UI", "1.2.840.10008.5.1.4.1.1.2"),
                                                                     Str(0x0008, 0x1155, "UI", "1.2.3.4.5.6")}))})});
    head = Cat({head, Str(0x0028, 0x0008, "IS", std::to_string(kFrames)), GreyImage(kSide, kSide, 16, 12, true),
                Str(0x0028, 0x1050, "DS", "40"), Str(0x0028, 0x1051, "DS", "400"), Str(0x0028, 0x1052, "DS", "-1024"),
                Str(0x0028, 0x1053, "DS", "1")});
    Bytes px = Elem(0x7FE0, 0x0010, "OW", {}, {}, uint32_t(kFrameBytes * kFrames));
    TFile r;
    r.HeaderBytes = head.size() + px.size();
    r.Path = (BenchFilesDir("dicom") / "frames.dcm").string();
    std::ofstream out(r.Path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    out.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
    std::vector<uint16_t> frame(size_t(kSide) * kSide);
    for (int k = 0; k < kFrames; ++k) {
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint16_t((i * 7 + i / kSide * 13 + size_t(k) * 5) % 4096);
      out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(kFrameBytes));
    }
    return r;
  }();
  return f;
}

void BM_MemcpyFrame(benchmark::State& state) { MemcpyBytes(state, kFrameBytes); }

void BM_DicomLoadFrame(benchmark::State& state) {
  VXGlobalSettings().SetDICOMKeepMainImageTag(false);
  TVantrixIO io;
  io.SetNativePixelFormat(true);
  for (auto _ : state) {
    io.Params().SetImageIndex(kFrames / 2);
    if (!io.LoadFromFile(File().Path, fftDICOM)) {
      state.SkipWithError(io.LoadError().c_str());
      break;
    }
    benchmark::DoNotOptimize(io.VXBitmap()->ScanLine(0));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

void BM_ReadHeaderBytes(benchmark::State& state) {
  const TFile& f = File();
  std::vector<uint8_t> buf(f.HeaderBytes);
  for (auto _ : state) {
    TVXFileStream s(f.Path, fmOpenRead);
    if (s.Read(buf.data(), int64_t(buf.size())) != int64_t(buf.size())) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.HeaderBytes));
}

void BM_DicomScanDataSet(benchmark::State& state) {
  const TFile& f = File();
  const TVXReadImageStream reader = VXBuiltinReadFunction(fftDICOM);
  // The bitmap and parameters are made once, as a loader keeps its own from one file to the
  // next (the baseline's buffer is made once too); the scan clears the tags it fills.
  TVXBitmap b;
  TIOParams p;
  for (auto _ : state) {
    TVXFileStream s(f.Path, fmOpenRead);
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    reader(s, b, p, progress, true);
    if (aborting || p.DICOM_Tags().Count() < 100) {
      state.SkipWithError("scan failed");
      break;
    }
    benchmark::DoNotOptimize(p.DICOM_Tags().Tags.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.HeaderBytes));
}

}  // namespace

BENCHMARK(BM_MemcpyFrame);
BENCHMARK(BM_DicomLoadFrame);
BENCHMARK(BM_ReadHeaderBytes);
BENCHMARK(BM_DicomScanDataSet);
