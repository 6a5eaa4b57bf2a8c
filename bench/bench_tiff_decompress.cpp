// Compressed TIFF loads through TVantrixIO against libtiff and zlib decoding the same strips in
// the same process (compare the times as ratios; libtiff is a benchmark-only dependency, never
// linked into the library): a 6000 x 4000 8-bit RGB picture with LZW and the horizontal
// predictor against libtiff's TIFFReadEncodedStrip over all strips; the same with Deflate
// against zlib inflating its strips alone; the 3307 x 4677 Group 4 page of the corpus's
// g4-multi.tiff (when the corpus is there) against libtiff; the same picture as JPEG tiles of
// 256 x 256 (YCbCr, JPEGTables) against libjpeg decoding the same tiles alone into one tile
// buffer, against libjpeg also copying each tile into one image, and against libjpeg decoding
// each tile straight into its place in one image. The files are written once by libtiff into a
// temporary folder.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE declared
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "io/file_formats.h"
#include "io/vantrix_io.h"
// After the library's headers: jpeglib.h defines macros that clash with names declared there.
#include <jpeglib.h>

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kRowsPerStrip = 16;

// A picture with smooth gradients and some texture, so that both coders have work to do.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> d(size_t(kW) * 3 * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &d[(size_t(y) * kW + x) * 3];
      p[0] = uint8_t(x / 24 + ((x * y) & 3));
      p[1] = uint8_t(y / 16);
      p[2] = uint8_t((x + y) / 40 ^ ((x >> 5) & 1) * 9);
    }
  return d;
}

// Opens Path for writing a kW x kH picture of three contiguous 8-bit samples of Photometric.
TIFF* OpenForWriting(const std::string& Path, uint16_t Photometric) {
  TIFF* t = TIFFOpen(Path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(kW));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(kH));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, Photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  return t;
}

constexpr int kTile = 256;

// The picture as 256 x 256 JPEG tiles (quality 90, YCbCr 2 x 2, shared tables).
std::string WriteJpegTiles() {
  const std::string path = (BenchFilesDir("tiff_decompress") / "jpeg_tiles.tif").string();
  const std::vector<uint8_t> pic = Picture();
  TIFF* t = OpenForWriting(path, PHOTOMETRIC_YCBCR);
  TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_JPEG));
  TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
  TIFFSetField(t, TIFFTAG_TILEWIDTH, uint32_t(kTile));
  TIFFSetField(t, TIFFTAG_TILELENGTH, uint32_t(kTile));
  std::vector<uint8_t> tile(size_t(kTile) * kTile * 3);
  for (int ty = 0; ty < kH; ty += kTile)
    for (int tx = 0; tx < kW; tx += kTile) {
      std::fill(tile.begin(), tile.end(), uint8_t(0));
      for (int y = 0; y < kTile && ty + y < kH; ++y) {
        const int n = std::min(kTile, kW - tx);
        std::memcpy(&tile[size_t(y) * kTile * 3], &pic[(size_t(ty + y) * kW + size_t(tx)) * 3], size_t(n) * 3);
      }
      TIFFWriteTile(t, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0);
    }
  TIFFClose(t);
  return path;
}

const std::string& JpegTilesFile() {
  static const std::string p = WriteJpegTiles();
  return p;
}

// libjpeg alone: the tables read once into a decompressor, then every tile (read from the file
// once beforehand) decoded into one tile buffer as RGB. With Place, each tile is then copied to
// its place in one 6000 x 4000 image, as a reader must (a second baseline: the first never
// writes the image's 72 MB). InImage, a third: each tile decoded as blue-green-red straight into
// its place in that image (the rows past the image's right or bottom edge into a scratch row),
// which is what the reader does: the least a decode that delivers the image costs.
enum class TTileOut { Buffer, Place, InImage };

void LibjpegTiles(benchmark::State& state, TTileOut Out) {
  TIFF* t = TIFFOpen(JpegTilesFile().c_str(), "r");
  uint32_t tablesSize = 0;
  void* tablesData = nullptr;
  TIFFGetField(t, TIFFTAG_JPEGTABLES, &tablesSize, &tablesData);
  const std::vector<uint8_t> tables(static_cast<uint8_t*>(tablesData), static_cast<uint8_t*>(tablesData) + tablesSize);
  std::vector<std::vector<uint8_t>> tiles;
  for (uint32_t i = 0; i < TIFFNumberOfTiles(t); ++i) {
    std::vector<uint8_t> raw(size_t(TIFFRawStripSize(t, i)));
    raw.resize(size_t(std::max<tmsize_t>(TIFFReadRawTile(t, i, raw.data(), tmsize_t(raw.size())), 0)));
    tiles.push_back(std::move(raw));
  }
  TIFFClose(t);
  std::vector<uint8_t> out(size_t(kTile) * kTile * 3);
  std::vector<uint8_t> image(Out == TTileOut::Buffer ? 0 : kImageBytes);
  const int across = (kW + kTile - 1) / kTile;
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, tables.data(), static_cast<unsigned long>(tables.size()));
  jpeg_read_header(&d, FALSE);
  for (auto _ : state) {
    for (size_t k = 0; k < tiles.size(); ++k) {
      const std::vector<uint8_t>& tile = tiles[k];
      const int tx = int(k % size_t(across)) * kTile, ty = int(k / size_t(across)) * kTile;
      jpeg_mem_src(&d, tile.data(), static_cast<unsigned long>(tile.size()));
      jpeg_read_header(&d, TRUE);
      d.out_color_space = Out == TTileOut::InImage ? JCS_EXT_BGR : JCS_RGB;
      jpeg_start_decompress(&d);
      while (Out != TTileOut::InImage && d.output_scanline < d.output_height) {
        JSAMPROW row = &out[size_t(d.output_scanline) * d.output_width * 3];
        jpeg_read_scanlines(&d, &row, 1);
      }
      // 16 rows a call, as the reader asks: enough for libjpeg to upsample into them directly.
      while (Out == TTileOut::InImage && d.output_scanline < d.output_height) {
        JSAMPROW rows[16];
        const int n = int(std::min<JDIMENSION>(16, d.output_height - d.output_scanline));
        for (int i = 0; i < n; ++i) {
          const int y = ty + int(d.output_scanline) + i;
          rows[i] = y < kH && tx + int(d.output_width) <= kW ? &image[(size_t(y) * kW + size_t(tx)) * 3]
                                                             : &out[size_t(i) * d.output_width * 3];
        }
        jpeg_read_scanlines(&d, rows, JDIMENSION(n));
      }
      jpeg_finish_decompress(&d);
      if (Out != TTileOut::Place) continue;
      for (int y = 0; y < kTile && ty + y < kH; ++y)
        std::memcpy(&image[(size_t(ty + y) * kW + size_t(tx)) * 3], &out[size_t(y) * kTile * 3],
                    size_t(std::min(kTile, kW - tx)) * 3);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(image.data());
  }
  jpeg_destroy_decompress(&d);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}

std::string Write(const char* Name, uint16_t Compression) {
  const std::string path = (BenchFilesDir("tiff_decompress") / Name).string();
  static const std::vector<uint8_t> pic = Picture();
  TIFF* t = OpenForWriting(path, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_COMPRESSION, Compression);
  TIFFSetField(t, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(kRowsPerStrip));
  for (int y = 0; y < kH; ++y) TIFFWriteScanline(t, const_cast<uint8_t*>(&pic[size_t(y) * kW * 3]), uint32_t(y), 0);
  TIFFClose(t);
  return path;
}

const std::string& LzwFile() {
  static const std::string p = Write("lzw.tif", COMPRESSION_LZW);
  return p;
}
const std::string& DeflateFile() {
  static const std::string p = Write("deflate.tif", COMPRESSION_ADOBE_DEFLATE);
  return p;
}
std::string G4File() {
  const auto p = std::filesystem::path(VX_BENCH_CORPUS_DIR) / "pillow" / "g4-multi.tiff";
  return std::filesystem::exists(p) ? p.string() : std::string();
}

// libtiff decoding every strip of directory Dir into one buffer.
void LibtiffStrips(benchmark::State& state, const std::string& path, int Dir) {
  if (path.empty()) return state.SkipWithError("file missing");
  int64_t bytes = 0;
  for (auto _ : state) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    TIFFSetDirectory(t, uint16_t(Dir));
    std::vector<uint8_t> buf(size_t(TIFFStripSize(t)));
    bytes = 0;
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) bytes += TIFFReadEncodedStrip(t, s, buf.data(), tmsize_t(buf.size()));
    benchmark::DoNotOptimize(buf.data());
    TIFFClose(t);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// zlib alone inflating the Deflate file's strips, read from it once beforehand.
void ZlibStrips(benchmark::State& state) {
  TIFF* t = TIFFOpen(DeflateFile().c_str(), "r");
  std::vector<std::vector<uint8_t>> strips;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
    std::vector<uint8_t> raw(size_t(TIFFRawStripSize(t, s)));
    TIFFReadRawStrip(t, s, raw.data(), tmsize_t(raw.size()));
    strips.push_back(std::move(raw));
  }
  const size_t stripBytes = size_t(TIFFStripSize(t));
  TIFFClose(t);
  std::vector<uint8_t> out(stripBytes);
  for (auto _ : state) {
    for (const auto& s : strips) {
      uLongf n = uLongf(out.size());
      uncompress(out.data(), &n, s.data(), uLong(s.size()));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}

void VantrixLoad(benchmark::State& state, const std::string& path, int Index, int64_t Bytes) {
  if (path.empty()) return state.SkipWithError("file missing");
  TVantrixIO io;
  io.Params().SetTIFF_ImageIndex(Index);
  for (auto _ : state) {
    io.Params().SetTIFF_ImageIndex(Index);
    if (!io.LoadFromFile(path, fftTIFF)) {
      state.SkipWithError(io.LoadError().c_str());
      break;
    }
    benchmark::DoNotOptimize(io.VXBitmap()->ScanLine(0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Bytes);
}

// The directory of g4-multi.tiff that holds the 3307 x 4677 page.
int G4Page() {
  const std::string path = G4File();
  if (path.empty()) return 0;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  int dir = 0, found = 0;
  do {
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    if (w == 3307 && h == 4677) found = dir;
    ++dir;
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  return found;
}

constexpr int64_t kG4Bytes = int64_t(3307 + 7) / 8 * 4677;

void BM_LzwPredictor_Libtiff(benchmark::State& s) { LibtiffStrips(s, LzwFile(), 0); }
void BM_LzwPredictor_Vantrix(benchmark::State& s) { VantrixLoad(s, LzwFile(), 0, int64_t(kImageBytes)); }
void BM_Deflate_Zlib(benchmark::State& s) { ZlibStrips(s); }
void BM_Deflate_Vantrix(benchmark::State& s) { VantrixLoad(s, DeflateFile(), 0, int64_t(kImageBytes)); }
void BM_G4_Libtiff(benchmark::State& s) { LibtiffStrips(s, G4File(), G4Page()); }
void BM_G4_Vantrix(benchmark::State& s) { VantrixLoad(s, G4File(), G4Page(), kG4Bytes); }
void BM_JpegTiles_Libjpeg(benchmark::State& s) { LibjpegTiles(s, TTileOut::Buffer); }
void BM_JpegTiles_LibjpegPlaced(benchmark::State& s) { LibjpegTiles(s, TTileOut::Place); }
void BM_JpegTiles_LibjpegInImage(benchmark::State& s) { LibjpegTiles(s, TTileOut::InImage); }
void BM_JpegTiles_Vantrix(benchmark::State& s) { VantrixLoad(s, JpegTilesFile(), 0, int64_t(kImageBytes)); }

}  // namespace

BENCHMARK(BM_LzwPredictor_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwPredictor_Vantrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deflate_Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deflate_Vantrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4_Vantrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegTiles_Libjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegTiles_LibjpegPlaced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegTiles_LibjpegInImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegTiles_Vantrix)->Unit(benchmark::kMillisecond);
