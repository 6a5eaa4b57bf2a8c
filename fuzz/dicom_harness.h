#pragma once
// The body of the DICOM fuzzer, shared by fuzz_dicom.cpp and the test that replays its corpus.
// One input goes through the data set scan alone (its tag tree must not nest deeper than the
// sequence limit), then through the reader, called directly (no load pipeline, no reader table), header-only and
// in full, with the pixel data element kept in the tags and without. Each read must either fail
// with the abort flag set and a reason, or succeed with a bitmap of the size the parameters record
// reports in one of the formats the reader produces. Faults (out-of-bounds access, leaks,
// undefined behaviour) are the sanitizers' to find. VXFuzzDicomCheck returns null when everything
// held, else what failed.
#include <cstddef>
#include <cstdint>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/dicom/dicom_dataset.h"
#include "codecs/dicom/dicom_reader.h"
#include "fuzz/reader_contract.h"
#include "io/io_params.h"
#include "io/reader.h"
#include "settings/global_settings.h"

namespace vx {

// The longest input the fuzzer tries: a data set with a few sequences and a small frame.
constexpr size_t kVXFuzzDicomMaxInput = 8192;

inline int VXFuzzDicomDepth(const TVXDICOMTags& Tags) {
  int d = 0;
  for (const TVXDICOMTag& t : Tags.Tags)
    for (const TVXDICOMTags& item : t.Items) d = std::max(d, 1 + VXFuzzDicomDepth(item));
  return d;
}

inline const char* VXFuzzDicomParseCheck(const uint8_t* Data, size_t Size) {
  TVXMemoryStream stream(Data, Size);
  dicom::TDicomImageInfo info;
  TVXDICOMTags tags;
  try {
    dicom::DicomReadDataSet(stream, info, tags, true);
  } catch (...) {
    return "an exception left the data set scan";
  }
  if (VXFuzzDicomDepth(tags) > dicom::kMaxSequenceDepth) return "sequences nested past the limit";
  if (info.FrameCount < 1) return "frame count below 1";
  return nullptr;
}

inline const char* VXFuzzDicomReadCheck(const uint8_t* Data, size_t Size, bool Preview, bool Keep, int Index) {
  const TVXReadImageStream reader = &VXReadDICOM;
  VXGlobalSettings().SetDICOMKeepMainImageTag(Keep);
  TVXFuzzRead r(Data, Size);
  r.Params.SetImageIndex(Index);
  const char* broken = r.Run(reader, Preview);
  TVXBitmap& b = r.Bitmap;
  VXGlobalSettings().SetDICOMKeepMainImageTag(true);
  if (broken) return broken;
  if (r.Params.ImageIndex() < 0 || r.Params.ImageIndex() >= std::max(1, r.Params.ImageCount())) return "image index outside the frames";
  if (Preview || r.Failed) return nullptr;
  if (!r.SizeMatches()) return "bitmap size differs from the parameters";
  switch (b.PixelFormat()) {
    case vx1g: case vx8g: case vx16g: case vx24RGB: case vx32f: case vx48RGB: break;
    default: return "pixel format the reader does not produce";
  }
  return nullptr;
}

inline const char* VXFuzzDicomCheck(const uint8_t* Data, size_t Size) {
  if (const char* f = VXFuzzDicomParseCheck(Data, Size)) return f;
  if (const char* f = VXFuzzDicomReadCheck(Data, Size, true, true, 0)) return f;
  if (const char* f = VXFuzzDicomReadCheck(Data, Size, false, true, 0)) return f;
  return VXFuzzDicomReadCheck(Data, Size, false, false, 1);
}

}  // namespace vx
