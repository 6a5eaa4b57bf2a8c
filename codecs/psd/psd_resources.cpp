#include <algorithm>
#include <string>
#include <vector>

#include "codecs/exif/exif_block.h"
#include "codecs/psd/psd_context.h"
#include "io/file_formats.h"

namespace vx::psddetail {

namespace {

// The longest side of a thumbnail the reader decodes, as for an Exif thumbnail: a thumbnail is
// a small picture, and one stating more is not decoded.
constexpr int kMaxThumbnailSide = 400;

// The JFIF stream of a thumbnail resource decoded into the parameters' Exif bitmap through the
// JPEG reader of the reader table (nothing when none is built in). The stream's own size is read
// first and held to kMaxThumbnailSide, and the decode claims its pixels from the load's memory
// budget, before anything is decoded.
bool DecodeThumbnail(const uint8_t* Data, size_t Size, TPsdContext& C) {
  const TVXReadImageStream jpeg = VXBuiltinReadFunction(fftJPEG);
  if (!jpeg) return false;
  TVXMemoryStream stream(Data, Size);
  TVXBitmap* thumb = C.Params.EXIF_Bitmap();
  thumb->FreeImage(true);
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  TIOParams header;
  VXRunReader(jpeg, stream, *thumb, header, progress, true);
  const int64_t w = header.Width(), h = header.Height();
  if (aborting || w < 1 || h < 1 || w > kMaxThumbnailSide || h > kMaxThumbnailSide) return false;
  // The thumbnail, and the copy of it that stands for the image.
  if (!VXClaimMemory(C.Progress, w * h * 3 * 2, "the Photoshop thumbnail")) return false;
  stream.Seek(0, soBeginning);
  progress.MemoryLimit = VXMemoryLeft(C.Progress);
  TIOParams fresh;
  VXRunReader(jpeg, stream, *thumb, fresh, progress, false);
  if (aborting || thumb->Width() < 1 || thumb->Width() > kMaxThumbnailSide || thumb->Height() > kMaxThumbnailSide) {
    thumb->FreeImage(true);
    return false;
  }
  return true;
}

// Whether the resource Id is one the reader uses (its data is read; others are skipped). A
// thumbnail is used only when the caller asks for it (GetThumbnail).
bool Wanted(const TPsdContext& C, int Id) {
  switch (Id) {
    case 1005:
    case 1028:
    case 1039:
    case 1047:
    case 1057:
    case 1060: return true;
    case 1036: return C.Params.GetThumbnail();
    case 1058: return C.Params.GetMetaData();
    default: return false;
  }
}

void Handle(TPsdContext& C, int Id, const std::vector<uint8_t>& d, TVXBitmap* Target) {
  TIOParams& P = C.Params;
  switch (Id) {
    case 1005:  // resolution, 16.16 fixed point
      if (d.size() >= 16) {
        P.SetDpiX(static_cast<int32_t>(VXGetU32BE(d.data()) / 65536));
        P.SetDpiY(static_cast<int32_t>(VXGetU32BE(d.data() + 8) / 65536));
      }
      break;
    case 1028:
      P.IPTC_Info().Clear();
      P.IPTC_Info().LoadFromStandardBuffer(d.data(), static_cast<int>(d.size()));
      break;
    case 1036:
      if (d.size() >= 28 && DecodeThumbnail(d.data() + 28, d.size() - 28, C) && Target) {
        Target->Assign(P.EXIF_Bitmap());
        C.ThumbnailLoaded = true;
      }
      break;
    case 1039:
      P.InputICCProfile()->LoadFromBuffer(d.data(), d.size());
      C.HasICC = true;
      break;
    case 1047:
      if (d.size() >= 2) C.TransparentIndex = VXGetU16BE(d.data());
      break;
    case 1057:
      if (d.size() >= 5) P.SetPSD_HasMergedImage(d[4] != 0);
      break;
    case 1058:
      VXLoadExifBlock(d.data(), d.size(), false, P);
      break;
    case 1060: P.SetXMP_Info(std::string(d.begin(), d.end())); break;
    default: break;
  }
}

}  // namespace

void PsdReadResources(TPsdContext& C, int64_t Length, TVXBitmap* Target) {
  TVXStream& s = C.Stream;
  const int64_t end = C.Position() + Length;
  const int64_t streamSize = s.Size();
  while (C.Position() < end) {
    // Resources start at even offsets from the start of the document.
    if ((C.Position() - C.Start) & 1) {
      uint8_t pad;
      if (!VXReadU8(s, pad)) break;
    }
    uint8_t sig[4];
    uint16_t id = 0;
    uint8_t nameLength = 0;
    if (!VXReadExact(s, sig, 4) || std::string(reinterpret_cast<char*>(sig), 4) != "8BIM") break;
    if (!VXReadU16BE(s, id) || !VXReadU8(s, nameLength)) break;
    // The name with its length byte takes an even number of bytes.
    const int64_t skip = nameLength + ((nameLength + 1) & 1);
    if (!C.SeekTo(C.Position() + skip)) break;
    uint32_t size = 0;
    if (!VXReadU32BE(s, size) || size < 1 || int64_t(size) > streamSize - C.Position()) break;
    if (Wanted(C, id)) {
      std::vector<uint8_t> data(size);
      if (!VXReadExact(s, data.data(), size)) break;
      Handle(C, id, data, Target);
    } else if (!C.SeekTo(C.Position() + size)) {
      break;
    }
    if (size & 1) C.SeekTo(C.Position() + 1);
  }
  C.SeekTo(end);
}

}  // namespace vx::psddetail
