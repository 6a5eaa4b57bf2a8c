// vantrix: the command-line face of the library.
//
//   vantrix info [--json] FILE                 what the file is and what loading it gives
//   vantrix dump [--index N] [--rgb] FILE OUT.pam
//                                              the loaded bitmap as PAM (P7)
//   vantrix split FILE DIR                     DIR/red.pgm, green.pgm, blue.pgm and merged.ppm
//   vantrix resize [--filter NAME] FILE OUT.pam W H
//                                              the image resampled to W x H, written as PAM
//   vantrix --help | --version
//
// Options may stand anywhere after the command (and before it); "--index N" and "--index=N" are
// the same; "--" ends the options, so that a file may be called "--rgb".
// Exit status: 0 done; 1 the file could not be loaded ("vantrix: FILE: <reason>" on stderr);
// 2 bad usage (unknown command or option, missing or extra arguments).

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "base/version.h"
#include "bitmap/bitmap.h"
#include "bitmap/cms.h"
#include "codecs/dicom/dicom_text.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/io_params_props.h"
#include "io/vantrix_io.h"
#include "proc/channel_split.h"
#include "proc/resample_size.h"
#include "proc/vantrix_proc.h"
#include "settings/global_settings.h"
#include "tools/json_text.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

constexpr int kDone = 0, kLoadFailed = 1, kUsage = 2;

void PrintUsage(std::ostream& out) {
  out << "usage: vantrix info [--json] FILE\n"
      << "       vantrix dump [--index N] [--rgb] FILE OUT.pam\n"
      << "       vantrix split FILE DIR\n"
      << "       vantrix resize [--filter NAME] FILE OUT.pam W H\n"
      << "       vantrix --help | --version\n";
}

// Resample filters by name: the enumeration's names without "rf", compared without case.
constexpr std::pair<const char*, TResampleFilter> kFilters[] = {
    {"none", rfNone},       {"triangle", rfTriangle},     {"hermite", rfHermite},       {"bell", rfBell},
    {"bspline", rfBSpline}, {"lanczos3", rfLanczos3},     {"mitchell", rfMitchell},     {"nearest", rfNearest},
    {"linear", rfLinear},   {"fastlinear", rfFastLinear}, {"bilinear", rfBilinear},     {"bicubic", rfBicubic},
    {"projectbw", rfProjectBW}, {"projectwb", rfProjectWB}};

std::string FilterNames() {
  std::string s;
  for (const auto& f : kFilters) s += (s.empty() ? "" : ", ") + std::string(f.first);
  return s;
}

std::optional<TResampleFilter> FilterByName(std::string n) {
  for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (n.rfind("rf", 0) == 0) n = n.substr(2);
  for (const auto& f : kFilters)
    if (n == f.first) return f.second;
  return std::nullopt;
}

void PrintHelp() {
  PrintUsage(std::cout);
  std::cout << "\n"
            << "  info FILE           print what FILE is and what loading it gives, as \"key: value\" lines\n"
            << "                      (with --json as one JSON object of the same keys)\n"
            << "  dump FILE OUT.pam   load FILE as the demo's \"Open...\" does and write the image as PAM\n"
            << "  split FILE DIR      write the red, green and blue channels and their merge into DIR\n"
            << "  resize FILE OUT.pam W H\n"
            << "                      resample the image to W x H (0 keeps a side, -1 follows the other\n"
            << "                      side's scale, -N is N) and write it as PAM, alpha included\n"
            << "\n"
            << "options (anywhere after the command):\n"
            << "  --index N, --index=N   dump: the image N (from 0) of a file holding several\n"
            << "  --rgb                  dump: always 8-bit RGB\n"
            << "  --json                 info: the fields as one JSON object\n"
            << "  --filter NAME          resize: the resample filter, one of " << FilterNames() << "\n"
            << "                         (default: the library's default resample filter)\n"
            << "  --help                 this text\n"
            << "  --version              the program's version\n"
            << "  --                     the arguments after it are no options\n"
            << "\n"
            << "exit status: 0 done, 1 the file could not be loaded (the reason is printed), 2 bad usage\n";
}

int Usage(const std::string& why) {
  std::cerr << "vantrix: " << why << "\n";
  PrintUsage(std::cerr);
  return kUsage;
}

// The command line taken apart: the command, its operands and the options, in any order.
struct TCommandLine {
  bool help = false, version = false;
  std::vector<std::string> words;  // the command, then its operands
  std::optional<int> index;
  bool rgb = false;
  bool json = false;
  std::optional<TResampleFilter> filter;
};

// "-1", "-20": a negative number is an operand (a size), not an option.
bool IsNegativeNumber(const std::string& a) {
  return a.size() > 1 && a[0] == '-' && a.find_first_not_of("0123456789", 1) == std::string::npos;
}

// The value of the option argv[i] (spelled a): after its "=" (at eq), else the next argument
// (i moves on to it); false when there is none.
bool OptionValue(const std::string& a, size_t eq, int argc, char** argv, int& i, std::string& v) {
  if (eq != std::string::npos) {
    v = a.substr(eq + 1);
    return true;
  }
  if (i + 1 >= argc) return false;
  v = argv[++i];
  return true;
}

// Parses argv[1..]; false with the reason on a usage error. --help and --version end the parse.
bool Parse(int argc, char** argv, TCommandLine& cl, std::string& why) {
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!options || a == "-" || a.rfind('-', 0) != 0 || IsNegativeNumber(a)) {
      cl.words.push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    // "--name=value" carries its value; short options never do.
    const size_t eq = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    const bool inlineValue = eq != std::string::npos;
    const std::string name = a.substr(0, eq);
    if (name == "--help" || name == "-h" || name == "--version" || name == "--rgb" || name == "--json") {
      if (inlineValue) {
        why = "option " + name + " takes no value";
        return false;
      }
      if (name == "--rgb" || name == "--json") {
        (name == "--rgb" ? cl.rgb : cl.json) = true;
        continue;
      }
      (name == "--version" ? cl.version : cl.help) = true;
      return true;
    }
    if (name == "--filter") {
      std::string v;
      if (!OptionValue(a, eq, argc, argv, i, v)) {
        why = "option --filter needs a name";
        return false;
      }
      cl.filter = FilterByName(v);
      if (!cl.filter) {
        why = "unknown filter \"" + v + "\" (one of " + FilterNames() + ")";
        return false;
      }
      continue;
    }
    if (name == "--index") {
      std::string v;
      if (!OptionValue(a, eq, argc, argv, i, v)) {
        why = "option --index needs a number";
        return false;
      }
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || end != v.c_str() + v.size() || n < 0 || n > 65535) {
        why = "option --index needs a number from 0 to 65535, not \"" + v + "\"";
        return false;
      }
      cl.index = static_cast<int>(n);
      continue;
    }
    why = "unknown option " + a;
    return false;
  }
  return true;
}

// Loads as the demo's "Open..." does: by extension, retrying by content. False with the reason.
bool Load(TVantrixIO& io, const std::string& file, int index, std::string& why) {
  io.Params().SetImageIndex(index);
  try {
    if (io.LoadFromFile(file, true)) return true;
  } catch (const std::exception&) {
    // A file that cannot be opened raises; its reason is the loader's, as for any failed load.
  }
  why = io.LoadError();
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

// A metadata text as one line: the NUL padding at its end dropped, other control characters
// (a NUL inside an Exif text, a line break in a caption) shown as blanks.
std::string MetaText(std::string v) {
  while (!v.empty() && (v.back() == '\0' || v.back() == ' ')) v.pop_back();
  for (char& c : v)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return v;
}

// One line of `info`: a key and its value, which JSON writes as a number, a boolean or a string.
struct TInfoField {
  enum TKind { kText, kNumber, kYesNo } Kind;
  std::string Key, Value;  // kYesNo: "yes" or "no"
};

// "key: value" lines, or one JSON object with the same keys in the same order.
void PrintInfo(const std::vector<TInfoField>& fields, bool json) {
  if (!json) {
    for (const TInfoField& f : fields) std::cout << f.Key << ": " << f.Value << '\n';
    return;
  }
  std::cout << "{";
  for (size_t i = 0; i < fields.size(); ++i) {
    const TInfoField& f = fields[i];
    std::cout << (i ? ",\n  " : "\n  ") << VXJsonQuote(f.Key) << ": ";
    if (f.Kind == TInfoField::kNumber) std::cout << f.Value;
    else if (f.Kind == TInfoField::kYesNo) std::cout << (f.Value == "yes" ? "true" : "false");
    else std::cout << VXJsonQuote(f.Value);
  }
  std::cout << "\n}\n";
}

int Info(const std::string& file, bool json) {
  TVantrixIO io;
  std::string why;
  if (!Load(io, file, 0, why)) return Fail(file, why);
  TVXBitmap& b = *io.VXBitmap();
  TIOParams& p = io.ActiveParams();
  const TVXFileFormatInfo* e = VXFileFormatByType(p.FileType());
  using F = TInfoField;
  auto number = [](auto v) { return std::to_string(v); };
  std::vector<TInfoField> fields = {
      {F::kText, "file", file},
      {F::kText, "format", e ? e->FullName() : std::string()},
      {F::kNumber, "format_id", number(p.FileType())},
      {F::kNumber, "width", number(b.Width())},
      {F::kNumber, "height", number(b.Height())},
      {F::kText, "pixel_format", VXPixelFormatName(b.PixelFormat())},
      {F::kYesNo, "alpha", b.HasAlphaChannel() ? "yes" : "no"},
      {F::kNumber, "bits_per_sample", number(p.BitsPerSample())},
      {F::kNumber, "samples_per_pixel", number(p.SamplesPerPixel())},
      {F::kNumber, "dpi_x", number(p.DpiX())},
      {F::kNumber, "dpi_y", number(p.DpiY())},
      {F::kNumber, "image_count", number(p.ImageCount())},
  };
  // The colour profile the file carries: its description and size.
  if (p.HasInputICCProfile()) {
    const TVXICC& icc = *p.InputICCProfile();
    const std::string name = icc.IsSRGB() ? "sRGB" : VXICCDescription(icc.Raw().data(), icc.Raw().size());
    fields.push_back({F::kText, "icc_profile", name.empty() ? "(no description)" : MetaText(name)});
    fields.push_back({F::kNumber, "icc_profile_bytes", number(icc.Raw().size())});
  }
  const char* prefix = FormatPrefix(p.FileType());
  const TVXMetaInfoItems meta = p.ContainsInfo();
  // An Exif field at its default stands for a tag the file does not hold.
  const TIOParams defaults;
  // Keys as the properties are named in code ("BMP_Version"); the prefixes match that spelling.
  for (const std::string& key : VXParamsDeclaredNames()) {
    const bool exif = key.rfind("EXIF_", 0) == 0;
    bool show = prefix && key.rfind(prefix, 0) == 0;
    if (exif && meta.contains(vxrEXIF)) show = true;
    if (key.rfind("XMP_", 0) == 0 && meta.contains(vxrXMP)) show = true;
    if (!show) continue;
    std::string v = p.GetProperty(key);
    if (exif) {
      if (v == defaults.GetProperty(key)) continue;
      v = MetaText(v);
    }
    if (!v.empty()) fields.push_back({F::kText, key, v});
  }
  // IPTC data sets as "IPTC_<record>:<data set>" (keywords joined by ", ").
  std::vector<std::pair<int, int>> listed;
  for (int i = 0; i < p.IPTC_Info().Count(); ++i) {
    const std::pair<int, int> id{p.IPTC_Info().GetRecordNumber(i), p.IPTC_Info().GetDataSet(i)};
    if (std::find(listed.begin(), listed.end(), id) != listed.end()) continue;
    listed.push_back(id);
    const std::string v = MetaText(p.ReadIPTCField(id.first, id.second));
    if (!v.empty()) fields.push_back({F::kText, "IPTC_" + std::to_string(id.first) + ":" + std::to_string(id.second), v});
  }
  for (const auto& [key, value] : VXDicomTagLines(p.DICOM_Tags())) fields.push_back({F::kText, key, value});
  PrintInfo(fields, json);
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

int Dump(const std::vector<std::string>& args, int index, bool rgb) {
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

// A size operand: an integer from -2^31 + 1 to 2^31 - 1.
bool ParseSize(const std::string& v, int& out) {
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(v.c_str(), &end, 10);
  if (v.empty() || end != v.c_str() + v.size() || errno != 0 || n < -2147483647LL || n > 2147483647LL) return false;
  out = static_cast<int>(n);
  return true;
}

int Resize(const std::vector<std::string>& args, std::optional<TResampleFilter> filter) {
  int w = 0, h = 0;
  if (!ParseSize(args[2], w) || !ParseSize(args[3], h))
    return Usage("resize needs W and H as whole numbers, not \"" + args[2] + "\" \"" + args[3] + "\"");
  if (w < 0 && h < 0) return Usage("resize: W and H cannot both be negative");
  TVantrixIO io;
  std::string why;
  if (!Load(io, args[0], 0, why)) return Fail(args[0], why);
  TVXBitmap& b = *io.VXBitmap();
  int ew = w, eh = h;
  VXResampleTargetSize(b.Width(), b.Height(), ew, eh, false);
  if (!VXImageSizeAllowed(ew, eh))
    return Fail(args[0], std::to_string(ew) + "x" + std::to_string(eh) + " is more than the " +
                             std::to_string(VXGlobalSettings().MaxImagePixels()) + " pixels an image may have");
  auto proc = TVantrixProc::CreateFromBitmap(&b);
  proc->Resample(w, h, filter.value_or(VXGlobalSettings().DefaultResampleFilter()), false);
  if (b.Width() != ew || b.Height() != eh)
    return Fail(args[0], "the image could not be resized to " + std::to_string(ew) + "x" + std::to_string(eh));
  if (!WritePAM(b, args[1], false)) {
    std::cerr << "vantrix: cannot write " << args[1] << '\n';
    return kLoadFailed;
  }
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  TCommandLine cl;
  std::string why;
  if (!Parse(argc, argv, cl, why)) return Usage(why);
  if (cl.help) {
    PrintHelp();
    return kDone;
  }
  if (cl.version) {
    std::cout << "vantrix " << VXVersion() << '\n';
    return kDone;
  }
  if (cl.words.empty()) return Usage("no command");
  const std::string cmd = cl.words.front();
  const std::vector<std::string> args(cl.words.begin() + 1, cl.words.end());
  if (cmd != "info" && cmd != "dump" && cmd != "split" && cmd != "resize") return Usage("unknown command " + cmd);
  if (cmd != "resize" && cl.filter) return Usage("option --filter is for resize only");
  if (cmd != "dump" && cl.rgb) return Usage("option --rgb is for dump only");
  if (cmd != "dump" && cl.index) return Usage("option --index is for dump only");
  if (cmd != "info" && cl.json) return Usage("option --json is for info only");
  try {
    if (cmd == "info") {
      if (args.size() != 1) return Usage("info needs exactly one FILE");
      return Info(args[0], cl.json);
    }
    if (cmd == "dump") {
      if (args.size() != 2) return Usage("dump needs FILE and OUT.pam");
      return Dump(args, cl.index.value_or(0), cl.rgb);
    }
    if (cmd == "resize") {
      if (args.size() != 4) return Usage("resize needs FILE, OUT.pam, W and H");
      return Resize(args, cl.filter);
    }
    if (args.size() != 2) return Usage("split needs FILE and DIR");
    return Split(args);
  } catch (const std::exception& e) {
    std::cerr << "vantrix: " << e.what() << '\n';
    return kLoadFailed;
  }
}
