// vx_example: a small tour of the library. It builds a colour test image, splits it into its
// red, green and blue channel images, merges them back and writes every image as a PNM file, and
// the source image also as a BMP file.
//
//   vx_example [OUTDIR]      (default ./vx_example_out)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bitmap/bitmap.h"
#include "proc/channel_split.h"

using namespace vx;

namespace {

// Writes a vx24RGB bitmap as binary PPM, or as PGM taking the red byte when grey is true.
bool WritePNM(TVXBitmap& bmp, const std::filesystem::path& file, bool grey) {
  std::ofstream out(file, std::ios::binary);
  if (!out) return false;
  out << (grey ? "P5\n" : "P6\n") << bmp.Width() << ' ' << bmp.Height() << "\n255\n";
  std::string row;
  for (int y = 0; y < bmp.Height(); ++y) {
    const auto* p = static_cast<const TRGB*>(bmp.ScanLine(y));
    row.clear();
    for (int x = 0; x < bmp.Width(); ++x) {
      if (grey) {
        row += static_cast<char>(p[x].r);
      } else {
        row += static_cast<char>(p[x].r);
        row += static_cast<char>(p[x].g);
        row += static_cast<char>(p[x].b);
      }
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(out);
}

// Writes a vx24RGB bitmap as a 24-bit bottom-up BMP file (what `vantrix info` and `split` read).
bool WriteBMP(TVXBitmap& bmp, const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  if (!out) return false;
  const uint32_t stride = (static_cast<uint32_t>(bmp.Width()) * 3 + 3) & ~3u;
  const uint32_t dataSize = stride * static_cast<uint32_t>(bmp.Height());
  std::string h;
  auto put = [&h](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  h += "BM";
  put(54 + dataSize, 4); put(0, 4); put(54, 4);                      // file header
  put(40, 4); put(static_cast<uint32_t>(bmp.Width()), 4); put(static_cast<uint32_t>(bmp.Height()), 4);
  put(1, 2); put(24, 2); put(0, 4); put(dataSize, 4); put(2835, 4); put(2835, 4); put(0, 4); put(0, 4);
  out.write(h.data(), static_cast<std::streamsize>(h.size()));
  std::string row(stride, '\0');
  for (int y = bmp.Height() - 1; y >= 0; --y) {  // bottom row first
    std::memcpy(row.data(), bmp.ScanLine(y), static_cast<size_t>(bmp.Width()) * 3);
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = argc > 1 ? argv[1] : "vx_example_out";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);

  // A colour test image: a hue sweep across, fading to dark downwards.
  const int w = 512, h = 256;
  TVXBitmap source(w, h, vx24RGB);
  for (int y = 0; y < h; ++y) {
    auto* p = static_cast<TRGB*>(source.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      int shade = 255 - y * 255 / h;
      p[x] = CreateRGB(static_cast<uint8_t>(x * shade / w), static_cast<uint8_t>((w - x) * shade / w),
                       static_cast<uint8_t>(y));
    }
  }
  std::cout << "source: " << source.Width() << " x " << source.Height() << ' '
            << VXPixelFormatName(source.PixelFormat()) << ", row length " << source.Rowlen() << " bytes\n";

  TVXBitmap red, green, blue, merged;
  int lastPercent = -1;
  TVXProgressSink progress{[&](TVXObject*, int per) { lastPercent = per; }, nullptr};
  SplitChannelsRGB(source, red, green, blue, progress);
  std::cout << "split into red, green and blue images (last progress report " << lastPercent << "%)\n";
  MergeChannelsRGB(merged, red, green, blue);

  long differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!(merged.Pixels_vx24RGB(x, y) == source.Pixels_vx24RGB(x, y))) ++differing;
  std::cout << "merged back: " << differing << " pixels differ from the source\n";

  bool ok = WritePNM(source, dir / "source.ppm", false) && WriteBMP(source, dir / "source.bmp") && WritePNM(red, dir / "red.pgm", true) &&
            WritePNM(green, dir / "green.pgm", true) && WritePNM(blue, dir / "blue.pgm", true) &&
            WritePNM(merged, dir / "merged.ppm", false);
  if (!ok) {
    std::cerr << "cannot write into " << dir << '\n';
    return 1;
  }
  std::cout << "wrote source.ppm, source.bmp, red.pgm, green.pgm, blue.pgm and merged.ppm into " << dir.string() << '\n';
  return differing == 0 ? 0 : 1;
}
