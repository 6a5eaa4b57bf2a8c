/*
 * Helpers shared by the platform codec adapters for the steps of a decode. They fill the load's
 * parameter record, read an ICC profile, pick a reduce factor and a pixel format, check a file's
 * data against the image it claims, and allocate and prefault the bitmap. Last, they store decoded
 * rows of 8- or 16-bit components into it. Allocation goes through VXCheckImageSize and
 * VXClaimMemory before any bitmap memory is taken, so a refused size never allocates. The store
 * functions turn any component count into the bitmap's gray or RGB layout, plus its alpha plane.
 */
#include "codecs/adapters/codec_output.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/common/byte_rows.h"
#include "codecs/common/image_size.h"
#include "io/writer.h"

namespace vx {

void VXCodecSetParams(const TVXPlatformCodec& Codec, TIOParams& IOParams, int64_t Width, int64_t Height,
                      int BitsPerSample, int SamplesPerPixel) {
  // Sizes beyond 32 bits are refused by the size check; the record keeps what fits.
  IOParams.SetWidth(static_cast<int32_t>(Width > INT32_MAX ? INT32_MAX : Width));
  IOParams.SetHeight(static_cast<int32_t>(Height > INT32_MAX ? INT32_MAX : Height));
  IOParams.SetBitsPerSample(BitsPerSample);
  IOParams.SetSamplesPerPixel(SamplesPerPixel);
  IOParams.SetWIC_CodecName(Codec.Name);
  IOParams.SetWIC_CodecAuthor(Codec.Author);
  IOParams.SetWIC_CodecVersion(Codec.Version());
}

void VXCodecReadICCProfile(TIOParams& IOParams, TProgressRec& Progress, size_t Bytes,
                           const std::function<bool(uint8_t*)>& Read) {
  if (Bytes == 0) return;
  const std::string size = std::to_string(Bytes);
  // The size is checked against both limits before the buffer is made, so an oversized profile
  // never allocates.
  if (Bytes > kVXCodecMaxICCBytes || int64_t(Bytes) > VXMemoryLeft(Progress)) {
    VXAddWarning(IOParams, "the file's colour profile of " + size + " bytes is larger than " +
                               (Bytes > kVXCodecMaxICCBytes ? "the " + std::to_string(kVXCodecMaxICCBytes >> 20) +
                                                                  " MB a profile may have"
                                                            : std::string("the load's memory budget has left")) +
                               ": it was left out");
    return;
  }
  std::vector<uint8_t> data(Bytes);
  if (!Read(data.data())) {
    VXAddWarning(IOParams, "the file's colour profile could not be read: it was left out");
    return;
  }
  // A profile that fails to parse is cleared, so a partly loaded profile is not left in the
  // record.
  TVXICC& icc = *IOParams.InputICCProfile();
  if (!icc.LoadFromBuffer(data.data(), data.size())) {
    icc.Clear();
    VXAddWarning(IOParams, "the file's colour profile is not a valid ICC profile: it was left out");
    return;
  }
  // Memory is claimed only for a profile that was read and loaded; skipped or invalid profiles
  // cost nothing.
  VXClaimMemory(Progress, int64_t(Bytes), "the colour profile");
}

int VXCodecReduceFactor(const TIOParams& IOParams, int64_t ImageWidth, int64_t ImageHeight) {
  switch (IOParams.JPEG_Scale()) {
    // Takes the largest shift whose reduced image still covers the requested size: a 4000x3000
    // image asked for at 1000x700 fails r=3 (500 wide) and returns r=2 (1000x750).
    case ioJPEG_AUTOCALC: {
      const int64_t w = IOParams.Width(), h = IOParams.Height();
      if (w < 1 || h < 1) return 0;
      for (int r = 3; r > 0; --r)
        if ((ImageWidth >> r) >= w && (ImageHeight >> r) >= h) return r;
      return 0;
    }
    case ioJPEG_HALF: return 1;
    case ioJPEG_QUARTER: return 2;
    case ioJPEG_EIGHTH: return 3;
    default: return 0;
  }
}

TVXPixelFormat VXCodecPixelFormat(bool Grey, int BitsPerSample, bool Native) {
  // Non-native loads always come out as 8-bit RGB, whatever the source has.
  if (!Native) return vx24RGB;
  if (Grey) return BitsPerSample > 8 ? vx16g : vx8g;
  return BitsPerSample > 8 ? vx48RGB : vx24RGB;
}

namespace {
int BytesPerPixel(TVXPixelFormat f) {
  switch (f) {
    case vx8g: return 1;
    case vx16g: return 2;
    case vx48RGB: return 6;
    default: return 3;
  }
}
}  // namespace

int64_t VXCodecSampleBytesAllowed(int64_t DataBytes) {
  // A negative count is taken as 0, so a file with no data still gets kVXCodecFreeSampleBytes.
  const int64_t data = std::clamp<int64_t>(DataBytes, 0, int64_t(1) << 40);
  return std::max(kVXCodecFreeSampleBytes, data * kVXCodecExpandUnbounded);
}

bool VXCodecCheckDataCanFill(int64_t DataBytes, int64_t Width, int64_t Height, int BitsPerPixel,
                             TProgressRec& Progress) {
  // Sides beyond 2^31 are refused by the size check before; the product stays within 64 bits.
  const int64_t w = std::clamp<int64_t>(Width, 0, int64_t(1) << 31), h = std::clamp<int64_t>(Height, 0, int64_t(1) << 31);
  // Rows are rounded up to whole bytes before the height is applied: 3 pixels at 1 bit each make 1
  // byte a row.
  const int64_t samples = (w * std::max(BitsPerPixel, 0) + 7) / 8 * h;
  if (samples <= VXCodecSampleBytesAllowed(DataBytes)) return true;
  // Only images larger than the cheap allowance take the full check, with the unclamped sides.
  return VXCheckDataCanFill(DataBytes, kVXCodecExpandUnbounded, Width, Height, BitsPerPixel, Progress);
}

bool VXCodecAllocate(TVXBitmap& Bitmap, int Width, int Height, TVXPixelFormat Format, bool Alpha,
                     TProgressRec& Progress) {
  // Alpha adds one byte a pixel on top of the colour format.
  const int bytes = BytesPerPixel(Format) + (Alpha ? 1 : 0);
  if (!VXCheckImageSize(Width, Height, bytes, Progress)) return false;
  if (!VXClaimMemory(Progress, int64_t(Width) * Height * bytes, "the image")) return false;
  if (!Bitmap.Allocate(Width, Height, Format)) return VXAbort(Progress, "not enough memory for the image");
  if (Alpha) {
    if (!Bitmap.AlphaChannel()) return VXAbort(Progress, "not enough memory for the image");
  } else {
    // Without alpha, any alpha plane the bitmap has is dropped, so no stale alpha goes with the
    // new pixels.
    Bitmap.FreeAlphaChannel();
  }
  return true;
}

void VXCodecPrefaultRows(TVXBitmap& Bitmap) {
#ifdef MADV_POPULATE_WRITE
  std::ptrdiff_t step = 0;
  const uint8_t* row0 = Bitmap.RowBlock(step);
  if (!row0 || step == 0 || Bitmap.Height() <= 0) return;
  const uint64_t span = uint64_t(step < 0 ? -step : step) * uint64_t(Bitmap.Height());
  // With a negative step the last row has the lowest address: row0 at A, step -1000 and 3 rows
  // start the range at A-2000 and span 3000 bytes.
  const uintptr_t first = reinterpret_cast<uintptr_t>(step < 0 ? row0 + step * (Bitmap.Height() - 1) : row0);
  // Whole pages: populating changes no byte, so what else the first and last page hold is left
  // as it is.
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = first / page * page, end = (first + span + page - 1) / page * page;
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)Bitmap;
#endif
}

namespace {

// Stores one row of W pixels whose components are T (uint8_t or uint16_t), converted by Cvt8 to
// 8 bits and by Cvt16 to 16 bits. N is the component count when known at compile time (the loops
// then have a fixed stride, which the compiler unrolls), 0 to take Channels.
template <int N, class T, class C8, class C16>
void StoreRow(TVXBitmap& Bitmap, int Y, int X, int Count, const T* s, int Channels, C8 Cvt8, C16 Cvt16) {
  const size_t ch = N ? size_t(N) : size_t(Channels);
  const int w = Count;
  void* row = Bitmap.GetSegment(Y, X, Count);
  if (!row) return;
  // One or two components are grey (the second being alpha), and the single value is repeated into
  // all three colour channels.
  const bool grey = ch <= 2;
  switch (Bitmap.PixelFormat()) {
    case vx8g: {
      auto* d = static_cast<uint8_t*>(row);
      // Grey targets take only the first component of each pixel and ignore any others.
      for (int x = 0; x < w; ++x) d[x] = Cvt8(s[size_t(x) * ch]);
      break;
    }
    case vx16g: {
      auto* d = static_cast<uint16_t*>(row);
      for (int x = 0; x < w; ++x) d[x] = Cvt16(s[size_t(x) * ch]);
      break;
    }
    case vx48RGB: {
      auto* d = static_cast<uint16_t*>(row);
      for (int x = 0; x < w; ++x, d += 3) {
        const T* p = s + size_t(x) * ch;
        d[0] = Cvt16(p[0]);
        // The 48-bit format keeps red first, unlike the 24-bit one below, which stores blue first.
        d[1] = Cvt16(grey ? p[0] : p[1]);
        d[2] = Cvt16(grey ? p[0] : p[2]);
      }
      break;
    }
    default: {  // vx24RGB, blue first
      auto* d = static_cast<uint8_t*>(row);
      if (grey) {
        for (int x = 0; x < w; ++x, d += 3) d[0] = d[1] = d[2] = Cvt8(s[size_t(x) * ch]);
      } else {
        for (int x = 0; x < w; ++x, d += 3) {
          const T* p = s + size_t(x) * ch;
          d[0] = Cvt8(p[2]);
          d[1] = Cvt8(p[1]);
          d[2] = Cvt8(p[0]);
        }
      }
      break;
    }
  }
  // Alpha is the last component, stored as 8 bits, and only when the bitmap already has an alpha
  // plane.
  if ((ch == 2 || ch == 4) && Bitmap.HasAlphaChannel()) {
    auto* a = static_cast<uint8_t*>(Bitmap.AlphaChannelOpt()->GetSegment(Y, X, Count));
    if (!a) return;
    for (int x = 0; x < w; ++x) a[x] = Cvt8(s[size_t(x) * ch + (ch - 1)]);
  }
}

template <class T, class C8, class C16>
void StoreRowOf(TVXBitmap& Bitmap, int Y, int X, int Count, const T* s, int Channels, C8 Cvt8, C16 Cvt16) {
  // Common counts get a fixed stride; any other count goes through the runtime Channels path.
  switch (Channels) {
    case 1: return StoreRow<1>(Bitmap, Y, X, Count, s, Channels, Cvt8, Cvt16);
    case 2: return StoreRow<2>(Bitmap, Y, X, Count, s, Channels, Cvt8, Cvt16);
    case 3: return StoreRow<3>(Bitmap, Y, X, Count, s, Channels, Cvt8, Cvt16);
    case 4: return StoreRow<4>(Bitmap, Y, X, Count, s, Channels, Cvt8, Cvt16);
    default: return StoreRow<0>(Bitmap, Y, X, Count, s, Channels, Cvt8, Cvt16);
  }
}

}  // namespace

void VXCodecStoreRow8(TVXBitmap& Bitmap, int Y, const uint8_t* Src, int Channels, int X, int Count) {
  // A negative Count means the rest of the row from X.
  if (Count < 0) Count = Bitmap.Width() - X;
  // RGB into blue-first pixels, the common case: a copy, then red and blue exchanged by the
  // vector row kernel.
  if (Channels == 3 && Bitmap.PixelFormat() == vx24RGB && Count > 0) {
    auto* row = static_cast<uint8_t*>(Bitmap.GetSegment(Y, X, Count));
    if (!row) return;
    std::memcpy(row, Src, size_t(Count) * 3);
    VXSwapRedBlue(row, Count);
    return;
  }
  StoreRowOf(
      Bitmap, Y, X, Count, Src, Channels, [](uint8_t v) { return v; },
      [](uint8_t v) { return static_cast<uint16_t>(v * 257); });
}

void VXCodecStoreRow16(TVXBitmap& Bitmap, int Y, const uint16_t* Src, int Channels, int Bits, int X, int Count) {
  if (Count < 0) Count = Bitmap.Width() - X;
  // Values of 8 to 16 bits take the top bits of the 16-bit sample, as the libraries' own tools
  // write them (a 12-bit 4095 becomes 65520); fewer bits are spread over the whole range by
  // repeating them (a 1-bit 1 becomes 65535). 8 bits are the top byte of that.
  const int up = 16 - Bits;
  // Bits of 16 or more keep the value as it is. For 3 bits, 7 becomes 57344 after the shift, and
  // repeating it at shifts of 3 fills the lower bits to 65535.
  auto to16 = [up, Bits](uint16_t v) -> uint16_t {
    if (up <= 0) return v;
    uint32_t r = uint32_t(v) << up;
    if (Bits < 8)
      for (int s = Bits; s < 16; s += Bits) r |= uint32_t(v) << up >> s;
    return static_cast<uint16_t>(r);
  };
  // The 8-bit result is the top byte of the 16-bit one, so an 8-bit 255 becomes 65280 and then 255
  // again.
  StoreRowOf(
      Bitmap, Y, X, Count, Src, Channels, [&](uint16_t v) { return static_cast<uint8_t>(to16(v) >> 8); }, to16);
}

}  // namespace vx
