// GIF loads against giflib in the same process.
// - A 2000 x 2000 single-frame GIF through TVantrixIO against giflib's DGifSlurp followed by the
//   index-to-colour pass into a 24-bit buffer (what the reader's result holds).
// - Composing frame k of an 8-frame animation against loading one frame alone (GIF_RAWLoad):
//   the composition replays frames 0..k, so its time over the single-frame load is to stay
//   within (k + 1) x 1.2.
// The files are written once with giflib, to a temporary folder: a smooth picture with noise in
// 256 colours, so that the LZW tables fill and clear as in real files.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "io/vantrix_io.h"

using namespace vx;

namespace {

constexpr int kSide = 2000;               // the single frame
constexpr int kAnimSide = 600, kFrames = 8;  // the animation: frame 0 full, then 300 x 300 patches

std::filesystem::path BenchDir() {
  return std::filesystem::temp_directory_path() / ("vx_bench_gif_" + std::to_string(getpid()));
}

ColorMapObject* Palette() {
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i) colors[i] = {GifByteType(i), GifByteType((i * 5) & 255), GifByteType(255 - i)};
  return GifMakeMapObject(256, colors);
}

void PutFrame(GifFileType* gif, int X, int Y, int W, int H, int Seed, int Disposal) {
  const GifByteType gce[4] = {GifByteType(Disposal << 2), 10, 0, 0};
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
  EGifPutImageDesc(gif, X, Y, W, H, false, nullptr);
  std::vector<GifByteType> row(static_cast<size_t>(W), 0);
  uint32_t noise = 12345u + uint32_t(Seed);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      row[size_t(x)] = GifByteType(((x + Seed * 17) / 24 + (y / 16) * 3 + int(noise & 3)) & 255);
    }
    EGifPutLine(gif, row.data(), W);
  }
}

bool WriteGif(const std::string& path, bool animation) {
  int err = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
  if (!gif) return false;
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = Palette();
  const int side = animation ? kAnimSide : kSide;
  EGifPutScreenDesc(gif, side, side, 8, 0, map);
  GifFreeMapObject(map);
  PutFrame(gif, 0, 0, side, side, 0, 1);
  if (animation)
    for (int i = 1; i < kFrames; ++i) PutFrame(gif, (i * 37) % 300, (i * 53) % 300, 300, 300, i, 1 + i % 3);
  return EGifCloseFile(gif, &err) == GIF_OK;
}

const std::string& GifFile(bool animation) {
  static bool cleanup = [] {
    std::atexit([] { std::filesystem::remove_all(BenchDir()); });
    return true;
  }();
  (void)cleanup;
  static std::string paths[2];
  std::string& path = paths[animation ? 1 : 0];
  if (path.empty()) {
    std::filesystem::create_directories(BenchDir());
    path = (BenchDir() / (animation ? "animation.gif" : "large.gif")).string();
    if (!WriteGif(path, animation)) path = "-";
  }
  return path;
}

// giflib: DGifSlurp, then each index through the colour map into a 24-bit buffer allocated once.
void BM_GiflibSlurpAndColour(benchmark::State& state) {
  const std::string& path = GifFile(false);
  std::vector<uint8_t> image(size_t(kSide) * kSide * 3);
  for (auto _ : state) {
    int err = 0;
    GifFileType* gif = path == "-" ? nullptr : DGifOpenFileName(path.c_str(), &err);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
      if (gif) DGifCloseFile(gif, &err);
      state.SkipWithError("giflib could not read the file");
      break;
    }
    const SavedImage& frame = gif->SavedImages[0];
    const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    const size_t n = size_t(frame.ImageDesc.Width) * size_t(frame.ImageDesc.Height);
    uint8_t* out = image.data();
    for (size_t i = 0; i < n; ++i) {
      const GifColorType& c = map->Colors[frame.RasterBits[i]];
      out[3 * i] = c.Blue;
      out[3 * i + 1] = c.Green;
      out[3 * i + 2] = c.Red;
    }
    DGifCloseFile(gif, &err);
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}

void BM_GifLoad(benchmark::State& state) {
  const std::string& path = GifFile(false);
  if (path == "-") return state.SkipWithError("the test file could not be written");
  bench::LoadFileRepeatedly(state, path, fftGIF, int64_t(kSide) * kSide * 3);
}

// Frame k of the animation: composed (arg 1 = 0) or alone (arg 1 = 1).
void BM_GifAnimationFrame(benchmark::State& state) {
  const std::string& path = GifFile(true);
  if (path == "-") return state.SkipWithError("the test file could not be written");
  TVantrixIO io;
  for (auto _ : state) {
    io.Params().SetGIF_ImageIndex(int(state.range(0)));
    io.Params().SetGIF_RAWLoad(state.range(1) != 0);
    if (!io.LoadFromFile(path, fftGIF)) {
      state.SkipWithError(io.LoadError().c_str());
      break;
    }
    benchmark::DoNotOptimize(io.VXBitmap()->ScanLine(0));
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_GiflibSlurpAndColour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
// Frame 0 alone is the single-frame load; then frames 1, 3 and 7 composed.
BENCHMARK(BM_GifAnimationFrame)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({7, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
