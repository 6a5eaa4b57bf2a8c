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
      fCounts(std::move(Counts)),
      fPackBits(Compression == kPackBits) {
  // No more than the stream holds: a declared size or row count never sizes the window.
  int64_t streamSize = 0;
  try {
    streamSize = Stream.Size();
  } catch (...) {
  }
  fSize = std::min<size_t>(fSize, static_cast<size_t>(std::clamp<int64_t>(streamSize - Offset, 0, INT64_MAX)));
  if (Compression == kRaw || Compression == kPackBits) return;
  // Inflated rows are held whole: the window then covers the channel and never moves.
  std::vector<uint8_t> coded;
  size_t got = 0;
  if (Compression == kZip || Compression == kZipPredicted) {
    const uint8_t* p = Window(fSize, got);
    coded.assign(p, p + got);
  }
  fWindow.assign(RowBytes * Rows, 0);
  if (got > 0) VXInflateInto(coded.data(), got, fWindow.data(), fWindow.size());
  if (Compression == kZipPredicted)
    for (size_t y = 0; y < Rows; ++y) UndoDelta(fWindow.data() + y * RowBytes, RowBytes, Depth);
  fStream = nullptr;
  fWindowStart = 0;
  fSize = fWindowLength = fWindow.size();
}

const uint8_t* TPsdChannelRows::Window(size_t N, size_t& Got) {
  if (fAt >= fWindowStart && fAt + N <= fWindowStart + fWindowLength) {
    Got = N;
    return fWindow.data() + (fAt - fWindowStart);
  }
  Got = 0;
  if (!fStream) return fWindow.data();
  // Refilled in blocks of at least 256 KB, or the whole row when it is longer.
  const size_t want = std::min(std::max(N, size_t(256) * 1024), fSize - fAt);
  if (fWindow.size() < want + 1) fWindow.resize(want + 1);
  fWindowStart = fAt;
  fWindowLength = 0;
  const int64_t at = fOffset + static_cast<int64_t>(fAt);
  try {
    if (fStream->Seek(at, soBeginning) == at) {
      const int64_t n = fStream->Read(fWindow.data(), static_cast<int64_t>(want));
      fWindowLength = n > 0 ? static_cast<size_t>(n) : 0;
    }
  } catch (...) {
    fWindowLength = 0;
  }
  Got = std::min(N, fWindowLength);
  return fWindow.data();
}

const uint8_t* TPsdChannelRows::Next(uint8_t* Buffer) {
  const size_t row = fRow++;
  const size_t left = fSize - std::min(fAt, fSize);
  size_t got = 0;
  if (!fPackBits) {
    const uint8_t* p = Window(std::min(fRowBytes, left), got);
    fAt += fRowBytes;
    if (got == fRowBytes) return p;
    if (got > 0) std::memcpy(Buffer, p, got);
    std::memset(Buffer + got, 0, fRowBytes - got);
    return Buffer;
  }
  const size_t count = row < fCounts.size() ? fCounts[row] : 0;
  const uint8_t* p = Window(std::min<size_t>(count, left), got);
  const TVXPackBitsResult r = VXUnpackBits(p, got, Buffer, fRowBytes);
  if (r.Produced < fRowBytes) std::memset(Buffer + r.Produced, 0, fRowBytes - r.Produced);
  // Each row starts where its count says, whatever its codes consumed.
  fAt += count;
  return Buffer;
}

}  // namespace vx::psddetail
