// The built-in row colour conversion (ConvertColorFunction's default): colour management through
// the profile the parameters carry, otherwise the formulas of bitmap/color_convert.h.
#include "codecs/common/convert_color.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "bitmap/cms.h"
#include "bitmap/color_convert.h"
#include "bitmap/convert_rows.h"
#include "codecs/common/byte_rows.h"
#include "io/io_params.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// Pixels converted per step through the stack buffers below.
constexpr int kChunk = 256;

// Guards the profiles of a parameters record and the transform a profile holds: built by the
// first row that needs it, read by every following row, possibly from the worker threads of
// asynchronous loads.
std::mutex gTransformMutex;

TVXCMSProfile ProfileOf(const TVXICC& icc) {
  return TVXCMSProfile{icc.Raw().data(), icc.Raw().size(), icc.IsSRGB()};
}

// The row through the parameters' profile; false when colour management does not apply or the
// engine cannot transform this colour space.
bool ManagedRow(const void* In, TVXCMSColorSpace InSpace, void* Out, TVXCMSColorSpace OutSpace, int Width,
                TIOParams& Params) {
  std::shared_ptr<const TVXCMSTransform> t;
  {
    // The profiles are created on first read and the transform on first use: both under the
    // lock, for threads that share one parameters record.
    std::lock_guard<std::mutex> lock(gTransformMutex);
    TVXICC* icc = Params.InputICCProfile();
    if (!icc->IsValid()) {
      TVXICC* def = Params.DefaultICCProfile();
      if (def->IsValid()) icc = def;
    }
    if (!icc->IsValid() || icc->IsApplied()) return false;
    const TVXICC* out = Params.OutputICCProfile();
    if (!out->IsValid()) return false;
    t = icc->Transform();
    if (!t || !t->Matches(InSpace, ProfileOf(*out), OutSpace)) {
      // Built once; a profile the engine cannot use is remembered too, so every later row goes
      // straight to the formulas instead of parsing the profile again.
      t = TVXCMSTransform::Create(ProfileOf(*icc), InSpace, ProfileOf(*out), OutSpace);
      icc->SetTransform(t);
    }
  }
  return t->Apply(In, Out, static_cast<size_t>(Width));
}

// ---- formulas into blue, green, red -----------------------------------------------------------

// The row is copied once and its red and blue exchanged in place by the vector kernel, while the
// row is still in the cache: faster than a byte-by-byte exchange on the way.
void RGBToBGR(const uint8_t* s, uint8_t* d, int w) {
  if (w <= 0) return;
  if (s != d) std::memmove(d, s, static_cast<size_t>(w) * 3);
  VXSwapRedBlue(d, w);
}

// CMYK pixels Stride bytes apart (4 or 6), the first four bytes of each the stored inks.
void CMYKToBGR(const uint8_t* s, int Stride, uint8_t* d, int w) {
  TCMYK in[kChunk];
  TRGB out[kChunk];
  for (int done = 0; done < w; done += kChunk) {
    const int n = std::min(kChunk, w - done);
    for (int i = 0; i < n; ++i) std::memcpy(&in[i], s + static_cast<size_t>(done + i) * Stride, 4);
    VXCMYK2RGBRow(in, out, static_cast<size_t>(n));
    std::memcpy(d + static_cast<size_t>(done) * 3, out, static_cast<size_t>(n) * 3);
  }
}

void LabToBGR(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 3, d += 3) {
    TCIELab c;
    std::memcpy(&c, s, 3);
    const TRGB p = VXCIELab2RGB(c);
    std::memcpy(d, &p, 3);
  }
}

void Gray16ToBGR(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 2, d += 3) {
    uint16_t v;
    std::memcpy(&v, s, 2);
    d[0] = d[1] = d[2] = static_cast<uint8_t>(v >> 8);
  }
}

void RGB48ToBGR(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 6, d += 3) {
    uint16_t v[3];
    std::memcpy(v, s, 6);
    d[0] = static_cast<uint8_t>(v[2] >> 8);
    d[1] = static_cast<uint8_t>(v[1] >> 8);
    d[2] = static_cast<uint8_t>(v[0] >> 8);
  }
}

// Big-endian samples: the first byte of each is its high byte, whatever the machine's order.
void RGB48SEToBGR(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 6, d += 3) {
    d[0] = s[4];
    d[1] = s[2];
    d[2] = s[0];
  }
}

void YCbCrToBGR(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 3, d += 3) {
    const TRGB p = VXYCbCr2RGB(s[0], s[1], s[2]);
    std::memcpy(d, &p, 3);
  }
}

// Any input space into blue, green, red; false for an unknown space.
bool ToBGR(const uint8_t* s, int InSpace, uint8_t* d, int w) {
  switch (InSpace) {
    case vxcmsRGB: RGBToBGR(s, d, w); return true;
    case vxcmsBGR: std::memcpy(d, s, static_cast<size_t>(w) * 3); return true;
    case vxcmsCMYK: CMYKToBGR(s, 4, d, w); return true;
    case vxcmsCMYK6: CMYKToBGR(s, 6, d, w); return true;
    case vxcmsCIELab: LabToBGR(s, d, w); return true;
    case vxcmsGray8: VXGreyRowToRGB24(s, d, w); return true;
    case vxcmsGray16: Gray16ToBGR(s, d, w); return true;
    case vxcmsRGB48: RGB48ToBGR(s, d, w); return true;
    case vxcmsRGB48_SE: RGB48SEToBGR(s, d, w); return true;
    case vxcmsYCBCR: YCbCrToBGR(s, d, w); return true;
    default: return false;
  }
}

// ---- from blue, green, red into the other spaces ----------------------------------------------

bool FromBGRSupported(int OutSpace) {
  return OutSpace == vxcmsBGR || OutSpace == vxcmsRGB || OutSpace == vxcmsCMYK || OutSpace == vxcmsCIELab ||
         OutSpace == vxcmsGray8 || OutSpace == vxcmsGray16;
}

void FromBGR(const uint8_t* s, uint8_t* d, int OutSpace, int w) {
  switch (OutSpace) {
    case vxcmsBGR: std::memcpy(d, s, static_cast<size_t>(w) * 3); return;
    case vxcmsRGB: RGBToBGR(s, d, w); return;  // the same exchange of red and blue
    case vxcmsCMYK: {
      TRGB in[kChunk];
      TCMYK out[kChunk];
      for (int done = 0; done < w; done += kChunk) {
        const int n = std::min(kChunk, w - done);
        std::memcpy(in, s + static_cast<size_t>(done) * 3, static_cast<size_t>(n) * 3);
        VXRGB2CMYKRow(in, out, static_cast<size_t>(n));
        std::memcpy(d + static_cast<size_t>(done) * 4, out, static_cast<size_t>(n) * 4);
      }
      return;
    }
    case vxcmsCIELab:
      for (int x = 0; x < w; ++x, s += 3, d += 3) {
        TRGB c;
        std::memcpy(&c, s, 3);
        const TCIELab l = VXRGB2CIELab(c);
        std::memcpy(d, &l, 3);
      }
      return;
    case vxcmsGray8:
    case vxcmsGray16:
      for (int x = 0; x < w; ++x, s += 3) {
        TRGB c;
        std::memcpy(&c, s, 3);
        const uint8_t g = VXGreyOf(c);
        if (OutSpace == vxcmsGray8) {
          d[x] = g;
        } else {
          const auto v = static_cast<uint16_t>(g << 8);
          std::memcpy(d + 2 * x, &v, 2);
        }
      }
      return;
    default: return;
  }
}

}  // namespace

void VXConvertColorRow(const void* InputScanline, int InputColorSpace, void* OutputScanline, int OutputColorSpace,
                       int ImageWidth, TIOParams* IOParams) {
  if (!InputScanline || !OutputScanline || ImageWidth <= 0) return;
  if (VXCMSBytesPerPixel(InputColorSpace) == 0) return;
  if (IOParams && VXGlobalSettings().EnableCMS() && VXCMSBytesPerPixel(OutputColorSpace) != 0 &&
      ManagedRow(InputScanline, static_cast<TVXCMSColorSpace>(InputColorSpace), OutputScanline,
                 static_cast<TVXCMSColorSpace>(OutputColorSpace), ImageWidth, *IOParams))
    return;
  const auto* s = static_cast<const uint8_t*>(InputScanline);
  auto* d = static_cast<uint8_t*>(OutputScanline);
  if (InputColorSpace == vxcmsBGR) {
    FromBGR(s, d, OutputColorSpace, ImageWidth);
    return;
  }
  if (OutputColorSpace == vxcmsBGR) {
    ToBGR(s, InputColorSpace, d, ImageWidth);
    return;
  }
  // Another target: through blue, green, red, so the output row never receives more bytes than
  // its own colour space holds.
  if (!FromBGRSupported(OutputColorSpace)) return;
  uint8_t bgr[kChunk * 3];
  const int inBytes = VXCMSBytesPerPixel(InputColorSpace), outBytes = VXCMSBytesPerPixel(OutputColorSpace);
  for (int done = 0; done < ImageWidth; done += kChunk) {
    const int n = std::min(kChunk, ImageWidth - done);
    ToBGR(s + static_cast<size_t>(done) * inBytes, InputColorSpace, bgr, n);
    FromBGR(bgr, d + static_cast<size_t>(done) * outBytes, OutputColorSpace, n);
  }
}

}  // namespace vx
