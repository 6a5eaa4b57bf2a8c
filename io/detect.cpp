#include "io/detect.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/text.h"
#include "io/buffered_stream.h"
#include "io/file_formats.h"
#include "io/format_descriptor.h"

namespace vx {

namespace {

// One buffer serves every header test: the header tests and the DCX page table fit in it.
constexpr int32_t kDetectBufferSize = 4096;

// A content test and the id it gives.
struct TStep {
  int Order;
  TVXProbeStream Probe;
  int32_t FileType;
};

// Every descriptor's tests in detection order (the list order among equal places).
const std::vector<TStep>& Steps() {
  static const std::vector<TStep> steps = [] {
    std::vector<TStep> all;
    for (const TVXFormatDescriptor* d : VXFormatDescriptors())
      for (const TVXDetectStep& step : d->Detect) all.push_back({step.Order, step.Probe, d->FileType});
    std::stable_sort(all.begin(), all.end(), [](const TStep& a, const TStep& b) { return a.Order < b.Order; });
    return all;
  }();
  return steps;
}

// The header tests in their deciding order, on a stream whose position 0 is the entry position.
// S is the whole size of the original stream.
int32_t DetectHeaders(TVXStream& s, int64_t S) {
  for (const TStep& step : Steps()) {
    if (step.Order >= kVXDetectPlugIns) break;
    if (step.Probe(s, S)) return step.FileType;
  }
  return fftUnknown;
}

// The slower probes that run when no header test answered: plug-in tests in list order, then the
// descriptors' slow probes (the camera-raw engine, the library adapters). Each starts at the entry
// position.
int32_t DetectExternal(TVXStream& Stream, int64_t Entry, int64_t S) {
  for (const auto& [fileType, tryFunction] : VXFileFormatTryFunctions()) {
    Stream.Seek(Entry, soBeginning);
    if (tryFunction(Stream, fileType)) return fileType;
  }
  for (const TStep& step : Steps()) {
    if (step.Order <= kVXDetectPlugIns) continue;
    Stream.Seek(Entry, soBeginning);
    if (step.Probe(Stream, S)) return step.FileType;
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
        result = DetectHeaders(buffered, S);
      }
      if (result == fftUnknown) result = DetectExternal(Stream, entry, S);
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
