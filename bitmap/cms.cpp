// Colour management of CMYK pixels through Little CMS and the built-in CMYK profile.
#include "bitmap/cms.h"

#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <mutex>

#include "settings/global_settings.h"

namespace vx {

namespace {

struct TCMYKTransforms {
  cmsHTRANSFORM ToCMYK = nullptr;  // sRGB (8-bit BGR) -> profile CMYK (16-bit)
  cmsHTRANSFORM ToRGB = nullptr;   // profile CMYK (16-bit) -> sRGB (16-bit BGR)
  TCMYKTransforms() {
    const std::vector<uint8_t>& icc = VXBuiltInCMYKProfile();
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

bool VXCMYKProfileActive() {
  if (!VXGlobalSettings().UseCMYKProfile()) return false;
  return Transforms().ToCMYK != nullptr;
}

bool VXCMSRGBToCMYK(const TRGB* Src, TCMYK* Dst, size_t Count) {
  if (!VXCMYKProfileActive()) return false;
  cmsHTRANSFORM t = Transforms().ToCMYK;
  uint16_t out[kChunk * 4];
  for (size_t done = 0; done < Count; done += kChunk) {
    const size_t n = std::min(kChunk, Count - done);
    cmsDoTransform(t, Src + done, out, static_cast<cmsUInt32Number>(n));
    for (size_t i = 0; i < n; ++i) {
      const uint16_t* w = out + i * 4;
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

}  // namespace vx
