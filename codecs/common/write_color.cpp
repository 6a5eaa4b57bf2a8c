// The writers' RGB form of CMYK and L*a*b* images (see write_color.h).
#include "codecs/common/write_color.h"

#include "bitmap/cms.h"
#include "codecs/common/write_source.h"
#include "io/io_params.h"

namespace vx {

namespace {

// Passes the profile's raw bytes and size, with whether it is sRGB, to the colour engine.
TVXCMSProfile ProfileOf(const TVXICC& icc) { return TVXCMSProfile{icc.Raw().data(), icc.Raw().size(), icc.IsSRGB()}; }

// The CMYK image through its own profile into Holder; false when the profile does not serve.
bool ThroughOwnProfile(TVXBitmap& Bitmap, TIOParams& P, std::unique_ptr<TVXBitmap>& Holder) {
  if (Bitmap.PixelFormat() != vxCMYK || !P.HasInputICCProfile()) return false;
  const TVXICC& in = *P.InputICCProfile();
  // A profile already applied to the pixels would convert them twice, and a profile that is not
  // CMYK cannot read CMYK samples.
  if (!in.IsValid() || in.IsApplied() || VXICCColorSpace(in.Raw()) != "CMYK") return false;
  const TVXICC& out = *P.OutputICCProfile();
  if (!out.IsValid()) return false;
  const auto t = TVXCMSTransform::Create(ProfileOf(in), vxcmsCMYK, ProfileOf(out), vxcmsBGR);
  if (!t->IsValid()) return false;
  auto copy = std::make_unique<TVXBitmap>();
  copy->SetLocation(vxMemory);
  if (!copy->Allocate(Bitmap.Width(), Bitmap.Height(), vx24RGB)) return false;
  TVXBitmapAccessGuard guard(Bitmap, TVXDataAccess{vxdRead});
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const void* s = Bitmap.ScanLine(y);
    void* d = copy->ScanLine(y);
    // A missing row or a failed transform gives up the whole copy; Holder has not been touched
    // yet.
    if (!s || !d || !t->Apply(s, d, size_t(Bitmap.Width()))) return false;
  }
  // Holder changes only on success, so a failed attempt leaves it for VXSourceAs to fill.
  Holder = std::move(copy);
  return true;
}

}  // namespace

std::string VXICCColorSpace(const std::vector<uint8_t>& Profile) {
  // An ICC header is 128 bytes; its colour-space signature is the four bytes at offset 16.
  if (Profile.size() < 128) return {};
  return std::string(reinterpret_cast<const char*>(Profile.data()) + 16, 4);
}

TVXBitmap* VXColorSourceRGB24(TVXBitmap& Bitmap, TIOParams& IOParams, std::unique_ptr<TVXBitmap>& Holder,
                              bool* ThroughProfile) {
  // Cleared first so that the flag is false on every path that skips the profile.
  if (ThroughProfile) *ThroughProfile = false;
  if (ThroughOwnProfile(Bitmap, IOParams, Holder)) {
    if (ThroughProfile) *ThroughProfile = true;
    return Holder.get();
  }
  // The alpha channel is dropped here too, matching the profile path, whose copy has none.
  return VXSourceAs(Bitmap, vx24RGB, Holder, false);
}

}  // namespace vx
