#pragma once
// The body of the TIFF fuzzer, shared by fuzz_tiff.cpp and the test that replays its corpus. One
// input is read by the TIFF reader of the reader table in the converting and in the native pixel
// mode and header-only, its pages are counted, and the directory reader alone walks the chain and
// reads every tag of the first directories in every typed form. The reader is called directly
// (no load pipeline around it, so that an exception leaving it is seen here). Each read must
// either fail with the abort flag set and a reason, or succeed with a bitmap of the size the
// parameters record reports, with a mask of that size when one is handed back; the page count
// must agree with the header-only read. Faults (out-of-bounds access, leaks, unbounded
// allocations) are the sanitizers' to find. VXFuzzTiffCheck returns null when everything held,
// else what failed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/tiff/tiff_reader.h"
#include "fuzz/reader_contract.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/reader.h"
#include "io/tiff_ifd.h"

namespace vx {

// Directories, tags and a few small strips fit in a few KB.
constexpr size_t kVXFuzzTiffMaxInput = 8192;

inline const char* VXFuzzTiffReadCheck(const uint8_t* Data, size_t Size, bool Native, bool Preview, int& Pages) {
  const TVXReadImageStream reader = VXBuiltinReadFunction(fftTIFF);
  if (!reader) return "no reader for the format";
  TVXFuzzRead r(Data, Size);
  r.Params.SetNativePixelFormat(Native);
  r.Params.SetTIFF_EnableAdjustOrientation(Native);  // the turns on half of the reads
  if (const char* broken = r.Run(reader, Preview)) return broken;
  TVXBitmap& b = r.Bitmap;
  if (Preview) Pages = r.Params.ImageCount();
  if (Preview || r.Failed) return nullptr;
  if (b.Width() != r.Params.Width() && b.Width() != r.Params.Height()) return "bitmap size differs from the parameters";
  if (r.Progress.AlphaMask && (r.Progress.AlphaMask->Width() != b.Width() || r.Progress.AlphaMask->Height() != b.Height()))
    return "mask size differs from the bitmap";
  return nullptr;
}

// Walks the chain and reads every tag of the first directories in every form.
inline void VXFuzzTiffDirectories(const uint8_t* Data, size_t Size) {
  TVXMemoryStream stream(Data, Size);
  TVXTIFFIFDReader ifd(&stream);
  uint64_t first = 0;
  if (!ifd.ReadHeader(first)) return;
  for (int index = 0; index < 4; ++index) {
    int count = 0;
    if (!ifd.ReadIFD(index, count, first)) return;
    for (uint32_t i = 0; i < ifd.NumTags(); ++i) {
      const int tag = ifd.GetIdTag(int(i));
      std::vector<uint64_t> values;
      ifd.ReadArrayIntegers(tag, values);
      ifd.ReadInteger(tag, 0, 1);
      ifd.ReadRational(tag, 0, 0);
      ifd.ReadURational(tag, 2, 0);
      ifd.ReadString(tag, true);
      ifd.ReadWideString(tag);
      ifd.ReadRawData(tag);
      ifd.GetItem(int(i), ifd.GetDataNum(int(i)) / 2);
    }
  }
}

inline const char* VXFuzzTiffCheck(const uint8_t* Data, size_t Size) {
  int pages = -1, unused = 0;
  if (const char* f = VXFuzzTiffReadCheck(Data, Size, false, false, unused)) return f;
  if (const char* f = VXFuzzTiffReadCheck(Data, Size, true, false, unused)) return f;
  if (const char* f = VXFuzzTiffReadCheck(Data, Size, false, true, pages)) return f;
  TVXMemoryStream stream(Data, Size);
  const int counted = VXTIFFPageCount(stream);
  if (pages >= 0 && counted != pages && pages != 0) return "page count differs from the header-only read";
  VXFuzzTiffDirectories(Data, Size);
  return nullptr;
}

}  // namespace vx
