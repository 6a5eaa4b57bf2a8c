#pragma once
// The words of `vantrix convert`: which format a name or a file name stands for, the compression
// names of each format and what each sets in the parameters record, and what --quality sets.
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "codecs/pnm/pnm_writer.h"
#include "io/file_formats.h"
#include "io/io_params.h"

namespace vx {

// A format chosen by name: the registry's id and, for the portable pixmap family, the kind
// ("ppm" is the Portable Pixmap format written as PPM; "pam" and "pnm" are its other names).
struct TVXConvertFormat {
  int32_t FileType = 0;
  TIOPXMKind PXMKind = ioPXM_AUTO;
  bool AV1 = false;  // "avif": HEIF coded with AV1, also when no file name says so (standard output)
};

inline std::string VXConvertLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The format NAME stands for: an extension with or without its dot ("png", ".tif", "pam", "pnm",
// "avif"), or a registry name in any case ("Portable Network Graphics"); FileType 0 when none.
inline TVXConvertFormat VXConvertFormatByName(const std::string& Name) {
  TVXConvertFormat f;
  const std::string n = VXConvertLower(Name);
  const std::string ext = !n.empty() && n[0] == '.' ? n.substr(1) : n;
  f.PXMKind = VXPXMKindOfExtension(ext);
  if (f.PXMKind != ioPXM_AUTO || ext == "pnm") {
    f.FileType = fftPXM;
    return f;
  }
  if (!ext.empty() && ext.find_first_of("/\\ ") == std::string::npos) f.FileType = VXSaveFileTypeFromExtension(ext);
  f.AV1 = f.FileType == fftHEIF && ext == "avif";
  for (int i = 0; f.FileType == 0 && i < VXFileFormatCount(); ++i)
    if (const TVXFileFormatInfo* e = VXFileFormatAt(i); e && VXConvertLower(e->FullName()) == n) f.FileType = e->FileType();
  return f;
}

// The format of a file name's extension (FileType 0 when it names none).
inline TVXConvertFormat VXConvertFormatOfFile(const std::string& FileName) {
  const std::string ext = VXExtractFileExt(FileName);
  return ext.size() > 1 ? VXConvertFormatByName(ext) : TVXConvertFormat{};
}

// One compression name of a format and what it sets.
struct TVXCompressionName {
  const char* Name;
  std::function<void(TIOParams&)> Apply;
};

// The compression names of a format, in the order --help lists them; empty for a format without
// a choice.
inline std::vector<TVXCompressionName> VXCompressionNames(int32_t FileType) {
  using P = TIOParams;
  switch (FileType) {
    case fftBMP:
      return {{"none", [](P& p) { p.SetBMP_Compression(ioBMP_UNCOMPRESSED); }},
              {"rle", [](P& p) { p.SetBMP_Compression(ioBMP_RLE); }}};
    case fftPCX:
      return {{"none", [](P& p) { p.SetPCX_Compression(ioPCX_UNCOMPRESSED); }},
              {"rle", [](P& p) { p.SetPCX_Compression(ioPCX_RLE); }}};
    case fftTGA:
      return {{"none", [](P& p) { p.SetTGA_Compressed(false); }}, {"rle", [](P& p) { p.SetTGA_Compressed(true); }}};
    case fftPNG:
      // Deflate at the record's level, or the default one when the record asked for none.
      return {{"none", [](P& p) { p.SetPNG_Compression(0); }},
              {"deflate", [](P& p) {
                 if (p.PNG_Compression() <= 0) p.SetPNG_Compression(TIOPNGParams{}.PNG_Compression());
               }}};
    case fftTIFF:
      return {{"none", [](P& p) { p.SetTIFF_Compression(ioTIFF_UNCOMPRESSED); }},
              {"lzw", [](P& p) { p.SetTIFF_Compression(ioTIFF_LZW); }},
              {"packbits", [](P& p) { p.SetTIFF_Compression(ioTIFF_PACKBITS); }},
              {"deflate", [](P& p) { p.SetTIFF_Compression(ioTIFF_DEFLATE); }},
              {"zip", [](P& p) { p.SetTIFF_Compression(ioTIFF_ZIP); }},
              {"huffman", [](P& p) { p.SetTIFF_Compression(ioTIFF_CCITT1D); }},
              {"g3", [](P& p) { p.SetTIFF_Compression(ioTIFF_G3FAX1D); }},
              {"g3-2d", [](P& p) { p.SetTIFF_Compression(ioTIFF_G3FAX2D); }},
              {"g4", [](P& p) { p.SetTIFF_Compression(ioTIFF_G4FAX); }},
              {"jpeg", [](P& p) { p.SetTIFF_Compression(ioTIFF_JPEG); }}};
    case fftDICOM:
      return {{"none", [](P& p) { p.SetDICOM_Compression(vxdcUncompressed); }},
              {"rle", [](P& p) { p.SetDICOM_Compression(vxdcRLE); }},
              {"jpeg", [](P& p) { p.SetDICOM_Compression(vxdcJPEG); }},
              {"jpeg2000", [](P& p) { p.SetDICOM_Compression(vxdcJPEG2000); }}};
    case fftPS:
      return {{"rle", [](P& p) { p.SetPS_Compression(ioPS_RLE); }},
              {"g3", [](P& p) { p.SetPS_Compression(ioPS_G3FAX2D); }},
              {"g4", [](P& p) { p.SetPS_Compression(ioPS_G4FAX); }},
              {"jpeg", [](P& p) { p.SetPS_Compression(ioPS_JPEG); }}};
    case fftPDF:
      return {{"none", [](P& p) { p.SetPDF_Compression(ioPDF_UNCOMPRESSED); }},
              {"rle", [](P& p) { p.SetPDF_Compression(ioPDF_RLE); }},
              {"g3", [](P& p) { p.SetPDF_Compression(ioPDF_G3FAX2D); }},
              {"g4", [](P& p) { p.SetPDF_Compression(ioPDF_G4FAX); }},
              {"jpeg", [](P& p) { p.SetPDF_Compression(ioPDF_JPEG); }}};
    // The portable pixmap has no compression; "plain" asks for its text raster.
    case fftPXM:
      return {{"none", [](P& p) { p.SetPXM_Plain(false); }}, {"plain", [](P& p) { p.SetPXM_Plain(true); }}};
    case fftWBMP: return {{"none", [](P&) {}}};
    case fftGIF: return {{"lzw", [](P&) {}}};
    case fftJPEG: return {{"jpeg", [](P&) {}}};
    // HEIF: the coding (else the file name's: AV1 for ".avif") and lossless coding.
    case fftHEIF:
      return {{"hevc", [](P& p) { p.SetHEIF_Codec(ioHEIF_HEVC); }},
              {"av1", [](P& p) { p.SetHEIF_Codec(ioHEIF_AV1); }},
              {"lossless", [](P& p) { p.SetHEIF_Lossless(true); }}};
    case fftWEBP:
      return {{"lossy", [](P& p) { p.SetWEBP_Lossless(false); }}, {"lossless", [](P& p) { p.SetWEBP_Lossless(true); }}};
    default: return {};
  }
}

// The names a format accepts, "a, b, c" (empty when none).
inline std::string VXCompressionNameList(int32_t FileType) {
  std::string s;
  for (const TVXCompressionName& c : VXCompressionNames(FileType)) s += (s.empty() ? "" : ", ") + std::string(c.Name);
  return s;
}

// Sets the compression NAME (any case) of the format; false when the format has no such name.
inline bool VXApplyCompression(int32_t FileType, const std::string& Name, TIOParams& Params) {
  const std::string n = VXConvertLower(Name);
  for (const TVXCompressionName& c : VXCompressionNames(FileType))
    if (n == c.Name) {
      c.Apply(Params);
      return true;
    }
  return false;
}

// --quality Q (1 to 100): the quality of every lossy writer's coding.
inline void VXApplyQuality(int Quality, TIOParams& Params) {
  Params.SetJPEG_Quality(Quality);
  Params.SetTIFF_JPEGQuality(Quality);
  Params.SetDICOM_JPEGQuality(Quality);
  Params.SetJ2000_Quality(Quality);
  Params.SetHDP_ImageQuality(Quality / 100.0);
  Params.SetHEIF_Quality(Quality);
  Params.SetWEBP_Quality(Quality);
}

}  // namespace vx
