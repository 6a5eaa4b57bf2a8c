// The DICOM reader (see dicom_reader.h): header, data set, then the requested frame fetched from
// native or encapsulated pixel data, decoded by transfer syntax and windowed.
#include "codecs/dicom/dicom_reader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/dicom/dicom_dataset.h"
#include "codecs/dicom/dicom_j2k.h"
#include "codecs/dicom/dicom_ljpeg.h"
#include "codecs/dicom/dicom_pixels.h"
#include "codecs/dicom/dicom_rle.h"
#include "codecs/jpeg/jpeg_reader.h"
#include "io/buffered_stream.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

using namespace dicom;

constexpr uint32_t kItemTag = 0xE000FFFE;      // (FFFE,E000) read as a little-endian 32-bit value
constexpr uint32_t kSequenceEnd = 0xE0DDFFFE;  // (FFFE,E0DD)

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// The item tags of encapsulated data in the data set's byte order, as one 32-bit value.
bool ReadItem(TVXStream& S, bool Big, uint32_t& Tag, uint32_t& Length) {
  uint8_t b[8];
  if (!VXReadExact(S, b, 8)) return false;
  const uint16_t g = Big ? VXGetU16BE(b) : VXGetU16LE(b), e = Big ? VXGetU16BE(b + 2) : VXGetU16LE(b + 2);
  Tag = uint32_t(g) | (uint32_t(e) << 16);
  Length = Big ? VXGetU32BE(b + 4) : VXGetU32LE(b + 4);
  return true;
}

// The bytes of frame Index of encapsulated pixel data at the stream's position. With offsets in
// the basic offset table the frame is every fragment from its offset to the next frame's; a
// table too short for the frame, or none, counts one fragment per frame; a single-frame image
// takes every fragment. The frame's bytes are claimed from the load's memory budget as they are
// read. False after VXAbort.
bool ReadEncapsulatedFrame(TVXStream& S, const TDicomImageInfo& I, int Index, std::vector<uint8_t>& Out,
                           TProgressRec& Progress) {
  const int64_t size = S.Size();
  uint32_t tag, len;
  if (!ReadItem(S, I.BigEndian, tag, len) || tag != kItemTag)
    return VXAbort(Progress, "the DICOM pixel data has no offset table item");
  if (int64_t(len) > size - S.Position()) return VXAbort(Progress, "the DICOM offset table runs past the end of the file");
  const size_t entries = std::min<size_t>(len / 4, size_t(I.FrameCount));
  std::vector<uint32_t> offsets(entries);
  for (size_t i = 0; i < entries; ++i) {
    uint8_t b[4];
    if (!VXReadExact(S, b, 4)) return VXAbort(Progress, "the DICOM file ends inside its offset table");
    offsets[i] = I.BigEndian ? VXGetU32BE(b) : VXGetU32LE(b);
  }
  const int64_t tableEnd = S.Position() + (int64_t(len) - int64_t(entries) * 4);
  int64_t stopAt = size;  // where the frame's fragments end
  int skip = Index;
  // Whether every fragment up to stopAt belongs to the frame: when the next frame's offset is
  // known, or for the last frame; otherwise the frame is one fragment.
  bool joinAll = I.FrameCount == 1;
  if (size_t(Index) < entries) {
    const int64_t at = tableEnd + offsets[size_t(Index)];
    if (at > size || S.Seek(at, soBeginning) != at)
      return VXAbort(Progress, "a DICOM frame offset points past the end of the file");
    if (size_t(Index) + 1 < entries) stopAt = tableEnd + int64_t(offsets[size_t(Index) + 1]);
    joinAll = size_t(Index) + 1 < entries || Index == I.FrameCount - 1;
    skip = 0;
  } else if (S.Seek(tableEnd, soBeginning) != tableEnd) {
    return VXAbort(Progress, "the DICOM file ends inside its offset table");
  }
  Out.clear();
  for (;;) {
    if (S.Position() >= stopAt && !Out.empty()) break;
    if (!ReadItem(S, I.BigEndian, tag, len)) {
      if (!Out.empty() && skip == 0) break;
      return VXAbort(Progress, "the DICOM pixel data ends before frame " + std::to_string(Index + 1));
    }
    if (tag == kSequenceEnd) {
      if (!Out.empty()) break;
      return VXAbort(Progress, "the DICOM pixel data holds no frame " + std::to_string(Index + 1));
    }
    if (tag != kItemTag) {
      if (!Out.empty()) break;
      return VXAbort(Progress, "the DICOM pixel data has a fragment without an item tag");
    }
    if (int64_t(len) > size - S.Position())
      return VXAbort(Progress, "a DICOM pixel data fragment runs past the end of the file");
    if (skip > 0) {
      --skip;
      S.Seek(len, soCurrent);
      continue;
    }
    if (!VXClaimMemory(Progress, len, "the DICOM frame's coded data")) return false;
    const size_t at = Out.size();
    Out.resize(at + len);
    if (!VXReadExact(S, Out.data() + at, len)) return VXAbort(Progress, "the DICOM file ends inside a pixel data fragment");
    if (!joinAll) break;
  }
  return true;
}

// Lossless JPEG samples rewritten in the native layout (8 or 16 bits allocated, little-endian),
// claimed from the load's memory budget. False after VXAbort.
bool LosslessToNative(const TLosslessJPEGImage& J, TDicomImageInfo& I, std::vector<uint8_t>& Out, TProgressRec& Progress) {
  const size_t n = J.Samples.size();
  if (!VXClaimMemory(Progress, int64_t(n) * (J.Precision <= 8 ? 1 : 2), "the DICOM frame")) return false;
  if (J.Precision <= 8) {
    Out.resize(n);
    for (size_t i = 0; i < n; ++i) Out[i] = uint8_t(J.Samples[i]);
    I.BitsAllocated = 8;
  } else {
    Out.resize(2 * n);
    for (size_t i = 0; i < n; ++i) {
      Out[2 * i] = uint8_t(J.Samples[i]);
      Out[2 * i + 1] = uint8_t(J.Samples[i] >> 8);
    }
    I.BitsAllocated = 16;
  }
  I.BitsStored = std::min(I.BitsStored > 0 ? I.BitsStored : J.Precision, I.BitsAllocated);
  I.HighBit = I.BitsStored - 1;
  I.PlanarConfiguration = 0;
  return true;
}

// A baseline or extended 8-bit JPEG frame (or a JPEG stream stored whole as the pixel data)
// decoded by the JPEG reader, then windowed when grey.
bool ReadJPEGFrame(TVXStream& S, const TDicomImageInfo& I, int Index, TVXBitmap& Bitmap, TIOParams& P,
                   TProgressRec& Progress) {
  std::vector<uint8_t> coded;
  if (I.ThumbPos >= 0) {
    const int64_t end = I.PixelLength >= 0 ? std::min(S.Size(), I.ThumbPos + I.PixelLength) : S.Size();
    const int64_t bytes = std::max<int64_t>(0, end - I.ThumbPos);
    if (!VXClaimMemory(Progress, bytes, "the DICOM frame's coded data")) return false;
    coded.resize(size_t(bytes));
    if (S.Seek(I.ThumbPos, soBeginning) != I.ThumbPos || !VXReadExact(S, coded.data(), int64_t(coded.size())))
      return VXAbort(Progress, "the DICOM file cannot be read");
  } else {
    if (S.Seek(I.ImagePos, soBeginning) != I.ImagePos) return VXAbort(Progress, "the DICOM pixel data cannot be reached");
    if (!ReadEncapsulatedFrame(S, I, Index, coded, Progress)) return false;
  }
  TVXJPEGReadOptions o;
  o.NativePixelFormat = true;
  o.ReadICC = true;
  o.ReleaseICCTransform = true;
  o.InvertCMYK = false;
  o.ReadMetadata = false;
  VXReadJPEGBuffer(coded.data(), coded.size(), nullptr, 0, Bitmap, o, Progress, P);
  // The JPEG reader describes a single image: the frames are the file's.
  P.SetImageCount(I.FrameCount);
  P.SetImageIndex(Index);
  if (VXAborted(Progress)) return false;
  if (Bitmap.PixelFormat() == vx8g) {
    TDicomImageInfo grey = I;
    grey.BitsAllocated = grey.BitsStored = 8;
    grey.HighBit = 7;
    grey.PixelRepresentation = 0;
    DicomWindow(Bitmap, grey, P);
  }
  return true;
}

bool ReadDICOM(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& P, TProgressRec& Progress, bool Preview) {
  // The data set scan reads Stream in a few large reads of its own; positions from here on are
  // relative to where the DICOM data starts.
  const int64_t origin = Stream.Position();
  TDicomImageInfo I;
  // A header-only read stops at the pixel data: keeping it would read every frame.
  DicomReadDataSet(Stream, I, P.DICOM_Tags(), VXGlobalSettings().DICOMKeepMainImageTag() && !Preview);
  if (I.ImagePos >= 0) I.ImagePos -= origin;
  if (I.ThumbPos >= 0) I.ThumbPos -= origin;

  const bool hasImage = I.ImagePos >= 0 || I.ThumbPos >= 0;
  P.SetDICOM_ContainsImage(hasImage);
  P.SetDICOM_RescaleIntercept(I.RescaleIntercept);
  P.SetDICOM_RescaleSlope(I.RescaleSlope);
  if (I.WindowCenter != kWindowNotSet) P.SetDICOM_WindowCenter(I.WindowCenter);
  if (I.WindowWidth != kWindowNotSet) P.SetDICOM_WindowWidth(I.WindowWidth);
  P.SetWidth(I.Width);
  P.SetHeight(I.Height);
  P.SetOriginalWidth(I.Width);
  P.SetOriginalHeight(I.Height);
  P.SetSamplesPerPixel(std::max(1, I.SamplesPerPixel));
  P.SetBitsPerSample(std::clamp(std::max(I.BitsStored, 1), 1, 32));
  P.SetDpiX(VXGlobalSettings().DefaultDPIX());
  P.SetDpiY(VXGlobalSettings().DefaultDPIY());
  P.SetImageCount(I.FrameCount);
  const int index = std::clamp(P.ImageIndex(), 0, I.FrameCount - 1);
  if (index != P.ImageIndex()) P.SetImageIndex(index);
  // A file the scan cannot read still names a frame that exists.
  if (I.Fatal) return VXAbort(Progress, I.Error);
  if (Preview) return true;
  if (!hasImage)
    return VXAbort(Progress, I.Error.empty() ? "the DICOM file holds no image" : "the DICOM file holds no image: " + I.Error);
  // The pixel data is reached through a small buffer: offset tables and fragment headers are
  // read a few bytes at a time; a native frame is read from Stream directly.
  if (Stream.Seek(origin, soBeginning) != origin) return VXAbort(Progress, "the DICOM file cannot be read");
  TVXBufferedReadStream S(Stream, true, 4096);

  const std::string& ts = I.TransferSyntax;
  if (I.ThumbPos >= 0 || ts == "1.2.840.10008.1.2.4.50" || ts == "1.2.840.10008.1.2.4.51") {
    // The 8-bit JPEG decoder cannot take the 12-bit samples of the extended process.
    if (I.BitsStored > 8 || I.BitsAllocated > 8)
      return VXAbort(Progress, "DICOM images in 12-bit extended JPEG cannot be decoded");
    return ReadJPEGFrame(S, I, index, Bitmap, P, Progress);
  }
  const bool j2k = ts == "1.2.840.10008.1.2.4.90" || ts == "1.2.840.10008.1.2.4.91";
  if (j2k && !DicomJ2KAvailable())
    return VXAbort(Progress, "DICOM images in JPEG 2000 cannot be decoded: the platform codec service is off");
  if (StartsWith(ts, "1.2.840.10008.1.2.4.9") && !j2k)
    return VXAbort(Progress, "DICOM images in multi-component or streamed JPEG 2000 cannot be decoded");
  if (ts == "1.2.840.10008.1.2.4.80" || ts == "1.2.840.10008.1.2.4.81")
    return VXAbort(Progress, "DICOM images in JPEG-LS cannot be decoded");
  if (StartsWith(ts, "1.2.840.10008.1.2.4.10")) return VXAbort(Progress, "DICOM MPEG video cannot be decoded");
  if (ts == "1.2.840.10008.1.2.1.99") return VXAbort(Progress, "deflated DICOM data sets are not supported");
  const bool lossless = ts == "1.2.840.10008.1.2.4.57" || ts == "1.2.840.10008.1.2.4.70";
  const bool rle = ts == "1.2.840.10008.1.2.5";
  const bool encapsulated = lossless || rle || j2k || I.PixelLength < 0;
  if (encapsulated && !lossless && !rle && !j2k)
    return VXAbort(Progress, "DICOM transfer syntax " + (ts.empty() ? std::string("(none)") : ts) + " is not supported");

  std::string why;
  const TVXPixelFormat pf = DicomPixelFormat(I, why);
  if (pf == vxnull) return VXAbort(Progress, why);
  const int bpp = pf == vx1g ? 0 : pf == vx8g ? 1 : pf == vx16g ? 2 : pf == vx24RGB ? 3 : pf == vx32f ? 4 : 6;
  if (!VXCheckImageSize(I.Width, I.Height, bpp, Progress)) return false;

  const int64_t size = S.Size();
  if (S.Seek(I.ImagePos, soBeginning) != I.ImagePos) return VXAbort(Progress, "the DICOM pixel data cannot be reached");
  std::vector<uint8_t> frame;
  TDicomImageInfo layout = I;
  bool big = I.BigEndian;
  if (!encapsulated) {
    const int64_t frameBytes = DicomNativeFrameBytes(I);
    const int64_t at = I.ImagePos + int64_t(index) * frameBytes;
    if (frameBytes <= 0 || at > size || frameBytes > size - at)
      return VXAbort(Progress, "the DICOM pixel data ends before frame " + std::to_string(index + 1) + " of " +
                                   std::to_string(I.FrameCount));
    if (pf == vx16g && I.BitsAllocated == 16) {
      // Straight from the file into the bitmap, then windowed in place.
      const int64_t from = S.RelativePosition() + at;
      if (Stream.Seek(from, soBeginning) != from) return VXAbort(Progress, "the DICOM pixel data cannot be reached");
      TDicomLinearWindow window;
      const bool linear = DicomLinearWindow(I, P, window);
      if (!DicomReadNativeGrey16(Stream, big, I, linear ? &window : nullptr, Bitmap, Progress)) return false;
      if (!linear) DicomWindow(Bitmap, I, P);
      return true;
    }
    if (!VXClaimMemory(Progress, frameBytes, "the DICOM frame")) return false;
    frame.resize(size_t(frameBytes));
    if (S.Seek(at, soBeginning) != at || !VXReadExact(S, frame.data(), frameBytes))
      return VXAbort(Progress, "the DICOM file cannot be read");
  } else {
    std::vector<uint8_t> coded;
    if (!ReadEncapsulatedFrame(S, I, index, coded, Progress)) return false;
    big = false;
    if (rle) {
      if (!DicomDecodeRLE(coded.data(), coded.size(), I, frame, Progress)) return false;
      layout.PlanarConfiguration = 0;
    } else if (j2k) {
      if (!DicomDecodeJ2K(coded.data(), coded.size(), layout, frame, Progress)) return false;
    } else {
      TLosslessJPEGImage j;
      if (!DicomDecodeLosslessJPEG(coded.data(), coded.size(), I.Width, I.Height, std::max(1, I.SamplesPerPixel), j, Progress) ||
          !LosslessToNative(j, layout, frame, Progress))
        return false;
    }
  }
  if (!DicomDecodeNative(frame.data(), frame.size(), big, layout, Bitmap, Progress)) return false;
  if (layout.SamplesPerPixel == 1 && layout.Photometric != "PALETTE COLOR") DicomWindow(Bitmap, layout, P);
  return true;
}

}  // namespace

void VXReadDICOM(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  VXGuardReader(Progress, [&] { ReadDICOM(Stream, Bitmap, IOParams, Progress, Preview); });
}

}  // namespace vx
