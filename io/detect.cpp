#include "io/detect.h"

#include <cstring>
#include <filesystem>
#include <optional>

#include "base/text.h"
#include "io/buffered_stream.h"
#include "io/file_formats.h"
#include "io/reader.h"
#include "io/signatures.h"
#include "codecs/adapters/platform_codecs.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// One buffer serves every built-in test: the header tests and the DCX page table fit in it.
constexpr int32_t kDetectBufferSize = 4096;

// The camera-raw engine (LibRaw): a signature check, then its identification.
bool RawEngineAccepts(TVXStream& Stream) { return VXBuiltinRawEngineAccepts(Stream); }

// The platform's imaging codecs: each adapter's signature check (platform/codecs).
bool PlatformCodecDecodes(TVXStream& Stream, int32_t FileType) { return VXPlatformCodecProbe(Stream, FileType); }

// The built-in tests in their deciding order, on a stream whose position 0 is the entry position.
// S is the whole size of the original stream.
int32_t DetectBuiltin(TVXStream& s, int64_t S) {
  uint8_t h[16] = {};
  int64_t n = 0;
  {
    int64_t got = s.Read(h, sizeof(h));
    n = got > 0 ? got : 0;
    s.Seek(0, soBeginning);
  }
  auto starts = [&](const char* text, size_t len) {
    return n >= static_cast<int64_t>(len) && std::memcmp(h, text, len) == 0;
  };

  if (S > 12 && starts("JFIF", 5)) return fftJPEG;  // "JFIF" and its terminating zero
  if (S > 13 && starts("GIF", 3)) return fftGIF;
  if (S > 12 && starts("PCX2", 5)) return fftPCX;
  if (S > 4 && starts("PCX", 4)) return fftPCX;
  if (S > 14 && starts("BM", 2)) return fftBMP;
  if (S > 128 && n >= 2 && h[0] == 0x0A && h[1] <= 5) return fftPCX;
  if (S > 12 && starts("TIFF", 5)) return fftTIFF;
  if (VXTestHDP(s, S)) return fftHDP;

  std::optional<bool> rawSignature;
  auto raw = [&] {
    if (!rawSignature) rawSignature = VXTestRawSignature(s, S);
    return *rawSignature;
  };
  // A TIFF container of sensor data (a DNG, say) is left to the later tests and the raw engine.
  if (VXTestTIFF(s, S) && !VXTestRawInTIFF(s, S)) return raw() ? fftRAW : fftTIFF;

  if (S > 8 && starts("\x89PNG", 4)) return fftPNG;
  if (VXTestDICOM(s, S)) return fftDICOM;
  if (VXTestICO(s, S)) return fftICO;
  if (VXTestCUR(s, S)) return fftCUR;
  if (VXTestTGA(s, S)) return fftTGA;
  if (VXTestPXM(s, S)) return fftPXM;
  if (VXTestJP2(s, S)) return fftJP2;
  if (VXTestJ2K(s, S)) return fftJ2K;
  if (VXTestAVI(s, S)) return fftAVI;
  if (VXTestDCX(s, S)) return fftDCX;
  if (VXTestWMF(s, S)) return fftWMF;
  if (VXTestEMF(s, S)) return fftEMF;
  if (VXTestPSD(s, S)) return fftPSD;
  if (VXTestVectorObjects(s, S)) return fftVectorObjects;
  if (VXTestLayers(s, S)) return fftLayers;
  if (VXTestVectorAll(s, S)) return fftVectorAll;
  if (!raw() && VXSearchJPEGStart(s, S)) return fftJPEG;
  return fftUnknown;
}

// The slower probes that run when no built-in test answered: plug-in tests in list order, the
// external raw engine, the platform codecs. Each starts at the entry position.
int32_t DetectExternal(TVXStream& Stream, int64_t Entry) {
  for (const auto& [fileType, tryFunction] : VXFileFormatTryFunctions()) {
    Stream.Seek(Entry, soBeginning);
    if (tryFunction(Stream, fileType)) return fileType;
  }
  Stream.Seek(Entry, soBeginning);
  if (RawEngineAccepts(Stream)) return fftRAW;
  if (VXGlobalSettings().WICFileTypes() != "-") {
    for (int32_t id : {fftDDS, fftHEIF, fftWEBP, fftOtherWIC}) {
      Stream.Seek(Entry, soBeginning);
      if (PlatformCodecDecodes(Stream, id)) return id;
    }
  }
  return fftUnknown;
}

}  // namespace

int32_t VXDetectStreamFormat(TVXStream& Stream) {
  int64_t entry = -1;
  int32_t result = fftUnknown;
  try {
    entry = Stream.Position();
    if (entry >= 0) {
      int64_t S = Stream.Size();
      {
        TVXBufferedReadStream buffered(Stream, true, kDetectBufferSize);
        result = DetectBuiltin(buffered, S);
      }
      if (result == fftUnknown) result = DetectExternal(Stream, entry);
    }
  } catch (...) {
    result = fftUnknown;
  }
  try {
    if (entry >= 0) Stream.Seek(entry, soBeginning);
  } catch (...) {
    // Nothing more can be done for a stream that cannot seek.
  }
  return result;
}

int32_t VXDetectFileFormat(const std::string& FileName, TVXDetectMode Mode) {
  namespace fs = std::filesystem;
  try {
    std::error_code ec;
    if (FileName.empty() || !fs::exists(FileName, ec) || fs::is_directory(FileName, ec))
      return fftUnknown;

    int32_t C = fftUnknown;
    try {
      TVXFileStream file(FileName, fmOpenRead);
      C = VXDetectStreamFormat(file);
    } catch (...) {
      C = fftUnknown;
    }

    std::string ext = VXExtractFileExt(FileName);
    TVXFileFormatInfo* E = ext.empty() ? nullptr : VXFileFormatByExtension(ext);
    int32_t id = E ? E->FileType() : fftUnknown;

    if (E && id == fftRAW && C == fftTIFF) return fftRAW;  // raw files are TIFF containers
    if (E && id == fftRAW && C == fftOtherWIC && Mode != dmContentOnly) return fftRAW;
    if (E && !E->InternalFormat()) return id;  // a plug-in format: its extension decides
    if (Mode == dmVerifyExtension && C != fftUnknown) {
      if (E) {
        // Icons and cursors share their layout: either extension accepts either content.
        if ((C == fftICO || C == fftCUR) && (id == fftICO || id == fftCUR)) return id;
        return C == id ? C : fftUnknown;
      }
      return C == fftAVI && text::LowerCase(ext) == ".avi" ? C : fftUnknown;
    }
    if (Mode == dmExtensionFallback && C == fftUnknown && E) return id;
    return C;
  } catch (...) {
    return fftUnknown;
  }
}

}  // namespace vx
