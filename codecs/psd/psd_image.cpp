#include "codecs/psd/psd_image.h"

#include <algorithm>
#include <cstring>

#include "bitmap/color_space.h"
#include "codecs/common/byte_rows.h"
#include "settings/global_settings.h"

namespace vx::psddetail {

bool PsdDecodeImage(TPsdContext& C, int Width, int Height, std::vector<TPsdChannel>& Channels, TVXBitmap& Bitmap,
                    bool AsGray8, TPsdProgress& Progress) {
  const TPsdHeader& h = C.Header;
  const TVXPixelFormat format = AsGray8 ? vx8g : PsdPixelFormat(h.Depth, h.Mode);
  // A mask is one byte a pixel from 8- or 16-bit samples; 1-bit documents have none.
  if (format == vxnull || (AsGray8 && h.Depth == 1)) return false;
  if (!Bitmap.Allocate(Width, Height, format)) return false;
  if (format == vx8p) {
    for (int i = 0; i < 256; ++i) Bitmap.SetPalette(i, C.HasPalette ? C.Palette[i] : TRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
    Bitmap.SetPaletteUsed(256);
  }
  std::vector<TPsdPlace> places;
  bool alpha = false;
  for (const TPsdChannel& ch : Channels) {
    TPsdPlace p = AsGray8 ? TPsdPlace{TPsdPlace::Sample, 0, false} : PsdPlaceOf(h.Depth, h.Mode, ch.Id);
    alpha |= p.Kind == TPsdPlace::Alpha;
    places.push_back(p);
  }
  const bool transparentIndex = format == vx8p && C.TransparentIndex >= 0 && C.TransparentIndex < 256;
  TVXBitmap* alphaBitmap = alpha || transparentIndex ? Bitmap.AlphaChannel() : nullptr;
  // One row buffer per channel, so that the rows of a pixel row are all at hand together.
  const size_t rowBytes = static_cast<size_t>(h.RowBytes(Width));
  std::vector<uint8_t> buffers(Channels.size() * (rowBytes + 1));
  std::vector<const uint8_t*> src(Channels.size());
  // 8-bit red, green and blue planes are interleaved in one pass.
  int rgb[3] = {-1, -1, -1};
  if (format == vx24RGB && h.Depth == 8)
    for (size_t i = 0; i < Channels.size(); ++i)
      if (places[i].Kind == TPsdPlace::Sample) rgb[2 - places[i].Index] = int(i);
  const bool interleave = rgb[0] >= 0 && rgb[1] >= 0 && rgb[2] >= 0;
  for (int y = 0; y < Height; ++y) {
    auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(y));
    auto* alphaRow = alphaBitmap ? static_cast<uint8_t*>(alphaBitmap->ScanLine(y)) : nullptr;
    for (size_t i = 0; i < Channels.size(); ++i) {
      src[i] = Channels[i].Rows.Next(buffers.data() + i * (rowBytes + 1));
      const TPsdPlace& p = places[i];
      if (p.Kind == TPsdPlace::None) continue;
      Progress.Done++;
      if (interleave && p.Kind == TPsdPlace::Sample) continue;
      PsdPutRow(p, h.Depth, format, src[i], p.Kind == TPsdPlace::Alpha ? alphaRow : row, Width);
    }
    if (interleave) VXPlanesToBGR(src[size_t(rgb[0])], src[size_t(rgb[1])], src[size_t(rgb[2])], row, Width);
    if (transparentIndex) {
      const auto t = static_cast<uint8_t>(C.TransparentIndex);
      for (int x = 0; x < Width; ++x) alphaRow[x] = row[x] == t ? 0 : 255;
    }
    if (!Progress.Rows.Step(Progress.Done)) return false;
  }
  if (alphaBitmap) alphaBitmap->SetFull(false);
  return true;
}

bool PsdReadChannel(TPsdContext& C, int Id, int64_t Length, int64_t Width, int64_t Height,
                    std::vector<TPsdChannel>& Out) {
  const int64_t start = C.Position();
  const int64_t available = std::min(Length, VXBytesLeft(C.Stream));
  uint16_t compression = 0;
  std::vector<uint32_t> counts;
  int64_t used = 0;
  if (available >= 2 && VXReadU16BE(C.Stream, compression)) {
    used = 2;
    if (compression == kPackBits) {
      const int countBytes = C.Header.IsPSB() ? 4 : 2;
      const int64_t n = std::max<int64_t>(std::min<int64_t>(Height, (available - used) / countBytes), 0);
      std::vector<uint8_t> table(static_cast<size_t>(n * countBytes));
      if (VXReadExact(C.Stream, table.data(), static_cast<int64_t>(table.size()))) {
        counts.resize(static_cast<size_t>(n));
        for (size_t i = 0; i < counts.size(); ++i)
          counts[i] = countBytes == 2 ? VXGetU16BE(&table[2 * i]) : VXGetU32BE(&table[4 * i]);
      }
      used += n * countBytes;
    }
  }
  Out.push_back({Id, TPsdChannelRows(C.Stream, start + used, std::max<int64_t>(available - used, 0),
                                     static_cast<size_t>(C.Header.RowBytes(Width)), std::move(counts), compression,
                                     static_cast<size_t>(std::max<int64_t>(Height, 0)), C.Header.Depth),
                 std::max<int64_t>(available, 0)});
  // Each channel ends where its length says, so one bad channel does not shift the next.
  return C.SeekTo(start + Length);
}

void PsdTo24Bit(TPsdContext& C, TVXBitmap& Bitmap) {
  const TVXPixelFormat f = Bitmap.PixelFormat();
  if (f == vx1g || f == vxnull) return;
  int space = -1;  // palette images go through the pixel-format conversion only
  switch (f) {
    case vx8g: space = vxcmsGray8; break;
    case vx16g: space = vxcmsGray16; break;
    case vx24RGB: space = vxcmsBGR; break;
    case vx48RGB: space = vxcmsRGB48; break;
    case vxCMYK: space = vxcmsCMYK; break;
    case vxCIELab: space = vxcmsCIELab; break;
    default: break;
  }
  TVXICC* icc = C.HasICC ? C.Params.InputICCProfile() : nullptr;
  const bool managed = space >= 0 && icc && icc->IsValid() && !icc->IsApplied() && VXGlobalSettings().EnableCMS() &&
                       C.Params.OutputICCProfile()->IsValid();
  if (!managed) {
    if (f != vx24RGB) Bitmap.SetPixelFormat(vx24RGB);
    return;
  }
  TVXBitmap out;
  out.Allocate(Bitmap.Width(), Bitmap.Height(), vx24RGB);
  const TVXConvertColorFunction convert = VXGlobalSettings().ConvertColorFunction();
  for (int y = 0; y < Bitmap.Height(); ++y)
    convert(Bitmap.ScanLine(y), space, out.ScanLine(y), vxcmsBGR, Bitmap.Width(), &C.Params);
  icc->FreeTransform();
  std::unique_ptr<TVXBitmap> alpha = Bitmap.DetachAlphaChannel();
  Bitmap.AssignImage(&out);
  if (alpha) Bitmap.ReplaceAlphaChannel(std::move(alpha));
}

}  // namespace vx::psddetail
