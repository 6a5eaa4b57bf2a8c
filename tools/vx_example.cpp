// vx_example: a small tour of the library. It builds a colour test image, splits it into its
// red, green and blue channel images, merges them back and writes every image as a PNM file.
//
//   vx_example [OUTDIR]      (default ./vx_example_out)
#include <cstdio>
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

  bool ok = WritePNM(source, dir / "source.ppm", false) && WritePNM(red, dir / "red.pgm", true) &&
            WritePNM(green, dir / "green.pgm", true) && WritePNM(blue, dir / "blue.pgm", true) &&
            WritePNM(merged, dir / "merged.ppm", false);
  if (!ok) {
    std::cerr << "cannot write into " << dir << '\n';
    return 1;
  }
  std::cout << "wrote source.ppm, red.pgm, green.pgm, blue.pgm and merged.ppm into " << dir.string() << '\n';
  return differing == 0 ? 0 : 1;
}
