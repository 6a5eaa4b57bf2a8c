// split_channels: loads an image file of any format Vantrix reads, splits it into its red, green
// and blue channels, merges them back and writes the four images as binary PNM files.
//
//   split_channels FILE OUTDIR     writes OUTDIR/red.pgm, green.pgm, blue.pgm and merged.ppm
//
// Exit status 0 when done, 1 when FILE cannot be loaded or OUTDIR written, 2 for bad usage.
#include <vantrix/bitmap/bitmap.h>
#include <vantrix/io/vantrix_io.h>
#include <vantrix/proc/channel_split.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace fs = std::filesystem;

// Writes a vx24RGB bitmap as PPM, or as PGM from its red bytes (a channel image is grey).
static bool WritePNM(vx::TVXBitmap& bmp, const fs::path& file, bool grey) {
  std::ofstream out(file, std::ios::binary);
  out << (grey ? "P5\n" : "P6\n") << bmp.Width() << ' ' << bmp.Height() << "\n255\n";
  std::vector<char> row;
  for (int y = 0; y < bmp.Height(); ++y) {
    row.clear();
    const auto* p = static_cast<const vx::TRGB*>(bmp.ScanLine(y));
    for (int x = 0; x < bmp.Width(); ++x) {
      row.push_back(static_cast<char>(p[x].r));
      if (!grey) {
        row.push_back(static_cast<char>(p[x].g));
        row.push_back(static_cast<char>(p[x].b));
      }
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(out);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: split_channels FILE OUTDIR\n";
    return 2;
  }
  vx::TVantrixIO io;
  try {
    // By the file's extension; when that reader declines, by the file's content. A file that
    // cannot be opened raises EVXException; a file that does not load says why in LoadError().
    if (!io.LoadFromFile(argv[1], true)) {
      std::cerr << "split_channels: " << argv[1] << ": " << io.LoadError() << '\n';
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "split_channels: " << argv[1] << ": " << e.what() << '\n';
    return 1;
  }
  vx::TVXBitmap& image = *io.VXBitmap();
  image.SetPixelFormat(vx::vx24RGB);  // whatever the file held

  vx::TVXBitmap red, green, blue, merged;
  vx::SplitChannelsRGB(image, red, green, blue);
  vx::MergeChannelsRGB(merged, red, green, blue);

  const fs::path dir = argv[2];
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!WritePNM(red, dir / "red.pgm", true) || !WritePNM(green, dir / "green.pgm", true) ||
      !WritePNM(blue, dir / "blue.pgm", true) || !WritePNM(merged, dir / "merged.ppm", false)) {
    std::cerr << "split_channels: cannot write into " << dir << '\n';
    return 1;
  }
  return 0;
}
