// Native DICOM pixel layouts and windowing (see dicom_pixels.h).
#include "codecs/dicom/dicom_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/math.h"
#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"
#include "settings/dicom_settings.h"

namespace vx::dicom {

namespace {

bool IsPalette(const TDicomImageInfo& I) { return I.Photometric == "PALETTE COLOR"; }
bool IsMono1(const TDicomImageInfo& I) { return I.Photometric == "MONOCHROME1"; }
bool IsYBRFull(const TDicomImageInfo& I) { return I.Photometric == "YBR_FULL"; }

int StoredBits(const TDicomImageInfo& I) {
  const int b = I.BitsStored > 0 ? I.BitsStored : I.BitsAllocated;
  return std::clamp(b, 1, std::max(1, I.BitsAllocated));
}
// Where the stored bits sit in the allocated value: the high bit's position less the stored bits.
int StoredShift(const TDicomImageInfo& I) {
  const int bits = StoredBits(I);
  const int hb = I.HighBit >= bits - 1 && I.HighBit < I.BitsAllocated ? I.HighBit : bits - 1;
  return hb + 1 - bits;
}

uint8_t Clamp8(double v) { return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(v); }

// The colour of a palette index: the index is taken relative to the table's first mapped value
// and clamped to its entries.
uint16_t LutEntry(const TDicomLUT& L, int32_t Value) {
  if (L.Entries.empty()) return 0;
  const int64_t i = std::clamp<int64_t>(int64_t(Value) - L.First, 0, int64_t(L.Entries.size()) - 1);
  return L.Entries[size_t(i)];
}
uint16_t Lut16(const TDicomLUT& L, int32_t Value) {
  const uint16_t e = LutEntry(L, Value);
  return L.Bits == 8 ? uint16_t((e & 0xFF) * 257) : e;
}
uint8_t Lut8(const TDicomLUT& L, int32_t Value) {
  const uint16_t e = LutEntry(L, Value);
  return L.Bits == 8 ? uint8_t(e & 0xFF) : uint8_t(e >> 8);
}

// Puts the stored values of n 16-bit samples in place: byte-swapped when big-endian, shifted
// down to the stored bits, masked and sign-extended. The fixed-count inner loops let the compiler
// vectorise them at -O2.
constexpr int kBlock = 32;
template <bool Big>
void FixStored16(uint16_t* __restrict p, size_t n, int Shift, uint16_t Mask, uint16_t SignBit) {
  auto one = [=](uint16_t v) {
    if (Big) v = uint16_t((v >> 8) | (v << 8));
    return uint16_t((((v >> Shift) & Mask) ^ SignBit) - SignBit);
  };
  size_t x = 0;
  for (; x + kBlock <= n; x += kBlock)
    for (int k = 0; k < kBlock; ++k) p[x + k] = one(p[x + k]);
  for (; x < n; ++x) p[x] = one(p[x]);
}
// The same for two rows at once, which also exchange their places (rows read in file order into
// a bottom-up block).
template <bool Big>
void FixSwapStored16(uint16_t* __restrict a, uint16_t* __restrict b, size_t n, int Shift, uint16_t Mask,
                     uint16_t SignBit) {
  auto one = [=](uint16_t v) {
    if (Big) v = uint16_t((v >> 8) | (v << 8));
    return uint16_t((((v >> Shift) & Mask) ^ SignBit) - SignBit);
  };
  size_t x = 0;
  for (; x + kBlock <= n; x += kBlock)
    for (int k = 0; k < kBlock; ++k) {
      const uint16_t va = one(a[x + k]), vb = one(b[x + k]);
      a[x + k] = vb;
      b[x + k] = va;
    }
  for (; x < n; ++x) {
    const uint16_t va = one(a[x]), vb = one(b[x]);
    a[x] = vb;
    b[x] = va;
  }
}
void FixSwapStored16(uint16_t* a, uint16_t* b, size_t n, bool Big, const TDicomImageInfo& I) {
  const int bits = StoredBits(I), shift = StoredShift(I);
  const uint16_t mask = uint16_t(bits >= 16 ? 0xFFFF : (1u << bits) - 1);
  const uint16_t signBit = uint16_t(I.PixelRepresentation == 1 ? 1u << (bits - 1) : 0);
  if (Big) FixSwapStored16<true>(a, b, n, shift, mask, signBit);
  else FixSwapStored16<false>(a, b, n, shift, mask, signBit);
}
void FixStored16(uint16_t* p, size_t n, bool Big, const TDicomImageInfo& I) {
  const int bits = StoredBits(I), shift = StoredShift(I);
  if (!Big && shift == 0 && bits == 16) return;
  const uint16_t mask = uint16_t(bits >= 16 ? 0xFFFF : (1u << bits) - 1);
  const uint16_t signBit = uint16_t(I.PixelRepresentation == 1 ? 1u << (bits - 1) : 0);
  if (Big) FixStored16<true>(p, n, shift, mask, signBit);
  else FixStored16<false>(p, n, shift, mask, signBit);
}

// The window of 16-bit stored values as integer steps: t = clamp(s - Low, 0, D), mirrored for
// MONOCHROME1, then floor(t * Max / D) as t * Q + (t * F) >> 32, where Q and F are the whole and
// (rounded up) 32-bit fractional parts of Max / D. For t <= D < 2^16 the rounding of F never
// reaches the next integer, so the result is the exact quotient, with no table and no division.
struct TLinearWindow {
  int32_t Low;
  uint32_t D, Q, F;
};
template <bool Signed, bool Mono1>
void ApplyWindow16(uint16_t* __restrict p, size_t n, TLinearWindow W) {
  auto one = [=](uint16_t v) {
    const int32_t s = Signed ? int32_t(int16_t(v)) : int32_t(v);
    const int32_t c = std::min(std::max(s - W.Low, 0), int32_t(W.D));
    const uint32_t t = Mono1 ? W.D - uint32_t(c) : uint32_t(c);
    return uint16_t(t * W.Q + uint32_t((uint64_t(t) * W.F) >> 32));
  };
  size_t x = 0;
  for (; x + kBlock <= n; x += kBlock)
    for (int k = 0; k < kBlock; ++k) p[x + k] = one(p[x + k]);
  for (; x < n; ++x) p[x] = one(p[x]);
}
#if defined(__SSE2__)
// Eight values at a time in 16-bit lanes. The clamp runs on the stored values, its bounds taken
// into their range (unsigned values biased into the signed order the instructions compare in);
// t * F >> 32 is (t * Fh + (t * Fl >> 16)) >> 16 for F = Fh:Fl, the high halves from pmulhuw and
// the carry of the low halves' sum added.
size_t ApplyWindow16SSE2(uint16_t* p, size_t n, bool Signed, bool Mono1, const TLinearWindow& W) {
  const int32_t lo = Signed ? -32768 : 0, hi = Signed ? 32767 : 65535;
  const int32_t from = std::clamp(W.Low, lo, hi), to = std::clamp<int64_t>(int64_t(W.Low) + W.D, lo, hi);
  const __m128i bias = _mm_set1_epi16(Signed ? 0 : int16_t(0x8000)), sign = _mm_set1_epi16(int16_t(0x8000));
  const __m128i vFrom = _mm_xor_si128(_mm_set1_epi16(int16_t(from)), bias);
  const __m128i vTo = _mm_xor_si128(_mm_set1_epi16(int16_t(to)), bias);
  const __m128i low = _mm_set1_epi16(int16_t(W.Low)), d = _mm_set1_epi16(int16_t(W.D));
  const __m128i q = _mm_set1_epi16(int16_t(W.Q)), fh = _mm_set1_epi16(int16_t(W.F >> 16)),
                fl = _mm_set1_epi16(int16_t(W.F & 0xFFFF));
  size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    v = _mm_xor_si128(_mm_min_epi16(_mm_max_epi16(_mm_xor_si128(v, bias), vFrom), vTo), bias);
    __m128i t = _mm_sub_epi16(v, low);
    if (Mono1) t = _mm_sub_epi16(d, t);
    const __m128i part = _mm_mulhi_epu16(t, fl);
    const __m128i mid = _mm_mullo_epi16(t, fh), sum = _mm_add_epi16(mid, part);
    const __m128i carry = _mm_cmplt_epi16(_mm_xor_si128(sum, sign), _mm_xor_si128(mid, sign));  // -1 on carry
    __m128i out = _mm_add_epi16(_mm_mullo_epi16(t, q), _mm_mulhi_epu16(t, fh));
    out = _mm_sub_epi16(out, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), out);
  }
  return x;
}
#endif

void ApplyWindow16(uint16_t* p, size_t n, bool Signed, bool Mono1, const TLinearWindow& W) {
#if defined(__SSE2__)
  const size_t done = ApplyWindow16SSE2(p, n, Signed, Mono1, W);
  p += done;
  n -= done;
#endif
  if (Signed) Mono1 ? ApplyWindow16<true, true>(p, n, W) : ApplyWindow16<true, false>(p, n, W);
  else Mono1 ? ApplyWindow16<false, true>(p, n, W) : ApplyWindow16<false, false>(p, n, W);
}

}  // namespace

int64_t DicomNativeFrameBytes(const TDicomImageInfo& I) {
  const int64_t bits = int64_t(I.Width) * I.Height * std::max(1, I.SamplesPerPixel) * std::max(1, I.BitsAllocated);
  return (bits + 7) / 8;
}

TVXPixelFormat DicomPixelFormat(const TDicomImageInfo& I, std::string& Why) {
  const int alloc = I.BitsAllocated;
  if (I.SamplesPerPixel == 1) {
    if (alloc == 1) return vx1g;
    if (alloc == 8 || alloc == 16 || (alloc == 12 && StoredBits(I) == 12)) {
      if (IsPalette(I)) return alloc == 8 ? vx24RGB : vx48RGB;
      return StoredBits(I) <= 8 ? vx8g : vx16g;
    }
    if (alloc == 32 && !IsPalette(I)) return vx32f;
  } else if (I.SamplesPerPixel == 3 && alloc == 8) {
    return vx24RGB;
  }
  Why = "DICOM images of " + std::to_string(I.SamplesPerPixel) + " samples of " + std::to_string(alloc) +
        " allocated bits (" + (I.Photometric.empty() ? std::string("no photometric interpretation") : I.Photometric) +
        ") are not supported";
  return vxnull;
}

bool DicomDecodeNative(const uint8_t* Frame, size_t Size, bool Big, const TDicomImageInfo& I, TVXBitmap& Bitmap,
                       TProgressRec& Progress) {
  std::string why;
  const TVXPixelFormat pf = DicomPixelFormat(I, why);
  if (pf == vxnull) return VXAbort(Progress, why);
  const int w = I.Width, h = I.Height;
  const int bpp = pf == vx1g ? 0 : pf == vx8g ? 1 : pf == vx16g ? 2 : pf == vx24RGB ? 3 : pf == vx32f ? 4 : 6;
  if (!VXCheckImageSize(w, h, bpp, Progress)) return false;
  if (int64_t(Size) < DicomNativeFrameBytes(I)) return VXAbort(Progress, "the DICOM pixel data is shorter than one frame");
  if (!Bitmap.Allocate(w, h, pf)) return VXAbort(Progress, "not enough memory for the image");

  const int bits = StoredBits(I), shift = StoredShift(I);
  const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  const bool sign = I.PixelRepresentation == 1;
  const bool planar = I.SamplesPerPixel == 3 && I.PlanarConfiguration == 1;
  TVXRowProgress progress(Progress, h);
  TVXBitmapAccessGuard access(Bitmap, TVXDataAccess{vxdWrite});
  const size_t plane = size_t(w) * h;
  for (int y = 0; y < h; ++y) {
    void* row = Bitmap.ScanLine(y);
    if (!row) return VXAbort(Progress, "the image rows cannot be written");
    const size_t first = size_t(y) * w;
    if (pf == vx1g) {
      // Bits run on across rows, the first pixel in the lowest bit.
      auto* out = static_cast<uint8_t*>(row);
      std::memset(out, 0, (size_t(w) + 7) / 8);
      for (int x = 0; x < w; ++x) {
        const size_t i = first + x;
        bool on = (Frame[i >> 3] >> (i & 7)) & 1;
        if (IsMono1(I)) on = !on;
        if (on) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
    } else if (I.SamplesPerPixel == 3) {
      auto* out = static_cast<TRGB*>(row);
      for (int x = 0; x < w; ++x) {
        const size_t i = first + x;
        uint8_t s[3];
        for (int c = 0; c < 3; ++c) s[c] = uint8_t((Frame[planar ? c * plane + i : 3 * i + c] >> shift) & mask);
        if (IsYBRFull(I)) {
          const double Y = s[0], cb = s[1] - 128.0, cr = s[2] - 128.0;
          out[x] = TRGB{Clamp8(Y + 1.772 * cb), Clamp8(Y - 0.34414 * cb - 0.71414 * cr), Clamp8(Y + 1.402 * cr)};
        } else {
          out[x] = TRGB{s[2], s[1], s[0]};
        }
      }
    } else {
      // One sample: the stored value of pixel x, masked and sign-extended.
      auto value = [&](int x) -> int32_t {
        const size_t i = first + x;
        uint32_t raw;
        if (I.BitsAllocated == 8) {
          raw = Frame[i];
        } else if (I.BitsAllocated == 12) {
          // Pairs of values packed in three bytes.
          const uint8_t* p = Frame + (i / 2) * 3;
          raw = (i & 1) ? uint32_t(p[1] >> 4) | (uint32_t(p[2]) << 4) : uint32_t(p[0]) | (uint32_t(p[1] & 15) << 8);
        } else if (I.BitsAllocated == 16) {
          raw = Big ? VXGetU16BE(Frame + 2 * i) : VXGetU16LE(Frame + 2 * i);
        } else {
          raw = Big ? VXGetU32BE(Frame + 4 * i) : VXGetU32LE(Frame + 4 * i);
        }
        uint32_t v = (raw >> shift) & mask;
        if (sign && bits < 32 && (v >> (bits - 1)) & 1) v |= ~mask;
        return static_cast<int32_t>(v);
      };
      switch (pf) {
        case vx8g: {
          auto* out = static_cast<uint8_t*>(row);
          for (int x = 0; x < w; ++x) out[x] = uint8_t(value(x));
          break;
        }
        case vx16g: {
          auto* out = static_cast<uint16_t*>(row);
          if (I.BitsAllocated == 16 && !Big && shift == 0 && bits == 16) {
            std::memcpy(out, Frame + 2 * first, size_t(w) * 2);
          } else if (I.BitsAllocated == 16) {
            // The common 12-bit case: the row copied, then its values put in place.
            std::memcpy(out, Frame + 2 * first, size_t(w) * 2);
            FixStored16(out, size_t(w), Big, I);
          } else {
            for (int x = 0; x < w; ++x) out[x] = uint16_t(value(x));
          }
          break;
        }
        case vx24RGB: {
          auto* out = static_cast<TRGB*>(row);
          for (int x = 0; x < w; ++x) {
            const int32_t v = value(x);
            out[x] = TRGB{Lut8(I.Palette[2], v), Lut8(I.Palette[1], v), Lut8(I.Palette[0], v)};
          }
          break;
        }
        case vx48RGB: {
          auto* out = static_cast<TRGB48*>(row);
          for (int x = 0; x < w; ++x) {
            const int32_t v = value(x);
            out[x] = TRGB48{Lut16(I.Palette[0], v), Lut16(I.Palette[1], v), Lut16(I.Palette[2], v)};
          }
          break;
        }
        default: {  // vx32f
          auto* out = static_cast<float*>(row);
          for (int x = 0; x < w; ++x) {
            const int32_t v = value(x);
            out[x] = sign ? float(v) : float(uint32_t(v));
          }
          break;
        }
      }
    }
    if (!progress.Step(y + 1)) return false;
  }
  return true;
}

bool DicomReadNativeGrey16(TVXStream& Stream, bool Big, const TDicomImageInfo& I, TVXBitmap& Bitmap,
                           TProgressRec& Progress) {
  const int w = I.Width, h = I.Height;
  if (!VXCheckImageSize(w, h, 2, Progress)) return false;
  if (!Bitmap.Allocate(w, h, vx16g)) return VXAbort(Progress, "not enough memory for the image");
  TVXBitmapAccessGuard access(Bitmap, TVXDataAccess{vxdWrite});
  const size_t rowBytes = size_t(w) * 2;
  std::ptrdiff_t step = 0;
  uint8_t* block = Bitmap.RowBlock(step);
  const std::ptrdiff_t rb = std::ptrdiff_t(rowBytes);
  if (block && (step == rb || step == -rb)) {
    // Rows back to back in one block: the frame is read in one go into the block's lowest row
    // place. Stored top-down, the rows are then in place; stored bottom-up, they are in reverse,
    // and the pass that puts the values in place also exchanges each row with its mirror.
    uint8_t* low = step > 0 ? block : block + step * (h - 1);
    if (!VXReadExact(Stream, low, int64_t(rowBytes) * h)) return VXAbort(Progress, "the DICOM file cannot be read");
    if (step > 0) {
      FixStored16(reinterpret_cast<uint16_t*>(low), size_t(w) * h, Big, I);
    } else {
      for (int i = 0, j = h - 1; i <= j; ++i, --j) {
        auto* a = reinterpret_cast<uint16_t*>(low + size_t(i) * rowBytes);
        if (i == j) FixStored16(a, size_t(w), Big, I);
        else FixSwapStored16(a, reinterpret_cast<uint16_t*>(low + size_t(j) * rowBytes), size_t(w), Big, I);
      }
    }
    TVXRowProgress(Progress, h).Step(h, true);
    return !VXAborted(Progress);
  }
  TVXRowProgress progress(Progress, h);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint16_t*>(Bitmap.ScanLine(y));
    if (!row) return VXAbort(Progress, "the image rows cannot be written");
    if (!VXReadExact(Stream, row, int64_t(rowBytes))) return VXAbort(Progress, "the DICOM file cannot be read");
    FixStored16(row, size_t(w), Big, I);
    if (!progress.Step(y + 1)) return false;
  }
  return true;
}

void DicomWindow(TVXBitmap& Bitmap, const TDicomImageInfo& I, TIOParams& P) {
  const TVXPixelFormat pf = Bitmap.PixelFormat();
  if (pf != vx8g && pf != vx16g) return;
  const bool wide = pf == vx16g;
  const int w = Bitmap.Width(), h = Bitmap.Height();
  const int bits = StoredBits(I);
  const bool sign = I.PixelRepresentation == 1;
  const double slope = std::isfinite(I.RescaleSlope) ? I.RescaleSlope : 1;
  const double intercept = std::isfinite(I.RescaleIntercept) ? I.RescaleIntercept : 0;
  const int32_t outMax = wide ? 65535 : 255;
  TVXBitmapAccessGuard access(Bitmap, TVXDataAccess{vxdRead, vxdWrite});
  auto stored = [&](const void* row, int x) -> int32_t {
    const uint32_t v = wide ? static_cast<const uint16_t*>(row)[x] : static_cast<const uint8_t*>(row)[x];
    return sign ? (wide ? int32_t(int16_t(v)) : int32_t(int8_t(v))) : int32_t(v);
  };
  // Stored values are sign-extended to the bitmap's width by DicomDecodeNative already.

  double centre = I.HasVOISequenceWindow ? I.VOICenter : I.WindowCenter;
  double width = I.HasVOISequenceWindow ? I.VOIWidth : I.WindowWidth;
  if (!std::isfinite(centre) || !std::isfinite(width) || width == 0 || width == kWindowNotSet || centre == kWindowNotSet)
    centre = width = kWindowNotSet;
  const TVXDICOMWindowingStrategy strategy = VXDICOMSettings().DICOMWindowingStrategy;
  if (centre == kWindowNotSet && strategy == vxwsUseProvidedPixelRanges && I.Smallest != kPixelValueUnknown &&
      I.Largest != kPixelValueUnknown) {
    centre = (double(I.Smallest) + double(I.Largest)) / 2;
    width = double(I.Largest) - double(I.Smallest);
  }
  if (centre == kWindowNotSet && strategy == vxwsCalculateFromBitsStored) {
    centre = (std::ldexp(1.0, bits) - 1) / 2;
    width = std::ldexp(1.0, bits) - 1;
  }
  if (centre == kWindowNotSet || width == kWindowNotSet || (centre == 0 && width == 0) || width < 0) {
    int32_t mn = INT32_MAX, mx = INT32_MIN;
    for (int y = 0; y < h; ++y) {
      const void* row = Bitmap.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const int32_t v = stored(row, x);
        mn = std::min(mn, v);
        mx = std::max(mx, v);
      }
    }
    const double lo = intercept + slope * mn;
    width = (mx * slope + intercept) - lo + 1;
    centre = lo + width / 2;
  }
  // Values far outside any pixel range would overflow the integer steps below.
  centre = std::clamp(centre, -1e9, 1e9);
  width = std::clamp(width, 1.0, 1e9);
  P.SetDICOM_WindowCenter(centre);
  P.SetDICOM_WindowWidth(width);
  const bool mono1 = IsMono1(I);

  if (P.DICOM_Range() == vxdrAdjust) {
    const double a = Trunc(centre - 0.5 - (width - 1) / 2), b = Trunc(centre - 0.5 + (width - 1) / 2);
    const double scale = double(outMax) / (a == b ? 2 : b - a);
    // MONOCHROME1 is inverted inside the window (from its top) before the output is truncated.
    auto map = [&](int32_t s) {
      const double v = std::clamp(s * slope + intercept, a, b);
      return static_cast<int32_t>((mono1 ? b - v : v - a) * scale);
    };
    // Every stored value's output in a table indexed by the bitmap's value, so that each pixel
    // costs one look-up.
    const int tableBits = wide ? 16 : 8;
    const uint32_t tableMask = (1u << tableBits) - 1;
    std::vector<uint16_t> table(size_t(1) << tableBits, 0);
    // Only the values of BitsStored bits occur (sign-extended when signed): the table is filled
    // for those, which keeps it cheap for 12-bit images.
    const int vb = std::min(bits, tableBits);
    const int32_t lo = sign ? -(int32_t(1) << (vb - 1)) : 0, hi = sign ? (int32_t(1) << (vb - 1)) - 1 : (int32_t(1) << vb) - 1;
    // An image of fewer pixels than stored values is mapped pixel by pixel instead.
    const bool direct = int64_t(hi) - lo + 1 > int64_t(w) * h;
    // 16-bit values with no slope and a whole intercept: mapped by integer steps the compiler
    // vectorises, with the results the table would hold.
    const double span = b - a;
    if (wide && slope == 1 && intercept == std::trunc(intercept) && span >= 1 && span <= 65535) {
      TLinearWindow lw;
      lw.Low = int32_t(std::clamp(a - intercept, -131072.0, 131072.0));
      lw.D = uint32_t(span);
      lw.Q = uint32_t(outMax) / lw.D;
      const uint32_t r = uint32_t(outMax) % lw.D;
      lw.F = r ? uint32_t(((uint64_t(r) << 32) / lw.D) + 1) : 0;
      for (int y = 0; y < h; ++y)
        ApplyWindow16(static_cast<uint16_t*>(Bitmap.ScanLine(y)), size_t(w), sign, mono1, lw);
      P.SetDICOM_WindowCenterOffset(0);
      return;
    }
    if (!direct)
      for (int32_t v = lo; v <= hi; ++v) table[uint32_t(v) & tableMask] = uint16_t(map(v));
    for (int y = 0; y < h; ++y) {
      void* row = Bitmap.ScanLine(y);
      if (direct) {
        for (int x = 0; x < w; ++x) {
          const int32_t o = map(stored(row, x));
          if (wide) static_cast<uint16_t*>(row)[x] = uint16_t(o);
          else static_cast<uint8_t*>(row)[x] = uint8_t(o);
        }
      } else if (wide) {
        auto* p = static_cast<uint16_t*>(row);
        for (int x = 0; x < w; ++x) p[x] = table[p[x]];
      } else {
        auto* p = static_cast<uint8_t*>(row);
        for (int x = 0; x < w; ++x) p[x] = uint8_t(table[p[x]]);
      }
    }
    P.SetDICOM_WindowCenterOffset(0);
    return;
  }

  // vxdrSetBlackWhite: values kept (signed ones moved up by half the range so that they fit the
  // unsigned bitmap), the window given as black and white points.
  const int32_t top = bits >= 31 ? INT32_MAX : (int32_t(1) << bits) - 1;
  const int32_t half = bits >= 31 ? 0 : (int32_t(1) << (bits - 1));
  for (int y = 0; y < h; ++y) {
    void* row = Bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      int64_t v = stored(row, x);
      if (sign) v += half;
      if (slope != 1) v = int64_t(Trunc(double(v) * slope));
      if (mono1) v = top - v;
      v = std::clamp<int64_t>(v, 0, outMax);
      if (wide) static_cast<uint16_t*>(row)[x] = uint16_t(v);
      else static_cast<uint8_t*>(row)[x] = uint8_t(v);
    }
  }
  const double offset = sign ? half - intercept : -intercept;
  P.SetDICOM_WindowCenterOffset(offset);
  const double c = centre + offset;
  Bitmap.SetBlackValue(c - Round(width / 2));
  Bitmap.SetWhiteValue(c + Trunc(width / 2));
}

}  // namespace vx::dicom
