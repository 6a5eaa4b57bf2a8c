// vantrix: the command-line face of the library.
//
//   vantrix info FILE                         what the file is and what loading it gives
//   vantrix dump FILE OUT.pam [--index N] [--rgb]
//                                             the loaded bitmap as PAM (P7)
//   vantrix split FILE DIR                    DIR/red.pgm, green.pgm, blue.pgm and merged.ppm
//
// Exit status: 0 done; 1 the file could not be loaded (one line on stderr saying why); 2 bad usage.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "base/exception.h"
#include "bitmap/bitmap.h"
#include "io/detect.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/io_params_props.h"
#include "io/vantrix_io.h"
#include "proc/channel_split.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

constexpr int kDone = 0, kLoadFailed = 1, kUsage = 2;

int Usage(const std::string& why) {
  std::cerr << "vantrix: " << why << "\n"
            << "usage: vantrix info FILE\n"
            << "       vantrix dump FILE OUT.pam [--index N] [--rgb]\n"
            << "       vantrix split FILE DIR\n";
  return kUsage;
}

// Loads as the demo's "Open..." does: by extension, retrying by content. False with a reason.
bool Load(TVantrixIO& io, const std::string& file, int index, std::string& why) {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    why = "no such file";
    return false;
  }
  if (fs::is_directory(file, ec)) {
    why = "is a directory";
    return false;
  }
  io.Params().SetImageIndex(index);
  try {
    if (io.LoadFromFile(file, true)) return true;
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
  const int32_t type = io.Params().FileType;
  if (type == 0 && VXDetectFileFormat(file, dmContentOnly) == 0 && VXFileTypeFromFileName(file) == 0) why = "unknown or unsupported file format";
  else why = "cannot read the image (corrupt, truncated or unsupported variant)";
  return false;
}

int Fail(const std::string& file, const std::string& why) {
  std::cerr << "vantrix: " << file << ": " << why << '\n';
  return kLoadFailed;
}

const char* FormatPrefix(int32_t id) {
  switch (id) {
    case fftTIFF: return "TIFF_";
    case fftGIF: return "GIF_";
    case fftJPEG: return "JPEG_";
    case fftPCX: return "PCX_";
    case fftBMP: return "BMP_";
    case fftICO: return "ICO_";
    case fftCUR: return "CUR_";
    case fftPNG: return "PNG_";
    case fftTGA: return "TGA_";
    case fftPXM: return "PXM_";
    case fftJP2: case fftJ2K: return "J2000_";
    case fftDCX: return "DCX_";
    case fftPSD: return "PSD_";
    case fftDICOM: return "DICOM_";
    case fftHDP: return "HDP_";
    default: return nullptr;
  }
}

int Info(const std::string& file) {
  TVantrixIO io;
  std::string why;
  if (!Load(io, file, 0, why)) return Fail(file, why);
  TVXBitmap& b = *io.VXBitmap();
  TIOParams& p = io.ActiveParams();
  const TVXFileFormatInfo* e = VXFileFormatByType(p.FileType);
  std::cout << "file: " << file << '\n'
            << "format: " << (e ? e->FullName : std::string()) << '\n'
            << "format_id: " << p.FileType << '\n'
            << "width: " << b.Width() << '\n'
            << "height: " << b.Height() << '\n'
            << "pixel_format: " << VXPixelFormatName(b.PixelFormat()) << '\n'
            << "alpha: " << (b.HasAlphaChannel() ? "yes" : "no") << '\n'
            << "bits_per_sample: " << p.BitsPerSample << '\n'
            << "samples_per_pixel: " << p.SamplesPerPixel << '\n'
            << "dpi_x: " << p.DpiX() << '\n'
            << "dpi_y: " << p.DpiY() << '\n'
            << "image_count: " << p.ImageCount() << '\n';
  const char* prefix = FormatPrefix(p.FileType);
  const TVXMetaInfoItems meta = p.ContainsInfo();
  // Keys as the properties are named in code ("BMP_Version"); the prefixes match that spelling.
  for (const std::string& key : VXParamsDeclaredNames()) {
    bool show = prefix && key.rfind(prefix, 0) == 0;
    if (key.rfind("EXIF_", 0) == 0 && meta.contains(vxrEXIF)) show = true;
    if (key.rfind("XMP_", 0) == 0 && meta.contains(vxrXMP)) show = true;
    if (!show) continue;
    const std::string v = p.GetProperty(key);
    if (!v.empty()) std::cout << key << ": " << v << '\n';
  }
  return kDone;
}

// A vx8p image whose palette entries are all grey.
bool GreyPalette(TVXBitmap& b) {
  for (int i = 0; i < b.GetPaletteLength(); ++i) {
    TRGB c = b.GetPalette(i);
    if (c.r != c.g || c.g != c.b) return false;
  }
  return true;
}

bool WritePAM(TVXBitmap& b, const std::string& out, bool rgb) {
  const TVXPixelFormat pf = b.PixelFormat();
  const bool grey = !rgb && (pf == vx1g || pf == vx8g || pf == vx16g || (pf == vx8p && GreyPalette(b)));
  const bool wide = !rgb && (pf == vx16g || pf == vx48RGB);
  const bool alpha = b.HasAlphaChannel();
  const int depth = (grey ? 1 : 3) + (alpha ? 1 : 0);
  std::ofstream f(out, std::ios::binary);
  if (!f) return false;
  f << "P7\nWIDTH " << b.Width() << "\nHEIGHT " << b.Height() << "\nDEPTH " << depth << "\nMAXVAL "
    << (wide ? 65535 : 255) << "\nTUPLTYPE " << (grey ? "GRAYSCALE" : "RGB") << (alpha ? "_ALPHA" : "")
    << "\nENDHDR\n";
  std::vector<uint8_t> row;
  const int w = b.Width();
  for (int y = 0; y < b.Height(); ++y) {
    row.clear();
    auto put = [&](unsigned v) {
      if (wide) row.push_back(static_cast<uint8_t>(v >> 8));
      row.push_back(static_cast<uint8_t>(v));
    };
    for (int x = 0; x < w; ++x) {
      if (grey) {
        if (pf == vx1g) put(b.Pixels_vx1g(x, y) ? 255 : 0);
        else if (pf == vx16g) put(b.Pixels_vx16g(x, y));
        else if (pf == vx8p) put(b.GetPalette(b.Pixels_vx8(x, y)).r);
        else put(b.Pixels_vx8(x, y));
      } else if (wide) {
        TRGB48 c = b.Pixels_vx48RGB(x, y);
        put(c.r); put(c.g); put(c.b);
      } else {
        TRGB c = b.Pixels(x, y);
        put(c.r); put(c.g); put(c.b);
      }
      if (alpha) put(wide ? b.Alpha(x, y) * 257u : b.Alpha(x, y));
    }
    f.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(f);
}

int Dump(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage("dump needs FILE and OUT.pam");
  int index = 0;
  bool rgb = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--rgb") {
      rgb = true;
    } else if (args[i] == "--index" && i + 1 < args.size()) {
      char* end = nullptr;
      const long v = std::strtol(args[i + 1].c_str(), &end, 10);
      if (end == args[i + 1].c_str() || *end != 0 || v < 0 || v > 65535) return Usage("--index needs a number >= 0");
      index = static_cast<int>(v);
      ++i;
    } else {
      return Usage("unknown option " + args[i]);
    }
  }
  TVantrixIO io;
  std::string why;
  if (!Load(io, args[0], index, why)) return Fail(args[0], why);
  if (!WritePAM(*io.VXBitmap(), args[1], rgb)) {
    std::cerr << "vantrix: cannot write " << args[1] << '\n';
    return kLoadFailed;
  }
  return kDone;
}

bool WritePNM(TVXBitmap& b, const fs::path& file, bool grey) {
  std::ofstream f(file, std::ios::binary);
  if (!f) return false;
  f << (grey ? "P5\n" : "P6\n") << b.Width() << ' ' << b.Height() << "\n255\n";
  std::vector<uint8_t> row;
  for (int y = 0; y < b.Height(); ++y) {
    row.clear();
    const auto* p = static_cast<const TRGB*>(b.ScanLine(y));
    for (int x = 0; x < b.Width(); ++x) {
      row.push_back(p[x].r);
      if (!grey) {
        row.push_back(p[x].g);
        row.push_back(p[x].b);
      }
    }
    f.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(f);
}

int Split(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage("split needs FILE and DIR");
  TVantrixIO io;
  std::string why;
  if (!Load(io, args[0], 0, why)) return Fail(args[0], why);
  TVXBitmap& src = *io.VXBitmap();
  if (src.PixelFormat() != vx24RGB) src.SetPixelFormat(vx24RGB);
  const fs::path dir = args[1];
  std::error_code ec;
  fs::create_directories(dir, ec);
  TVXBitmap r, g, b, merged;
  SplitChannelsRGB(src, r, g, b);
  MergeChannelsRGB(merged, r, g, b);
  if (!WritePNM(r, dir / "red.pgm", true) || !WritePNM(g, dir / "green.pgm", true) ||
      !WritePNM(b, dir / "blue.pgm", true) || !WritePNM(merged, dir / "merged.ppm", false)) {
    std::cerr << "vantrix: cannot write into " << dir.string() << '\n';
    return kLoadFailed;
  }
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no command");
  const std::string cmd = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (cmd == "info") {
      if (args.size() != 1) return Usage("info needs exactly one FILE");
      return Info(args[0]);
    }
    if (cmd == "dump") return Dump(args);
    if (cmd == "split") return Split(args);
  } catch (const std::exception& e) {
    std::cerr << "vantrix: " << e.what() << '\n';
    return kLoadFailed;
  }
  return Usage("unknown command " + cmd);
}
