#pragma once
// Shared by the platform codec tests: the folder of their files, the expected pictures (PAM files
// written from the libraries' own decoders by tests/data/platform_codecs/make_fixtures.py), and
// the comparison of a loaded bitmap with one.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "io/file_formats.h"
#include "codecs/adapters/platform_codecs.h"
#include "settings/global_settings.h"
#include "tests/test_files.h"

namespace vx::test {

// The registry and WICFileTypes as the library starts them, with the service's rows (other suites
// leave the registry built without them).
inline void UseDefaultPlatformCodecs() {
  VXFinalizeFileFormats();
  VXGlobalSettings().SetWICFileTypes(VXPlatformCodecFileTypes());
  VXInitializeFileFormats();
}
class PlatformCodecTest : public ::testing::Test {
protected:
  void SetUp() override { UseDefaultPlatformCodecs(); }
};

inline std::filesystem::path CodecFile(const std::string& Name) {
  return std::filesystem::path(vx::test::TestDataDir()) / "platform_codecs" / Name;
}
inline std::vector<uint8_t> CodecBytes(const std::string& Name) { return ReadFileBytes(CodecFile(Name)); }

// A PAM picture: Depth samples per pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA), 8 or 16 bits.
struct TPam {
  int Width = 0, Height = 0, Depth = 0, MaxVal = 0;
  std::vector<uint16_t> Samples;
  uint16_t At(int x, int y, int c) const { return Samples[(size_t(y) * size_t(Width) + size_t(x)) * size_t(Depth) + size_t(c)]; }
};

inline TPam ReadPam(const std::string& Name) {
  TPam p;
  const std::vector<uint8_t> b = CodecBytes(Name);
  const std::string text(b.begin(), b.end());
  const size_t end = text.find("ENDHDR\n");
  if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) return p;
  std::istringstream h(text.substr(3, end - 3));
  for (std::string key; h >> key;) {
    if (key == "WIDTH") h >> p.Width;
    else if (key == "HEIGHT") h >> p.Height;
    else if (key == "DEPTH") h >> p.Depth;
    else if (key == "MAXVAL") h >> p.MaxVal;
    else h >> key;  // TUPLTYPE's value
  }
  const size_t n = size_t(p.Width) * size_t(p.Height) * size_t(p.Depth);
  const bool wide = p.MaxVal > 255;
  const size_t at = end + 7;
  if (b.size() < at + n * (wide ? 2 : 1)) return TPam{};
  p.Samples.resize(n);
  for (size_t i = 0; i < n; ++i) p.Samples[i] = wide ? uint16_t(b[at + 2 * i] << 8 | b[at + 2 * i + 1]) : b[at + i];
  return p;
}

// Expects Bitmap (vx24RGB, vx8g, vx16g or vx48RGB) and its alpha channel to hold exactly the PAM
// picture's samples; a PAM without alpha, or one whose alpha is everywhere opaque, allows a bitmap
// without alpha channel.
inline void ExpectPixelsEqual(TVXBitmap& Bitmap, const TPam& Pam) {
  ASSERT_GT(Pam.Width, 0) << "expected picture missing";
  ASSERT_EQ(Bitmap.Width(), Pam.Width);
  ASSERT_EQ(Bitmap.Height(), Pam.Height);
  const bool greyPam = Pam.Depth <= 2, alphaPam = Pam.Depth == 2 || Pam.Depth == 4;
  TVXBitmap* alpha = Bitmap.AlphaChannelOpt();
  int mismatches = 0;
  for (int y = 0; y < Pam.Height; ++y)
    for (int x = 0; x < Pam.Width; ++x) {
      uint16_t got[3] = {}, want[3];
      for (int c = 0; c < 3; ++c) want[c] = Pam.At(x, y, greyPam ? 0 : c);
      switch (Bitmap.PixelFormat()) {
        case vx48RGB: {
          const TRGB48 v = Bitmap.Pixels_vx48RGB(x, y);
          got[0] = v.r, got[1] = v.g, got[2] = v.b;
          break;
        }
        case vx16g: got[0] = got[1] = got[2] = Bitmap.Pixels_vx16g(x, y); break;
        case vx8g: got[0] = got[1] = got[2] = Bitmap.Pixels_vx8(x, y); break;
        default: {
          const TRGB v = Bitmap.Pixels_vx24RGB(x, y);
          got[0] = v.r, got[1] = v.g, got[2] = v.b;
        }
      }
      const int a = alpha ? alpha->Pixels_vx8(x, y) : 255;
      const int wantA = alphaPam ? Pam.At(x, y, Pam.Depth - 1) : 255;
      if ((got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || a != wantA) && ++mismatches <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << got[0] << " " << got[1] << " " << got[2] << " a " << a
                      << ", expected " << want[0] << " " << want[1] << " " << want[2] << " a " << wantA;
    }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace vx::test
