// The PBM/PGM/PPM/PAM writer (see pnm_writer.h).
//
// The file is encoded into a block of memory a row at a time and the block goes to the stream
// whenever it is full (codecs/common/block_output.h): the pixels are read once, straight from the
// bitmap's rows, and converted on the way (no copy of the image, except the 1-bit one a PBM of
// another pixel format needs).
#include "codecs/pnm/pnm_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/color_convert.h"
#include "codecs/common/block_output.h"
#include "codecs/common/byte_rows.h"
#include "codecs/common/row_progress.h"
#include "codecs/common/write_source.h"
#include "io/file_formats.h"
#include "io/writer.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

enum class TKind { PBM, PGM, PPM, PAM };

const char* KindName(TKind k) {
  switch (k) {
    case TKind::PBM: return "PBM";
    case TKind::PGM: return "PGM";
    case TKind::PPM: return "PPM";
    default: return "PAM";
  }
}

// Encoded bytes go to the stream in blocks of about this size: few calls on the stream, and a
// block that is still in the processor's cache when the stream copies it.
constexpr size_t kBlockBytes = size_t(256) * 1024;
// The longest line of a text raster, as the format asks.
constexpr size_t kLineLength = 70;

// A text raster's lines: tokens separated by blanks (or, for bilevel digits, by nothing), a line
// ended before it would grow past kLineLength.
class TTextLines {
public:
  TTextLines(std::string& Text, bool Blanks) : fText(Text), fBlanks(Blanks) {}
  void Token(const char* Begin, size_t Length) {
    const size_t gap = fColumn && fBlanks ? 1 : 0;
    if (fColumn && fColumn + gap + Length > kLineLength) EndLine();
    else if (gap) fText += ' ';
    fText.append(Begin, Length);
    fColumn += (fColumn ? gap : 0) + Length;
  }
  void Number(unsigned Value) {
    char buf[8];
    const auto r = std::to_chars(buf, buf + sizeof buf, Value);
    Token(buf, static_cast<size_t>(r.ptr - buf));
  }
  void EndLine() {
    if (!fColumn) return;
    fText += '\n';
    fColumn = 0;
  }

private:
  std::string& fText;
  bool fBlanks;
  size_t fColumn = 0;
};

bool IsGreyPalette(TVXBitmap& B) {
  for (int i = 0; i < B.GetPaletteLength(); ++i) {
    const TRGB c = B.GetPalette(i);
    if (c.r != c.g || c.g != c.b) return false;
  }
  return true;
}

// Whether the image is grey in its pixel format (a grey PAM, a PGM by default).
bool IsGreyImage(TVXBitmap& B) {
  const TVXPixelFormat pf = B.PixelFormat();
  return pf == vx1g || pf == vx8g || pf == vx16g || (pf == vx8p && IsGreyPalette(B));
}

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Grey of a 16-bit colour by the global grey weights.
inline uint16_t Grey16Of(uint16_t r, uint16_t g, uint16_t b) {
  const TVXVantrixGlobalSettings& s = VXGlobalSettings();
  const int64_t v = (int64_t(r) * s.RedToGrayCoef() + int64_t(g) * s.GreenToGrayCoef() +
                     int64_t(b) * s.BlueToGrayCoef()) / 100;
  return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

// The rows of the image as the file's samples: 8-bit RGB (red first) or grey, 16-bit RGB or grey,
// each read straight from a bitmap row. Conversions follow the bitmap's converting pixel accessor.
class TSampleRows {
public:
  explicit TSampleRows(TVXBitmap& B) : fB(B), fFormat(B.PixelFormat()), fW(B.Width()) {
    if (fFormat == vx8p) {
      for (int i = 0; i < 256; ++i) {
        fPalette[static_cast<size_t>(i)] = B.GetPalette(i);
        const TRGB c = fPalette[static_cast<size_t>(i)];
        fPaletteGrey[static_cast<size_t>(i)] = c.r == c.g && c.g == c.b ? c.r : VXGreyOf(c);
      }
    }
    if (fFormat == vxCMYK) fRGB.resize(static_cast<size_t>(fW));
  }

  // True once a grey row was made from a pixel that had colour.
  bool HadColour() const { return fHadColour; }

  void RGB8(int y, uint8_t* Out) {
    const auto* s = static_cast<const uint8_t*>(fB.ScanLine(y));
    const int w = fW;
    auto put = [&Out](int x, uint8_t r, uint8_t g, uint8_t b) {
      Out[3 * x] = r;
      Out[3 * x + 1] = g;
      Out[3 * x + 2] = b;
    };
    switch (fFormat) {
      case vx1g:
        for (int x = 0; x < w; ++x) {
          const uint8_t v = s[x >> 3] & (0x80 >> (x & 7)) ? 255 : 0;
          put(x, v, v, v);
        }
        break;
      case vx8p:
        for (int x = 0; x < w; ++x) {
          const TRGB c = fPalette[s[x]];
          put(x, c.r, c.g, c.b);
        }
        break;
      case vx8g:
        for (int x = 0; x < w; ++x) put(x, s[x], s[x], s[x]);
        break;
      case vx16g:
        for (int x = 0; x < w; ++x) {
          const auto v = static_cast<uint8_t>(Load16(s + 2 * x) >> 8);
          put(x, v, v, v);
        }
        break;
      case vx24RGB: VXCopySwapRedBlue(s, Out, w); break;
      case vx32f:
        for (int x = 0; x < w; ++x) {
          float f;
          std::memcpy(&f, s + 4 * x, 4);
          const auto v = static_cast<uint8_t>(VXFloatToLevel(f, 255));
          put(x, v, v, v);
        }
        break;
      case vxCMYK:
        VXCMYK2RGBRow(reinterpret_cast<const TCMYK*>(s), fRGB.data(), size_t(w));
        for (int x = 0; x < w; ++x) put(x, fRGB[size_t(x)].r, fRGB[size_t(x)].g, fRGB[size_t(x)].b);
        break;
      case vx48RGB:
        for (int x = 0; x < w; ++x)
          put(x, static_cast<uint8_t>(Load16(s + 6 * x) >> 8), static_cast<uint8_t>(Load16(s + 6 * x + 2) >> 8),
              static_cast<uint8_t>(Load16(s + 6 * x + 4) >> 8));
        break;
      case vxCIELab:
        for (int x = 0; x < w; ++x) {
          TCIELab lab;
          std::memcpy(&lab, s + 3 * x, 3);
          const TRGB c = VXCIELab2RGB(lab);
          put(x, c.r, c.g, c.b);
        }
        break;
      case vx32RGB:
        for (int x = 0; x < w; ++x) put(x, s[4 * x + 2], s[4 * x + 1], s[4 * x]);
        break;
      default: std::memset(Out, 0, size_t(w) * 3); break;
    }
  }

  void Grey8(int y, uint8_t* Out) {
    const auto* s = static_cast<const uint8_t*>(fB.ScanLine(y));
    const int w = fW;
    switch (fFormat) {
      case vx1g:
        for (int x = 0; x < w; ++x) Out[x] = s[x >> 3] & (0x80 >> (x & 7)) ? 255 : 0;
        return;
      case vx8g: std::memcpy(Out, s, size_t(w)); return;
      case vx8p:
        for (int x = 0; x < w; ++x) {
          const TRGB c = fPalette[s[x]];
          if (c.r != c.g || c.g != c.b) fHadColour = true;
          Out[x] = fPaletteGrey[s[x]];
        }
        return;
      case vx16g:
        for (int x = 0; x < w; ++x) Out[x] = static_cast<uint8_t>(Load16(s + 2 * x) >> 8);
        return;
      default: break;
    }
    fRow.resize(size_t(w) * 3);
    RGB8(y, fRow.data());
    for (int x = 0; x < w; ++x) {
      const uint8_t r = fRow[3 * size_t(x)], g = fRow[3 * size_t(x) + 1], b = fRow[3 * size_t(x) + 2];
      if (r == g && g == b) {
        Out[x] = r;
      } else {
        fHadColour = true;
        Out[x] = VXGreyOf(CreateRGB(r, g, b));
      }
    }
  }

  // 16-bit samples come from vx16g and vx48RGB sources only.
  void RGB16(int y, uint16_t* Out) {
    const auto* s = static_cast<const uint8_t*>(fB.ScanLine(y));
    if (fFormat == vx48RGB) {
      std::memcpy(Out, s, size_t(fW) * 6);
      return;
    }
    for (int x = 0; x < fW; ++x) Out[3 * x] = Out[3 * x + 1] = Out[3 * x + 2] = Load16(s + 2 * x);
  }

  void Grey16(int y, uint16_t* Out) {
    const auto* s = static_cast<const uint8_t*>(fB.ScanLine(y));
    if (fFormat == vx16g) {
      std::memcpy(Out, s, size_t(fW) * 2);
      return;
    }
    for (int x = 0; x < fW; ++x) {
      const uint16_t r = Load16(s + 6 * x), g = Load16(s + 6 * x + 2), b = Load16(s + 6 * x + 4);
      if (r == g && g == b) {
        Out[x] = r;
      } else {
        fHadColour = true;
        Out[x] = Grey16Of(r, g, b);
      }
    }
  }

private:
  TVXBitmap& fB;
  const TVXPixelFormat fFormat;
  const int fW;
  std::array<TRGB, 256> fPalette{};
  std::array<uint8_t, 256> fPaletteGrey{};
  std::vector<TRGB> fRGB;
  std::vector<uint8_t> fRow;
  bool fHadColour = false;
};

// What the file holds.
struct TLayout {
  TKind Kind = TKind::PPM;
  bool Plain = false;
  bool Grey = false;   // one colour sample per pixel (PGM, a grey PAM)
  bool Wide = false;   // 16-bit samples
  bool Alpha = false;  // an alpha sample after the colour ones (PAM)
  int Depth() const { return (Grey ? 1 : 3) + (Alpha ? 1 : 0); }
  unsigned MaxValue() const { return Kind == TKind::PBM ? 1 : Wide ? 65535 : 255; }
};

TKind ChooseKind(TVXBitmap& B, TIOParams& P, bool Transparent) {
  switch (P.PXM_Kind()) {
    case ioPXM_PBM: return TKind::PBM;
    case ioPXM_PGM: return TKind::PGM;
    case ioPXM_PPM: return TKind::PPM;
    case ioPXM_PAM: return TKind::PAM;
    default: break;
  }
  switch (VXPXMKindOfExtension(VXExtractFileExt(P.FileName()))) {
    case ioPXM_PBM: return TKind::PBM;
    case ioPXM_PGM: return TKind::PGM;
    case ioPXM_PPM: return TKind::PPM;
    case ioPXM_PAM: return TKind::PAM;
    default: break;
  }
  if (Transparent) return TKind::PAM;
  if (B.PixelFormat() == vx1g) return TKind::PBM;
  return IsGreyImage(B) ? TKind::PGM : TKind::PPM;
}

std::string Header(const TLayout& L, int W, int H, const TVXStringList& Comments) {
  static const char* const kMagic[] = {"P4\n", "P5\n", "P6\n", "P7\n"};
  static const char* const kPlainMagic[] = {"P1\n", "P2\n", "P3\n", "P7\n"};
  const auto k = static_cast<size_t>(L.Kind);
  std::string h = L.Plain ? kPlainMagic[k] : kMagic[k];
  for (const std::string& c : Comments) {
    // One comment line per line of the text.
    size_t start = 0;
    while (true) {
      const size_t end = c.find_first_of("\r\n", start);
      const std::string line = c.substr(start, end == std::string::npos ? std::string::npos : end - start);
      h += line.empty() ? "#\n" : "# " + line + "\n";
      if (end == std::string::npos) break;
      start = end + (c.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
  }
  const std::string w = std::to_string(W), hh = std::to_string(H), m = std::to_string(L.MaxValue());
  if (L.Kind == TKind::PAM) {
    h += "WIDTH " + w + "\nHEIGHT " + hh + "\nDEPTH " + std::to_string(L.Depth()) + "\nMAXVAL " + m +
         "\nTUPLTYPE " + (L.Grey ? "GRAYSCALE" : "RGB") + (L.Alpha ? "_ALPHA" : "") + "\nENDHDR\n";
  } else {
    h += w + " " + hh + "\n";
    if (L.Kind != TKind::PBM) h += m + "\n";
  }
  return h;
}

// Writes the raster of a PBM from a vx1g bitmap (set bit white; the file's set bit is black).
void WriteBilevel(TVXBlockOutput& Out, TVXBitmap& B, bool Plain, TProgressRec& Progress) {
  const int w = B.Width(), h = B.Height();
  const size_t rowBytes = (size_t(w) + 7) / 8;
  const auto lastMask = static_cast<uint8_t>(0xFF << ((8 - w % 8) % 8));
  TVXRowProgress rows(Progress, h);
  std::string text;
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(B.ScanLine(y));
    if (Plain) {
      text.clear();
      TTextLines lines(text, false);
      for (int x = 0; x < w; ++x) lines.Token(s[x >> 3] & (0x80 >> (x & 7)) ? "0" : "1", 1);
      lines.EndLine();
      Out.Put(text);
    } else {
      uint8_t* d = Out.Room(rowBytes);
      for (size_t i = 0; i < rowBytes; ++i) d[i] = static_cast<uint8_t>(~s[i]);
      d[rowBytes - 1] &= lastMask;  // the padding bits past the last pixel are 0
      Out.Advance(rowBytes);
    }
    if (!rows.Step(y + 1)) return;
  }
}

// Writes the raster of a PGM, PPM or PAM.
void WriteSamples(TVXBlockOutput& Out, TVXBitmap& B, const TLayout& L, TSampleRows& Rows, TProgressRec& Progress) {
  const int w = B.Width(), h = B.Height();
  const int colour = L.Grey ? 1 : 3, depth = L.Depth();
  TVXBitmap* alpha = L.Alpha ? B.AlphaChannelOpt() : nullptr;
  std::unique_ptr<TVXBitmapAccessGuard> alphaRead;
  if (alpha) alphaRead = std::make_unique<TVXBitmapAccessGuard>(*alpha, TVXDataAccess{vxdRead});
  const size_t samples = size_t(w) * size_t(depth);
  // A row of colour samples when they must be interleaved with alpha or turned into text or
  // big-endian pairs; 8-bit rows without alpha are made in the output block itself.
  std::vector<uint8_t> row8;
  std::vector<uint16_t> row16;
  if (L.Wide) row16.resize(size_t(w) * size_t(colour));
  else if (L.Alpha || L.Plain) row8.resize(size_t(w) * size_t(colour));
  std::string text;
  TVXRowProgress rows(Progress, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* a = alpha ? static_cast<const uint8_t*>(alpha->ScanLine(y)) : nullptr;
    if (L.Wide) {
      if (L.Grey) Rows.Grey16(y, row16.data());
      else Rows.RGB16(y, row16.data());
    } else if (row8.empty()) {
      uint8_t* d = Out.Room(samples);
      if (L.Grey) Rows.Grey8(y, d);
      else Rows.RGB8(y, d);
      Out.Advance(samples);
      if (!rows.Step(y + 1)) return;
      continue;
    } else if (L.Grey) {
      Rows.Grey8(y, row8.data());
    } else {
      Rows.RGB8(y, row8.data());
    }
    // Sample i of the row (colour samples, then alpha after each pixel's colour).
    auto sample = [&](int x, int c) -> unsigned {
      if (c == colour) return L.Wide ? a[x] * 257u : a[x];
      const size_t i = size_t(x) * size_t(colour) + size_t(c);
      return L.Wide ? row16[i] : row8[i];
    };
    if (L.Plain) {
      text.clear();
      TTextLines lines(text, true);
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < depth; ++c) lines.Number(sample(x, c));
      lines.EndLine();
      Out.Put(text);
    } else if (L.Wide) {
      uint8_t* d = Out.Room(samples * 2);
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < depth; ++c, d += 2) {
          const unsigned v = sample(x, c);
          d[0] = static_cast<uint8_t>(v >> 8);
          d[1] = static_cast<uint8_t>(v);
        }
      Out.Advance(samples * 2);
    } else {
      uint8_t* d = Out.Room(samples);
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < depth; ++c) *d++ = static_cast<uint8_t>(sample(x, c));
      Out.Advance(samples);
    }
    if (!rows.Step(y + 1)) return;
  }
}

}  // namespace

TIOPXMKind VXPXMKindOfExtension(std::string Extension) {
  if (!Extension.empty() && Extension[0] == '.') Extension.erase(0, 1);
  for (char& c : Extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (Extension == "pbm") return ioPXM_PBM;
  if (Extension == "pgm") return ioPXM_PGM;
  if (Extension == "ppm") return ioPXM_PPM;
  if (Extension == "pam") return ioPXM_PAM;
  return ioPXM_AUTO;
}

void VXWritePXM(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  const TVXPixelFormat pf = Bitmap.PixelFormat();
  if (Bitmap.IsEmpty() || pf == vxnull) return void(VXAbort(Progress, "no image to save"));
  const bool transparent = VXHasTransparency(Bitmap);
  TLayout L;
  L.Kind = ChooseKind(Bitmap, IOParams, transparent);
  const std::string kind = KindName(L.Kind);
  L.Plain = IOParams.PXM_Plain();
  if (L.Kind == TKind::PAM) {
    L.Alpha = Bitmap.HasAlphaChannel();
    L.Grey = IsGreyImage(Bitmap);
    if (L.Plain) {
      VXAddWarning(IOParams, "the PAM format has no plain form: the image was written binary");
      L.Plain = false;
    }
  } else {
    L.Grey = L.Kind == TKind::PGM;
    if (transparent) VXAddWarning(IOParams, "the " + kind + " format cannot hold an alpha channel: it was left out");
  }
  L.Wide = L.Kind != TKind::PBM && (pf == vx16g || pf == vx48RGB);
  if (L.Kind != TKind::PBM && (pf == vxCMYK || pf == vxCIELab || pf == vx32f)) {
    const char* what = pf == vxCMYK ? "CMYK" : pf == vxCIELab ? "CIELab" : "floating-point";
    VXAddWarning(IOParams, "the " + kind + " format cannot hold " + what + " samples: the image was converted to 8-bit " +
                               (L.Grey ? "grey" : "RGB"));
  }

  TVXBlockOutput out(Stream, kBlockBytes);
  out.Put(Header(L, Bitmap.Width(), Bitmap.Height(), IOParams.PXM_Comments()));
  if (L.Kind == TKind::PBM) {
    std::unique_ptr<TVXBitmap> holder;
    TVXBitmap* bits = VXSourceAs(Bitmap, vx1g, holder, false);
    if (!bits) return void(VXAbort(Progress, "not enough memory to convert the image to black and white"));
    if (pf != vx1g)
      VXAddWarning(IOParams, "the PBM format holds black and white only: the image was converted to 1 bit");
    TVXBitmapAccessGuard read(*bits, TVXDataAccess{vxdRead});
    WriteBilevel(out, *bits, L.Plain, Progress);
  } else {
    TVXBitmapAccessGuard read(Bitmap, TVXDataAccess{vxdRead});
    TSampleRows rows(Bitmap);
    WriteSamples(out, Bitmap, L, rows, Progress);
    if (rows.HadColour())
      VXAddWarning(IOParams, "the PGM format holds grey levels only: the colours were converted to grey");
  }
  if (VXAborted(Progress)) return;
  out.Flush();
}

}  // namespace vx
