// Colour management of CMYK pixels through Little CMS and the built-in CMYK profile.
#include "bitmap/cms.h"

#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "bitmap/color_convert.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// Holds the transform pair between sRGB and the built-in CMYK profile. Both stay null if the
// profile is missing or not CMYK, or if either transform fails, so they are never half set.
struct TCMYKTransforms {
  cmsHTRANSFORM ToCMYK = nullptr;  // sRGB (8-bit BGR) -> profile CMYK (16-bit)
  cmsHTRANSFORM ToRGB = nullptr;   // profile CMYK (16-bit) -> sRGB (16-bit BGR)
  TCMYKTransforms() {
    const std::vector<uint8_t>& icc = VXBuiltInCMYKProfile();
    // An empty profile means decompression failed, and both transforms stay null.
    if (icc.empty()) return;
    cmsHPROFILE cmyk = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (cmyk && srgb && cmsGetColorSpace(cmyk) == cmsSigCmykData) {
      // No cache: a transform's cache would be shared state between threads.
      ToCMYK = cmsCreateTransform(srgb, TYPE_BGR_8, cmyk, TYPE_CMYK_16, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
      ToRGB = cmsCreateTransform(cmyk, TYPE_CMYK_16, srgb, TYPE_BGR_16, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    }
    if (cmyk) cmsCloseProfile(cmyk);
    if (srgb) cmsCloseProfile(srgb);
    // A partial success is released, so callers only need to test ToCMYK.
    if (!ToCMYK || !ToRGB) Release();
  }
  ~TCMYKTransforms() { Release(); }
  TCMYKTransforms(const TCMYKTransforms&) = delete;
  TCMYKTransforms& operator=(const TCMYKTransforms&) = delete;
  void Release() {
    if (ToCMYK) cmsDeleteTransform(ToCMYK);
    if (ToRGB) cmsDeleteTransform(ToRGB);
    ToCMYK = ToRGB = nullptr;
  }
};

// Built once on first use, with call_once guarding initialisation across threads.
const TCMYKTransforms& Transforms() {
  static std::once_flag once;
  static TCMYKTransforms* t = nullptr;
  std::call_once(once, [] {
    static TCMYKTransforms instance;  // destroyed at exit
    t = &instance;
  });
  return *t;
}

// Pixels converted per call of the transform (bounded stack buffers).
constexpr size_t kChunk = 512;

}  // namespace

// Decompresses the embedded profile once. Anything other than exactly kVXCMYKProfileSize bytes
// gives an empty vector, which disables the CMYK transforms.
const std::vector<uint8_t>& VXBuiltInCMYKProfile() {
  static const std::vector<uint8_t> icc = [] {
    std::vector<uint8_t> out(kVXCMYKProfileSize);
    uLongf len = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &len, kVXCMYKProfileZ, static_cast<uLong>(kVXCMYKProfileZSize)) != Z_OK ||
        len != out.size())
      out.clear();
    return out;
  }();
  return icc;
}

// Needs both the global setting and a usable transform.
bool VXCMYKProfileActive() {
  if (!VXGlobalSettings().UseCMYKProfile()) return false;
  return Transforms().ToCMYK != nullptr;
}

// Returns false and writes nothing when the profile is inactive, leaving the caller to convert
// another way.
bool VXCMSRGBToCMYK(const TRGB* Src, TCMYK* Dst, size_t Count) {
  if (!VXCMYKProfileActive()) return false;
  cmsHTRANSFORM t = Transforms().ToCMYK;
  uint16_t out[kChunk * 4];
  for (size_t done = 0; done < Count; done += kChunk) {
    const size_t n = std::min(kChunk, Count - done);
    cmsDoTransform(t, Src + done, out, static_cast<cmsUInt32Number>(n));
    for (size_t i = 0; i < n; ++i) {
      const uint16_t* w = out + i * 4;
      // The high byte of each 16-bit ink is complemented, so full ink (65535) is stored as 0 and
      // no ink as 255.
      Dst[done + i] = TCMYK{uint8_t(255 - (w[0] >> 8)), uint8_t(255 - (w[1] >> 8)), uint8_t(255 - (w[2] >> 8)),
                            uint8_t(255 - (w[3] >> 8))};
    }
  }
  return true;
}

bool VXCMSCMYKToRGB(const TCMYK* Src, TRGB* Dst, size_t Count) {
  if (!VXCMYKProfileActive()) return false;
  cmsHTRANSFORM t = Transforms().ToRGB;
  uint16_t in[kChunk * 4], out[kChunk * 3];
  for (size_t done = 0; done < Count; done += kChunk) {
    const size_t n = std::min(kChunk, Count - done);
    for (size_t i = 0; i < n; ++i) {
      const TCMYK& c = Src[done + i];
      // The inverse of the storage above: multiplying by 257 widens exactly, so a stored 0 becomes
      // 255 * 257 = 65535, full ink.
      in[i * 4 + 0] = static_cast<uint16_t>((255 - c.c) * 257);
      in[i * 4 + 1] = static_cast<uint16_t>((255 - c.m) * 257);
      in[i * 4 + 2] = static_cast<uint16_t>((255 - c.y) * 257);
      in[i * 4 + 3] = static_cast<uint16_t>((255 - c.k) * 257);
    }
    cmsDoTransform(t, in, out, static_cast<cmsUInt32Number>(n));
    // TYPE_BGR_16: blue, green, red words.
    for (size_t i = 0; i < n; ++i)
      Dst[done + i] = TRGB{uint8_t(out[i * 3] >> 8), uint8_t(out[i * 3 + 1] >> 8), uint8_t(out[i * 3 + 2] >> 8)};
  }
  return true;
}

// ---- profile facts ----------------------------------------------------------------------------

std::string VXICCDescription(const uint8_t* Data, size_t Size) {
  // Rejects null data, anything shorter than the 128-byte ICC header, and sizes that do not fit
  // the engine's 32-bit length.
  if (!Data || Size < 128 || Size > 0xFFFFFFFFu) return {};
  cmsHPROFILE h = cmsOpenProfileFromMem(Data, static_cast<cmsUInt32Number>(Size));
  if (!h) return {};
  char text[256] = {};
  // Reads the English (US) description; zero means the profile has none.
  const cmsUInt32Number n = cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text);
  cmsCloseProfile(h);
  if (n == 0) return {};
  // The length is bounded by the buffer. Surrounding whitespace is trimmed, and an all-whitespace
  // description gives an empty string.
  std::string s(text, strnlen(text, sizeof text));
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// ---- transforms between profiles --------------------------------------------------------------

namespace {

// The engine's row layout of each colour space; 0 for an unknown one.
cmsUInt32Number FormatOf(TVXCMSColorSpace Space) {
  switch (Space) {
    case vxcmsRGB: return TYPE_RGB_8;
    case vxcmsBGR: return TYPE_BGR_8;
    case vxcmsCMYK: return TYPE_CMYK_8_REV;  // complemented inks: 255 = no ink
    // Four one-byte inks followed by two extra bytes per pixel, with the inks complemented as for
    // vxcmsCMYK.
    case vxcmsCMYK6: return COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(1) | EXTRA_SH(2) | FLAVOR_SH(1);
    case vxcmsCIELab: return TYPE_Lab_8;  // a and b offset by 128: the rows are adjusted around it
    case vxcmsGray8: return TYPE_GRAY_8;
    case vxcmsGray16: return TYPE_GRAY_16;
    case vxcmsRGB48: return TYPE_RGB_16;
    case vxcmsRGB48_SE: return TYPE_RGB_16_SE;
    case vxcmsYCBCR: return TYPE_YCbCr_8;
  }
  // Create treats zero as unsupported and leaves the transform without a handle.
  return 0;
}

cmsHPROFILE OpenProfile(TVXCMSProfile p) {
  // The sRGB flag takes precedence over any Data.
  if (p.SRGB) return cmsCreate_sRGBProfile();
  if (!p.Data || p.Size == 0 || p.Size > 0xFFFFFFFFu) return nullptr;
  return cmsOpenProfileFromMem(p.Data, static_cast<cmsUInt32Number>(p.Size));
}

// Signed a and b of vxCIELab to the engine's offset form and back: both flip the top bit.
void FlipLabSigns(uint8_t* Lab, size_t Count) {
  // XOR with 0x80 maps signed -128, 0 and 127 to 0, 128 and 255. Applying it twice restores the
  // original.
  for (size_t i = 0; i < Count; ++i) {
    Lab[i * 3 + 1] ^= 0x80;
    Lab[i * 3 + 2] ^= 0x80;
  }
}

}  // namespace

std::shared_ptr<const TVXCMSTransform> TVXCMSTransform::Create(TVXCMSProfile In, TVXCMSColorSpace InSpace,
                                                                TVXCMSProfile Out, TVXCMSColorSpace OutSpace) {
  // Spaces and the output profile are recorded before anything can fail. A transform without a
  // handle still answers Matches, but its Apply returns false.
  std::shared_ptr<TVXCMSTransform> t(new TVXCMSTransform());
  t->fInSpace = InSpace;
  t->fOutSpace = OutSpace;
  t->fOutSRGB = Out.SRGB;
  if (!Out.SRGB && Out.Data) t->fOutProfile.assign(Out.Data, Out.Data + Out.Size);
  const cmsUInt32Number outFormat = FormatOf(OutSpace);
  cmsUInt32Number inFormat = FormatOf(InSpace);
  if (!inFormat || !outFormat) return t;
  cmsHPROFILE in = OpenProfile(In), out = OpenProfile(Out);
  if (in && out) {
    // YCbCr pixels under an RGB profile (the usual case: the profile describes the decoded RGB).
    if (InSpace == vxcmsYCBCR && cmsGetColorSpace(in) != cmsSigYCbCrData) {
      t->fViaBGR = true;
      inFormat = TYPE_BGR_8;
    }
    // No cache: a transform's cache would be state shared between the threads that use it.
    t->fHandle = cmsCreateTransform(in, inFormat, out, outFormat, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
  }
  // The profiles are closed whether or not the transform was built.
  if (in) cmsCloseProfile(in);
  if (out) cmsCloseProfile(out);
  return t;
}

TVXCMSTransform::~TVXCMSTransform() {
  if (fHandle) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(fHandle));
}

bool TVXCMSTransform::Matches(TVXCMSColorSpace InSpace, TVXCMSProfile Out, TVXCMSColorSpace OutSpace) const {
  // The input profile is not part of the comparison, only the spaces and the output profile bytes.
  if (InSpace != fInSpace || OutSpace != fOutSpace || Out.SRGB != fOutSRGB) return false;
  if (Out.SRGB) return true;
  return Out.Size == fOutProfile.size() && (Out.Size == 0 || std::memcmp(Out.Data, fOutProfile.data(), Out.Size) == 0);
}

bool TVXCMSTransform::Apply(const void* In, void* Out, size_t Count) const {
  if (!fHandle) return false;
  auto h = static_cast<cmsHTRANSFORM>(fHandle);
  const auto* src = static_cast<const uint8_t*>(In);
  auto* dst = static_cast<uint8_t*>(Out);
  const size_t inBytes = static_cast<size_t>(VXCMSBytesPerPixel(fInSpace));
  const size_t outBytes = static_cast<size_t>(VXCMSBytesPerPixel(fOutSpace));
  // YCbCr-via-BGR and Lab inputs are rewritten into buf, which holds 3 bytes per pixel for kChunk
  // pixels. All other input is passed straight from the caller's buffer.
  const bool stage = fViaBGR || fInSpace == vxcmsCIELab;  // input rewritten before the transform
  uint8_t buf[kChunk * 3];
  for (size_t done = 0; done < Count; done += kChunk) {
    const size_t n = std::min(kChunk, Count - done);
    const uint8_t* s = src + done * inBytes;
    if (fViaBGR) {
      for (size_t i = 0; i < n; ++i) {
        const TRGB c = VXYCbCr2RGB(s[i * 3], s[i * 3 + 1], s[i * 3 + 2]);
        std::memcpy(buf + i * 3, &c, 3);
      }
    } else if (fInSpace == vxcmsCIELab) {
      // Lab input is copied before flipping, so the caller's pixels stay unchanged.
      std::memcpy(buf, s, n * 3);
      FlipLabSigns(buf, n);
    }
    uint8_t* d = dst + done * outBytes;
    cmsDoTransform(h, stage ? buf : s, d, static_cast<cmsUInt32Number>(n));
    // Lab output is flipped back to signed a and b in the caller's buffer.
    if (fOutSpace == vxcmsCIELab) FlipLabSigns(d, n);
  }
  return true;
}

}  // namespace vx
