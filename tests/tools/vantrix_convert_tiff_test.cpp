// `vantrix convert ... x.tif --compression NAME`: each TIFF compression name makes a file of that
// compression that libtiff reads without a warning and that holds the input's pixels (the lossy
// JPEG within its error); a compression the image cannot take fails with the reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "io/vantrix_io.h"
#include "tests/codecs/writer_test_util.h"
#include "tests/tools/cli_test_util.h"

using vx::test::RunTool;
using vx::test::TRun;
namespace fs = std::filesystem;

namespace {

class ToolsConvertTiff : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vx_convert_tiff_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    // A scanned page (1-bit) and a photograph (RGB), as PNG files.
    vx::test::FillTestImage(scan, vx::vx1g, 1728, 120);
    vx::test::FillTestImage(photo, vx::vx24RGB, 320, 200);
    for (auto [b, name] : {std::pair{&scan, "scan.png"}, std::pair{&photo, "photo.png"}}) {
      vx::TVantrixIO io;
      io.SetAttachedVXBitmap(b);
      ASSERT_TRUE(io.SaveToFile((dir / name).string())) << io.SaveError();
    }
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  vx::TVXBitmap scan, photo;
};

std::string Tiffinfo(const fs::path& f) {
  std::string out;
  if (FILE* p = ::popen(("tiffinfo '" + f.string() + "' 2>&1").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace

TEST_F(ToolsConvertTiff, EachCompressionNameMakesAFileLibtiffReads) {
  const struct {
    const char* in;
    const char* name;
    const char* scheme;  // as tiffinfo names it
  } cases[] = {
      {"photo.png", "none", "None"},          {"photo.png", "lzw", "LZW"},
      {"photo.png", "packbits", "PackBits"},  {"photo.png", "deflate", "AdobeDeflate"},
      {"photo.png", "zip", "Deflate"},        {"photo.png", "jpeg", "JPEG"},
      {"scan.png", "huffman", "CCITT RLE"}, {"scan.png", "g3", "CCITT Group 3"},
      {"scan.png", "g3-2d", "CCITT Group 3"}, {"scan.png", "g4", "CCITT Group 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = std::string("out_") + c.name + ".tif";
    const TRun r = RunTool(std::string("convert ") + c.in + " " + out + " --compression " + c.name, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string info = Tiffinfo(dir / out);
    EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.scheme + "\n"), std::string::npos) << info;
    EXPECT_EQ(info.find("arning"), std::string::npos) << info;
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    vx::TVantrixIO io;
    ASSERT_TRUE(io.LoadFromFile((dir / out).string(), true)) << io.LoadError();
    vx::TVXBitmap& src = std::string(c.in) == "scan.png" ? scan : photo;
    vx::TVXBitmap& got = *io.VXBitmap();
    ASSERT_EQ(got.Width(), src.Width());
    ASSERT_EQ(got.Height(), src.Height());
    // JPEG near the pixels (the test image is half noise, which JPEG codes coarsely: unrelated
    // images differ by about 85 levels a sample); the others exactly.
    double diff = 0;
    int64_t bad = 0;
    for (int y = 0; y < src.Height(); ++y)
      for (int x = 0; x < src.Width(); ++x) {
        const vx::TRGB a = got.Pixels(x, y), b = src.Pixels(x, y);
        const int d = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        diff += d;
        bad += d != 0;
      }
    if (std::string(c.name) == "jpeg") EXPECT_LT(diff / double(src.Width() * src.Height() * 3), 45.0);
    else EXPECT_EQ(bad, 0);
  }
}

TEST_F(ToolsConvertTiff, AFaxCompressionOfAColourImageFailsWithTheReason) {
  const TRun r = RunTool("convert photo.png out.tif --compression g4", dir);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("takes 1-bit images only"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out.tif"));
}
