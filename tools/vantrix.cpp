// vantrix: the command-line face of the library.
//
//   vantrix info [--json] FILE                 what the file is and what loading it gives
//   vantrix dump [--index N] [--rgb] FILE OUT.pam
//                                              the loaded bitmap as PAM (P7)
//   vantrix split FILE DIR                     DIR/red.pgm, green.pgm, blue.pgm and merged.ppm
//   vantrix resize [--filter NAME] FILE OUT.pam W H
//                                              the image resampled to W x H, written as PAM
//   vantrix convert [--format NAME] [--index N] [--quality Q] [--compression NAME] IN OUT
//                                              IN saved as OUT in the format OUT's extension (or
//                                              --format) names; OUT "-" is standard output; a
//                                              file of several images (without --index) keeps
//                                              them all when OUT's format holds several
//   vantrix --help | --version
//
// Options may stand anywhere after the command (and before it); "--index N" and "--index=N" are
// the same; "--" ends the options, so that a file may be called "--rgb".
// Exit status: 0 done; 1 the file could not be loaded or saved ("vantrix: FILE: <reason>" on stderr);
// 2 bad usage (unknown command or option, missing or extra arguments).

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "base/version.h"
#include "codecs/pnm/pnm_writer.h"
#include "bitmap/bitmap.h"
#include "bitmap/cms.h"
#include "codecs/dicom/dicom_text.h"
#include "io/file_formats.h"
#include "io/format_descriptor.h"
#include "io/io_params.h"
#include "io/io_params_props.h"
#include "io/image_list.h"
#include "io/vantrix_io.h"
#include "io/writer.h"
#include "proc/channel_split.h"
#include "proc/resample_size.h"
#include "proc/vantrix_proc.h"
#include "settings/global_settings.h"
#include "tools/convert_options.h"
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
      << "       vantrix convert [--format NAME] [--index N] [--quality Q] [--compression NAME] IN OUT\n"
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

// The compression names of the formats that have a choice, one format a line.
std::string CompressionHelp() {
  std::string s;
  const std::pair<int32_t, const char*> formats[] = {{fftBMP, "bmp"},      {fftPCX, "pcx"},   {fftTGA, "tga"},
                                                     {fftPNG, "png"},      {fftPXM, "pnm"},   {fftTIFF, "tiff"},
                                                     {fftDICOM, "dicom"}, {fftPS, "ps"},     {fftPDF, "pdf"},
                                                     {fftHEIF, "heic/avif"}, {fftWEBP, "webp"}};
  for (const auto& [id, name] : formats)
    s += "\n                           " + std::string(name) + ": " + VXCompressionNameList(id);
  return s;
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
            << "  convert IN OUT      load IN as dump does and save it as OUT, in the format OUT's extension\n"
            << "                      names (.png, .bmp, .ppm, .pgm, .pbm, .pam, .wbmp ...); OUT - writes to\n"
            << "                      standard output (then --format is needed); PNG rows get the filter\n"
            << "                      that suits each; without --index, every image of a file of several\n"
            << "                      (an animation's frames) goes to a format that holds several (GIF, WebP)\n"
            << "\n"
            << "options (anywhere after the command):\n"
            << "  --index N, --index=N   dump, convert: the image N (from 0) of a file holding several\n"
            << "  --rgb                  dump: always 8-bit RGB\n"
            << "  --json                 info: the fields as one JSON object\n"
            << "  --filter NAME          resize: the resample filter, one of " << FilterNames() << "\n"
            << "                         (default: the library's default resample filter)\n"
            << "  --format NAME          convert: the format to write, an extension (png, ppm, pam ...)\n"
            << "                         or a format's name (\"Portable Network Graphics\")\n"
            << "  --quality Q            convert: 1 to 100, the quality of the lossy codings\n"
            << "  --compression NAME     convert: the format's compression, by format:" << CompressionHelp() << "\n"
            << "  --help                 this text\n"
            << "  --version              the program's version\n"
            << "  --                     the arguments after it are no options\n"
            << "\n"
            << "exit status: 0 done, 1 the file could not be loaded or saved (the reason is printed),\n"
            << "             2 bad usage\n";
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
  std::optional<std::string> format, compression;  // convert
  std::optional<int> quality;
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
    if (name == "--format" || name == "--compression") {
      std::string v;
      if (!OptionValue(a, eq, argc, argv, i, v) || v.empty()) {
        why = "option " + name + " needs a name";
        return false;
      }
      (name == "--format" ? cl.format : cl.compression) = v;
      continue;
    }
    if (name == "--quality") {
      std::string v;
      if (!OptionValue(a, eq, argc, argv, i, v)) {
        why = "option --quality needs a number";
        return false;
      }
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || end != v.c_str() + v.size() || n < 1 || n > 100) {
        why = "option --quality needs a number from 1 to 100, not \"" + v + "\"";
        return false;
      }
      cl.quality = static_cast<int>(n);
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
  const char* prefix = VXFormatParamPrefix(p.FileType());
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

// Writes the bitmap through the library's portable pixmap writer as the kind given, without the
// loaded file's metadata; false with the save's reason.
bool SavePortable(TVXBitmap& b, const std::string& out, TIOPXMKind kind, std::string& why) {
  TVantrixIO io;
  io.SetAttachedVXBitmap(&b);
  io.ActiveParams().SetPXM_Kind(kind);
  if (io.SaveToFile(out, fftPXM)) return true;
  why = io.SaveError();
  return false;
}

// The image in 8-bit RGB as the converting pixel accessor gives it, its alpha channel kept.
std::unique_ptr<TVXBitmap> RGB24Copy(TVXBitmap& b) {
  auto c = std::make_unique<TVXBitmap>();
  if (!c->Allocate(b.Width(), b.Height(), vx24RGB)) throw EVXException("not enough memory for the image");
  for (int y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<TRGB*>(c->ScanLine(y));
    for (int x = 0; x < b.Width(); ++x) row[x] = b.Pixels(x, y);
  }
  if (TVXBitmap* a = b.AlphaChannelOpt()) c->AlphaChannel()->Assign(a);
  return c;
}

int Dump(const std::vector<std::string>& args, int index, bool rgb) {
  TVantrixIO io;
  std::string why;
  if (!Load(io, args[0], index, why)) return Fail(args[0], why);
  TVXBitmap* b = io.VXBitmap();
  std::unique_ptr<TVXBitmap> copy;
  if (rgb && b->PixelFormat() != vx24RGB) b = (copy = RGB24Copy(*b)).get();
  if (!SavePortable(*b, args[1], ioPXM_PAM, why)) return Fail(args[1], why);
  return kDone;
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
  const std::pair<TVXBitmap*, const char*> files[] = {{&r, "red.pgm"}, {&g, "green.pgm"}, {&b, "blue.pgm"}, {&merged, "merged.ppm"}};
  for (const auto& [bitmap, name] : files) {
    const std::string out = (dir / name).string();
    if (!SavePortable(*bitmap, out, bitmap == &merged ? ioPXM_PPM : ioPXM_PGM, why)) return Fail(out, why);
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
  if (!SavePortable(b, args[1], ioPXM_PAM, why)) return Fail(args[1], why);
  return kDone;
}

// convert: OUT's format from --format or its extension; usage errors before anything is loaded.
// OUT "-" goes to standard output. The loaded file's parameters (its metadata among them) are the
// save's, with the options' changes.
int Convert(const std::vector<std::string>& args, const TCommandLine& cl) {
  const std::string& in = args[0];
  const std::string& out = args[1];
  const bool toStdout = out == "-";
  TVXConvertFormat format;
  if (cl.format) {
    format = VXConvertFormatByName(*cl.format);
    if (!format.FileType) return Usage("unknown format \"" + *cl.format + "\"");
  } else if (toStdout) {
    return Usage("convert to standard output needs --format");
  } else {
    format = VXConvertFormatOfFile(out);
    if (!format.FileType) return Usage("the extension of " + out + " names no image format (use --format)");
  }
  TIOParams options;  // the options' changes, checked before the load
  if (cl.compression && !VXApplyCompression(format.FileType, *cl.compression, options)) {
    const std::string names = VXCompressionNameList(format.FileType);
    const TVXFileFormatInfo* e = VXFileFormatByType(format.FileType);
    return Usage("unknown compression \"" + *cl.compression + "\" for " + (e ? e->FullName() : std::string("the format")) +
                 (names.empty() ? " (it has no choice)" : " (one of " + names + ")"));
  }
  TVantrixIO io;
  std::string why;
  if (!Load(io, in, cl.index.value_or(0), why)) return Fail(in, why);
  TIOParams& p = io.ActiveParams();
  // Without --index, a file of several images (an animation) saved in a format that holds several
  // keeps them all, each with its own record (its frame's delay); the options go to the file's.
  TVXImageList images;
  const bool all = !cl.index && p.ImageCount() > 1 && VXBuiltinWriteImagesFunction(format.FileType);
  if (all && !io.LoadImagesFromFile(in, images)) return Fail(in, io.LoadError());
  if (format.AV1) p.SetHEIF_Codec(ioHEIF_AV1);
  if (cl.compression) VXApplyCompression(format.FileType, *cl.compression, p);
  if (cl.quality) VXApplyQuality(*cl.quality, p);
  // A kind named by --format (or by a .pam OUT, which the registry does not list) is the writer's.
  if (format.FileType == fftPXM) p.SetPXM_Kind(format.PXMKind);
  // A converted PNG is filtered row by row as suits each row (the record's default, no
  // filter, makes photographs about twice as large).
  if (format.FileType == fftPNG) p.SetPNG_Filter(ioPNG_FILTER_ALL);
  bool ok = false;
  std::vector<uint8_t> bytes;
  if (all) ok = toStdout ? io.SaveImagesToBuffer(bytes, images, format.FileType) : io.SaveImagesToFile(out, images, format.FileType);
  else if (toStdout) ok = io.SaveToBuffer(bytes, format.FileType);
  else ok = io.SaveToFile(out, format.FileType);
  if (!ok) return Fail(out, io.SaveError().empty() ? std::string("the image could not be saved") : io.SaveError());
  if (toStdout) {
    std::cout.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::cout.flush();
    if (!std::cout) return Fail(out, "standard output could not be written");
  }
  for (const std::string& w : p.Warnings()) std::cerr << "vantrix: " << out << ": " << w << '\n';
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
  if (cmd != "info" && cmd != "dump" && cmd != "split" && cmd != "resize" && cmd != "convert")
    return Usage("unknown command " + cmd);
  if (cmd != "resize" && cl.filter) return Usage("option --filter is for resize only");
  if (cmd != "dump" && cl.rgb) return Usage("option --rgb is for dump only");
  if (cmd != "dump" && cmd != "convert" && cl.index) return Usage("option --index is for dump and convert only");
  if (cmd != "info" && cl.json) return Usage("option --json is for info only");
  if (cmd != "convert" && (cl.format || cl.quality || cl.compression))
    return Usage(std::string("option --") + (cl.format ? "format" : cl.quality ? "quality" : "compression") +
                 " is for convert only");
  try {
    if (cmd == "info") {
      if (args.size() != 1) return Usage("info needs exactly one FILE");
      return Info(args[0], cl.json);
    }
    if (cmd == "dump") {
      if (args.size() != 2) return Usage("dump needs FILE and OUT.pam");
      return Dump(args, cl.index.value_or(0), cl.rgb);
    }
    if (cmd == "convert") {
      if (args.size() != 2) return Usage("convert needs IN and OUT");
      return Convert(args, cl);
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
