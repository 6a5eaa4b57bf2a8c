#include "codecs/psd/psd_channels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codecs/common/inflate.h"
#include "codecs/common/packbits.h"

namespace vx::psddetail {

namespace {

// Rows stored as differences from the sample before: 8-bit bytes or 16-bit big-endian samples.
void UndoDelta(uint8_t* Row, size_t Bytes, int Depth) {
  if (Depth == 16) {
    for (size_t i = 2; i + 1 < Bytes; i += 2) {
      const unsigned v = (Row[i] << 8 | Row[i + 1]) + (Row[i - 2] << 8 | Row[i - 1]);
      Row[i] = static_cast<uint8_t>(v >> 8);
      Row[i + 1] = static_cast<uint8_t>(v);
    }
  } else if (Depth == 8) {
    for (size_t i = 1; i < Bytes; ++i) Row[i] = static_cast<uint8_t>(Row[i] + Row[i - 1]);
  }
}

}  // namespace

TVXPixelFormat PsdPixelFormat(int Depth, int Mode) {
  switch (Depth) {
    case 1: return Mode == kModeBitmap ? vx1g : vxnull;
    case 8:
      switch (Mode) {
        case kModeGray:
        case kModeMultichannel:
        case kModeDuotone: return vx8g;
        case kModeIndexed: return vx8p;
        case kModeRGB: return vx24RGB;
        case kModeCMYK: return vxCMYK;
        case kModeLab: return vxCIELab;
        default: return vxnull;
      }
    case 16:
      switch (Mode) {
        case kModeGray:
        case kModeDuotone: return vx16g;
        case kModeRGB: return vx48RGB;
        case kModeCMYK: return vxCMYK;
        case kModeLab: return vxCIELab;
        default: return vxnull;
      }
    default: return vxnull;
  }
}

TPsdPlace PsdPlaceOf(int Depth, int Mode, int Channel) {
  const TVXPixelFormat f = PsdPixelFormat(Depth, Mode);
  TPsdPlace p;
  // The channel after the colour channels, or the transparency id, is the alpha.
  const int colours = f == vx24RGB || f == vx48RGB || f == vxCIELab ? 3 : f == vxCMYK ? 4 : 1;
  switch (f) {
    case vxnull: return p;
    case vx1g:
      if (Channel == 0) p.Kind = TPsdPlace::Bits;
      return p;
    case vx8p:
      if (Channel == 0) p.Kind = TPsdPlace::Sample;
      return p;
    default: break;
  }
  if (Channel == -1 || Channel == colours) {
    p.Kind = TPsdPlace::Alpha;
  } else if (Channel >= 0 && Channel < colours) {
    p.Kind = TPsdPlace::Sample;
    // Red, green, blue go to bytes 2, 1, 0 of a vx24RGB pixel; every other format in order.
    p.Index = f == vx24RGB ? 2 - Channel : Channel;
    p.Recentre = f == vxCIELab && Channel > 0;
  }
  return p;
}

void PsdPutRow(const TPsdPlace& Place, int Depth, TVXPixelFormat Format, const uint8_t* Src, uint8_t* Row, int Width) {
  const size_t w = static_cast<size_t>(Width);
  switch (Place.Kind) {
    case TPsdPlace::None: return;
    case TPsdPlace::Bits:
      // PSD bitmaps use 1 for black; the bitmap uses 1 for white.
      for (size_t i = 0; i < (w + 7) / 8; ++i) Row[i] = static_cast<uint8_t>(~Src[i]);
      return;
    case TPsdPlace::Alpha:
      if (Depth == 16) {
        for (size_t x = 0; x < w; ++x) Row[x] = Src[2 * x];
      } else {
        std::memcpy(Row, Src, w);
      }
      return;
    case TPsdPlace::Sample: break;
  }
  const uint8_t flip = Place.Recentre ? 0x80 : 0;  // v - 128 as a signed byte
  if (Format == vx16g || Format == vx48RGB) {
    const size_t n = Format == vx16g ? 1 : 3;
    auto* d = reinterpret_cast<uint16_t*>(Row) + Place.Index;
    for (size_t x = 0; x < w; ++x) d[x * n] = static_cast<uint16_t>(Src[2 * x] << 8 | Src[2 * x + 1]);
    return;
  }
  const size_t stride = static_cast<size_t>(BitsOf(Format) / 8);
  uint8_t* d = Row + Place.Index;
  // 16-bit samples into an 8-bit format keep their high byte.
  const size_t step = Depth == 16 ? 2 : 1;
  if (stride == 1 && step == 1 && !flip) {
    std::memcpy(d, Src, w);
    return;
  }
  for (size_t x = 0; x < w; ++x) d[x * stride] = static_cast<uint8_t>(Src[x * step] ^ flip);
}

TPsdChannelRows::TPsdChannelRows(TVXStream& Stream, int64_t Offset, int64_t Size, size_t RowBytes,
                                 std::vector<uint32_t> Counts, int Compression, size_t Rows, int Depth)
    : fStream(&Stream),
      fOffset(Offset),
      fSize(static_cast<size_t>(std::max<int64_t>(Size, 0))),
      fRowBytes(RowBytes),
      fPackBits(Compression == kPackBits) {
  // No more than the stream holds: a declared size or row count never sizes a buffer.
  int64_t streamSize = 0;
  try {
    streamSize = Stream.Size();
  } catch (...) {
  }
  fSize = std::min<size_t>(fSize, static_cast<size_t>(std::clamp<int64_t>(streamSize - Offset, 0, INT64_MAX)));
  if (fPackBits) {
    // As many starts as there are counts (which the file held), not as many as rows.
    fStarts.resize(std::min(Counts.size(), Rows) + 1);
    for (size_t y = 0; y + 1 < fStarts.size(); ++y) fStarts[y + 1] = fStarts[y] + Counts[y];
    return;
  }
  if (Compression == kRaw) return;
  // Inflated rows are held whole.
  std::vector<uint8_t> coded;
  if (Compression == kZip || Compression == kZipPredicted) {
    const TPsdCodedRows all = Read(0, fSize, coded);
    coded.resize(all.Length);
  }
  fHeld.assign(RowBytes * Rows, 0);
  if (!coded.empty()) VXInflateInto(coded.data(), coded.size(), fHeld.data(), fHeld.size());
  if (Compression == kZipPredicted)
    for (size_t y = 0; y < Rows; ++y) UndoDelta(fHeld.data() + y * RowBytes, RowBytes, Depth);
  fStream = nullptr;
  fSize = fHeld.size();
}

uint64_t TPsdChannelRows::RowStart(size_t Y) const {
  if (!fPackBits) return uint64_t(Y) * fRowBytes;
  return fStarts[std::min(Y, fStarts.size() - 1)];
}

TPsdCodedRows TPsdChannelRows::Fetch(size_t Y0, size_t Y1, std::vector<uint8_t>& Buffer) const {
  return Read(std::min<uint64_t>(RowStart(Y0), fSize), std::min<uint64_t>(RowStart(Y1), fSize), Buffer);
}

TPsdCodedRows TPsdChannelRows::Read(uint64_t from, uint64_t to, std::vector<uint8_t>& Buffer) const {
  TPsdCodedRows band;
  band.From = from;
  if (to <= from) return band;
  if (!fStream) {
    band.Data = fHeld.data() + from;
    band.Length = static_cast<size_t>(to - from);
    return band;
  }
  const size_t want = static_cast<size_t>(to - from);
  // Spare bytes after the rows let PackBits decode the last codes of a row as it does the rest.
  if (Buffer.size() < want + kVXPackBitsPadding) Buffer.resize(want + kVXPackBitsPadding);
  band.Data = Buffer.data();
  const int64_t at = fOffset + static_cast<int64_t>(from);
  try {
    if (fStream->Seek(at, soBeginning) == at) {
      const int64_t n = fStream->Read(Buffer.data(), static_cast<int64_t>(want));
      band.Length = n > 0 ? static_cast<size_t>(n) : 0;
    }
  } catch (...) {
    band.Length = 0;
  }
  return band;
}

const uint8_t* TPsdChannelRows::Decode(const TPsdCodedRows& Band, size_t Y, uint8_t* Out, bool OutPadded) const {
  const uint64_t start = RowStart(Y), end = fPackBits ? RowStart(Y + 1) : start + fRowBytes;
  const uint64_t bandEnd = Band.From + Band.Length;
  // The row's bytes in the band: none when it starts outside it, fewer when the band ends first.
  size_t got = 0;
  const uint8_t* p = Band.Data;
  if (start >= Band.From && start < bandEnd) {
    got = static_cast<size_t>(std::min(end, bandEnd) - start);
    p = Band.Data + (start - Band.From);
  }
  if (!fPackBits) {
    if (got == fRowBytes) return p;
    if (got > 0) std::memcpy(Out, p, got);
    std::memset(Out + got, 0, fRowBytes - got);
    return Out;
  }
  // Each row ends at its own count, whatever its codes consume.
  const TVXPackBitsResult r =
      OutPadded ? VXUnpackBitsPadded(p, got, Out, fRowBytes) : VXUnpackBits(p, got, Out, fRowBytes);
  if (r.Produced < fRowBytes) std::memset(Out + r.Produced, 0, fRowBytes - r.Produced);
  return Out;
}

}  // namespace vx::psddetail
