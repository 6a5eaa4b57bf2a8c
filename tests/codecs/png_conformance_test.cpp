// The PNG reader against the public PNG suite and the hostile PNG files of the shared corpus.
// Every valid suite image must load, and its pixels (through the converting accessor) and alpha
// channel must equal the suite's decoded picture (json/NAME.json; NAME_to8.json for 16-bit files,
// reduced by high byte as the reader reduces them), except where the reader's rules lead
// elsewhere (see kRuleDifferences). The corrupt suite files and the broken, truncated and bomb
// files must fail cleanly, or load, each within a bounded time and memory that the sanitizer
// build checks.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "io/vantrix_io.h"
#include "tests/test_files.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

fs::path Suite() { return fs::path(vx::test::CorpusDir()) / "pngsuite"; }
using vx::test::PillowDir;

bool HaveSuite() {
  std::error_code ec;
  return fs::is_directory(Suite() / "png", ec) && fs::is_directory(Suite() / "json", ec);
}

// The flat array of a json picture: every unsigned integer in the file, in order.
std::vector<int> ReadJsonInts(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int> v;
  int cur = -1;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      cur = (cur < 0 ? 0 : cur * 10) + (c - '0');
    } else if (cur >= 0) {
      v.push_back(cur);
      cur = -1;
    }
  }
  if (cur >= 0) v.push_back(cur);
  return v;
}

// Expected pixels of a suite file, 8 bits per sample: NAME.json, reduced to the high byte for
// 16-bit files as the reader reduces them. (The suite's NAME_to8.json pictures are not used: for
// the grey 16-bit gradients basn0g16, basi0g16 and oi1/2/4/9n0g16 they round v / 257 instead.)
struct TSuitePicture {
  std::vector<int> rgba;    // 8-bit R, G, B, A per pixel
  std::vector<int> grey16;  // 16-bit files: the grey (red) sample of each pixel as stored
};

TSuitePicture ReadPicture(const std::string& name) {
  TSuitePicture p;
  p.rgba = ReadJsonInts(Suite() / "json" / (name + ".json"));
  if (name.size() >= 2 && name.compare(name.size() - 2, 2, "16") == 0) {
    for (size_t i = 0; i < p.rgba.size(); i += 4) p.grey16.push_back(p.rgba[i]);
    for (int& v : p.rgba) v >>= 8;
  }
  return p;
}

// Suite files whose load differs from the picture by the reader's rules, per mode.
struct TRuleDifference {
  const char* name;
  bool native;
  const char* rule;
};
const TRuleDifference kRuleDifferences[] = {
    {"tbwn0g16", true, "grey images keep no tRNS transparency in native mode"},
};

const TRuleDifference* RuleDifference(const std::string& name, bool native) {
  for (const TRuleDifference& d : kRuleDifferences)
    if (name == d.name && native == d.native) return &d;
  return nullptr;
}

// Compares a loaded bitmap with the picture; reports at most a few pixels.
void ExpectPicture(TVXBitmap& b, const TSuitePicture& want, bool opaque) {
  const int w = b.Width(), h = b.Height();
  ASSERT_EQ(want.rgba.size(), size_t(w) * h * 4);
  TVXBitmap* a = b.AlphaChannelOpt();
  int bad = 0;
  for (int y = 0; y < h && bad < 3; ++y)
    for (int x = 0; x < w && bad < 3; ++x) {
      const int* px = &want.rgba[(size_t(y) * w + x) * 4];
      const TRGB c = b.Pixels(x, y);
      const int alpha = a ? a->Pixels_vx8(x, y) : 255;
      const int wantAlpha = opaque ? 255 : px[3];
      bool same = c.r == px[0] && c.g == px[1] && c.b == px[2] && alpha == wantAlpha;
      if (b.PixelFormat() == vx16g) same = same && b.Pixels_vx16g(x, y) == want.grey16[size_t(y) * w + x];
      if (!same) {
        ++bad;
        ADD_FAILURE() << "(" << x << "," << y << ") got " << int(c.r) << " " << int(c.g) << " " << int(c.b) << " "
                      << alpha << ", want " << px[0] << " " << px[1] << " " << px[2] << " " << wantAlpha;
      }
    }
}

}  // namespace

TEST(CodecPngConformance, SuitePicturesMatch) {
  if (!HaveSuite()) GTEST_SKIP() << "PNG suite not found under " << Suite();
  int checked = 0;
  for (const auto& e : fs::directory_iterator(Suite() / "png")) {
    const std::string name = e.path().stem().string();
    if (e.path().extension() != ".png" || name[0] == 'x') continue;
    const TSuitePicture want = ReadPicture(name);
    for (bool native : {false, true}) {
      SCOPED_TRACE(name + (native ? " native" : ""));
      TVantrixIO io;
      io.SetNativePixelFormat(native);
      ASSERT_TRUE(io.LoadFromFile(e.path().string(), int32_t(fftPNG)));
      const TRuleDifference* rule = RuleDifference(name, native);
      if (rule) {
        EXPECT_FALSE(io.VXBitmap()->HasAlphaChannel()) << rule->rule;
      }
      ExpectPicture(*io.VXBitmap(), want, rule != nullptr);
    }
    ++checked;
  }
  EXPECT_GT(checked, 150);
}

TEST(CodecPngConformance, CorruptSuiteFilesFail) {
  if (!HaveSuite()) GTEST_SKIP() << "PNG suite not found under " << Suite();
  int checked = 0;
  for (const auto& e : fs::directory_iterator(Suite() / "png")) {
    const std::string name = e.path().stem().string();
    if (e.path().extension() != ".png" || name[0] != 'x') continue;
    SCOPED_TRACE(name);
    TVantrixIO io;
    EXPECT_FALSE(io.LoadFromFile(e.path().string(), int32_t(fftPNG)));
    EXPECT_TRUE(io.Aborting());
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

TEST(CodecPngConformance, SamplesAndHostileFilesOfTheSecondCorpus) {
  std::error_code ec;
  if (!fs::is_directory(PillowDir(), ec)) GTEST_SKIP() << "corpus not found at " << PillowDir();
  // Files that must fail; every other PNG there must load.
  const std::map<std::string, const char*> failing = {
      {"broken.png", "not a PNG signature"},
      {"broken_data_stream.png", "IDAT followed by garbage where a chunk should be"},
      {"truncated_image.png", "cut inside the image data"},
      {"truncated_end_chunk.png", "image complete, the end chunk cut"},
  };
  int checked = 0;
  for (const auto& e : fs::directory_iterator(PillowDir())) {
    if (e.path().extension() != ".png") continue;
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    const bool fails = failing.count(name) > 0;
    TVantrixIO io;
    EXPECT_EQ(io.LoadFromFile(e.path().string(), int32_t(fftPNG)), !fails);
    EXPECT_EQ(io.Aborting(), fails);
    if (name == "png_decompression_dos.png") {
      // Three texts of 2 MB each, within what the reader keeps.
      ASSERT_EQ(io.Params().PNG_TextValues().size(), 3u);
      EXPECT_EQ(io.Params().PNG_TextValues()[0].size(), size_t(2) << 20);
    }
    ++checked;
  }
  EXPECT_GT(checked, 50);
}
