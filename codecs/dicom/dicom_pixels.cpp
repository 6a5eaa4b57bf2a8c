// Native DICOM pixel layouts and windowing (see dicom_pixels.h).
#include "codecs/dicom/dicom_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>


#include "base/math.h"
#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"
#include "settings/global_settings.h"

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

// How raw 16-bit samples of this image become stored values.
TDicomPrep16 Prep16(bool Big, const TDicomImageInfo& I) {
  const int bits = std::min(StoredBits(I), 16);
  return TDicomPrep16{Big, StoredShift(I), uint16_t(bits >= 16 ? 0xFFFF : (1u << bits) - 1),
                      uint16_t(I.PixelRepresentation == 1 ? 1u << (bits - 1) : 0)};
}

// The window the file gives (the VOI LUT sequence's first, else the window elements), else the
// one the strategy derives without looking at the pixels; false when the pixels must give it.
bool GivenWindow(const TDicomImageInfo& I, double& Centre, double& Width) {
  Centre = I.HasVOISequenceWindow ? I.VOICenter : I.WindowCenter;
  Width = I.HasVOISequenceWindow ? I.VOIWidth : I.WindowWidth;
  if (!std::isfinite(Centre) || !std::isfinite(Width) || Width == 0 || Width == kWindowNotSet || Centre == kWindowNotSet)
    Centre = Width = kWindowNotSet;
  const TVXDICOMWindowingStrategy strategy = VXGlobalSettings().DICOMWindowingStrategy();
  if (Centre == kWindowNotSet && strategy == vxwsUseProvidedPixelRanges && I.Smallest != kPixelValueUnknown &&
      I.Largest != kPixelValueUnknown) {
    Centre = (double(I.Smallest) + double(I.Largest)) / 2;
    Width = double(I.Largest) - double(I.Smallest);
  }
  if (Centre == kWindowNotSet && strategy == vxwsCalculateFromBitsStored) {
    Centre = (std::ldexp(1.0, StoredBits(I)) - 1) / 2;
    Width = std::ldexp(1.0, StoredBits(I)) - 1;
  }
  return !(Centre == kWindowNotSet || Width == kWindowNotSet || (Centre == 0 && Width == 0) || Width < 0);
}

// The first and last whole output values of the window, as a reference renderer takes them.
void WindowBounds(double Centre, double Width, double& A, double& B) {
  A = double(Trunc(Centre - 0.5 - (Width - 1) / 2));
  B = double(Trunc(Centre - 0.5 + (Width - 1) / 2));
}

// The integer steps of a window from A to B over 16-bit stored values, when they give the
// exact results: no slope, a whole intercept, a span of 1 to 65535.
bool MakeLinear(const TDicomImageInfo& I, double A, double B, double Slope, double Intercept, TDicomLinearWindow& W) {
  const double span = B - A;
  if (Slope != 1 || Intercept != std::trunc(Intercept) || !(span >= 1 && span <= 65535)) return false;
  W.Low = int32_t(std::clamp(A - Intercept, -131072.0, 131072.0));
  W.D = uint32_t(span);
  W.Q = 65535u / W.D;
  const uint32_t r = 65535u % W.D;
  W.F = r ? uint32_t(((uint64_t(r) << 32) / W.D) + 1) : 0;
  W.Signed = I.PixelRepresentation == 1;
  W.Mono1 = IsMono1(I);
  return true;
}

double Finite(double v, double Default) { return std::isfinite(v) ? v : Default; }

// A rescaled value held to what a double can take and still subtract: a slope from the file times
// a stored value may overflow to an infinity, and infinity less infinity is no number.
constexpr double kRescaledLimit = 1e300;
double Rescaled(double Stored, double Slope, double Intercept) {
  return std::clamp(Stored * Slope + Intercept, -kRescaledLimit, kRescaledLimit);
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
  const TDicomRowMap16 map16(Prep16(Big, I), nullptr);  // 16-bit samples made stored values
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
            map16.Run(out, out, size_t(w));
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

bool DicomLinearWindow(const TDicomImageInfo& I, TIOParams& P, TDicomLinearWindow& W) {
  if (P.DICOM_Range() != vxdrAdjust) return false;
  double centre, width, a, b;
  if (!GivenWindow(I, centre, width)) return false;
  centre = std::clamp(centre, -1e9, 1e9);
  width = std::clamp(width, 1.0, 1e9);
  WindowBounds(centre, width, a, b);
  if (!MakeLinear(I, a, b, Finite(I.RescaleSlope, 1), Finite(I.RescaleIntercept, 0), W)) return false;
  P.SetDICOM_WindowCenter(centre);
  P.SetDICOM_WindowWidth(width);
  P.SetDICOM_WindowCenterOffset(0);
  return true;
}

bool DicomReadNativeGrey16(TVXStream& Stream, bool Big, const TDicomImageInfo& I, const TDicomLinearWindow* Window,
                           TVXBitmap& Bitmap, TProgressRec& Progress) {
  const int w = I.Width, h = I.Height;
  if (!VXCheckImageSize(w, h, 2, Progress)) return false;
  if (!Bitmap.Allocate(w, h, vx16g)) return VXAbort(Progress, "not enough memory for the image");
  TVXBitmapAccessGuard access(Bitmap, TVXDataAccess{vxdWrite});
  const size_t rowBytes = size_t(w) * 2;
  const TDicomRowMap16 map(Prep16(Big, I), Window);
  TVXRowProgress progress(Progress, h);
  // Rows lying top-down in one block with nothing between them: runs of about 256 KB (small
  // enough to stay in the cache between the two steps) are read straight into place and made
  // stored (and windowed) values there, one read and one pass per run.
  std::ptrdiff_t step = 0;
  uint8_t* const block = Bitmap.RowBlock(step);
  if (block && step == std::ptrdiff_t(rowBytes)) {
    const int run = int(std::clamp<size_t>((256 << 10) / std::max<size_t>(rowBytes, 1), 1, size_t(h)));
    for (int y = 0; y < h; y += run) {
      const int n = std::min(run, h - y);
      auto* rows = reinterpret_cast<uint16_t*>(block + size_t(y) * rowBytes);
      if (!VXReadExact(Stream, rows, int64_t(rowBytes) * n)) return VXAbort(Progress, "the DICOM file cannot be read");
      map.Run(rows, rows, size_t(w) * size_t(n));
      if (!progress.Step(y + n)) return false;
    }
    return true;
  }
  // Otherwise runs of rows are read into a buffer of about 64 KB, from which each row goes to
  // its place in the bitmap in the same pass that makes the values stored (and windowed) ones:
  // one read and one pass over the pixels, whatever the bitmap's storage and row order.
  const int run = int(std::clamp<size_t>(65536 / std::max<size_t>(rowBytes, 1), 1, size_t(h)));
  std::unique_ptr<uint16_t[]> buffer(new (std::nothrow) uint16_t[size_t(run) * w]);
  if (!buffer) return VXAbort(Progress, "not enough memory for the image");
  for (int y = 0; y < h; y += run) {
    const int n = std::min(run, h - y);
    if (!VXReadExact(Stream, buffer.get(), int64_t(rowBytes) * n)) return VXAbort(Progress, "the DICOM file cannot be read");
    for (int k = 0; k < n; ++k) {
      auto* row = static_cast<uint16_t*>(Bitmap.ScanLine(y + k));
      if (!row) return VXAbort(Progress, "the image rows cannot be written");
      map.Run(buffer.get() + size_t(k) * w, row, size_t(w));
    }
    if (!progress.Step(y + n)) return false;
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
  const double slope = Finite(I.RescaleSlope, 1), intercept = Finite(I.RescaleIntercept, 0);
  const int32_t outMax = wide ? 65535 : 255;
  TVXBitmapAccessGuard access(Bitmap, TVXDataAccess{vxdRead, vxdWrite});
  auto stored = [&](const void* row, int x) -> int32_t {
    const uint32_t v = wide ? static_cast<const uint16_t*>(row)[x] : static_cast<const uint8_t*>(row)[x];
    return sign ? (wide ? int32_t(int16_t(v)) : int32_t(int8_t(v))) : int32_t(v);
  };
  // Stored values are sign-extended to the bitmap's width by DicomDecodeNative already.

  double centre, width;
  if (!GivenWindow(I, centre, width)) {
    int32_t mn = INT32_MAX, mx = INT32_MIN;
    for (int y = 0; y < h; ++y) {
      const void* row = Bitmap.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const int32_t v = stored(row, x);
        mn = std::min(mn, v);
        mx = std::max(mx, v);
      }
    }
    const double lo = Rescaled(mn, slope, intercept);
    width = Rescaled(mx, slope, intercept) - lo + 1;
    centre = lo + width / 2;
  }
  // Values far outside any pixel range would overflow the integer steps below.
  centre = std::clamp(centre, -1e9, 1e9);
  width = std::clamp(width, 1.0, 1e9);
  P.SetDICOM_WindowCenter(centre);
  P.SetDICOM_WindowWidth(width);
  const bool mono1 = IsMono1(I);

  if (P.DICOM_Range() == vxdrAdjust) {
    double a, b;
    WindowBounds(centre, width, a, b);
    const double scale = double(outMax) / (a == b ? 2 : b - a);
    // MONOCHROME1 is inverted inside the window (from its top) before the output is truncated.
    auto map = [&](int32_t s) {
      const double v = std::clamp(Rescaled(s, slope, intercept), a, b);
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
    // 16-bit values with no slope and a whole intercept: mapped by integer steps, in vector
    // registers, with the results the table would hold.
    TDicomLinearWindow lw;
    if (wide && MakeLinear(I, a, b, slope, intercept, lw)) {
      const TDicomRowMap16 windowRow(TDicomPrep16{false, 0, 0xFFFF, 0}, &lw);
      for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint16_t*>(Bitmap.ScanLine(y));
        windowRow.Run(row, row, size_t(w));
      }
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
      // Beyond +-2^33 every value ends at the same bound of the output below.
      if (slope != 1) v = int64_t(Trunc(std::clamp(double(v) * slope, -0x1p33, 0x1p33)));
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
