// `vantrix convert`, run as a program: the format from OUT's extension or --format, the options,
// standard output, and the exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/bmp/bmp_builder.h"
#include "fuzz/netpbm_decode.h"
#include "io/file_formats.h"
#include "io/vantrix_io.h"
#include "tests/tools/cli_test_util.h"

using namespace vxtest;
using vx::test::ReadFileText;
using vx::test::RunTool;
using vx::test::TRun;
namespace fs = std::filesystem;

namespace {

class ToolsConvert : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vx_convert_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    TBmpSpec s;  // 3 x 2: bottom row red, green, blue; top row white, grey, black
    s.width = 3;
    s.pixels = Rows({{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 128, 128, 128, 0, 0, 0}});
    vx::test::WriteFileBytes(dir / "in.bmp", MakeBmp(s));
    const std::string pgm = "P2\n# scanned\n# by hand\n2 1\n255\n10 200\n";
    vx::test::WriteFileBytes(dir / "plain.pgm", std::vector<uint8_t>(pgm.begin(), pgm.end()));
  }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<uint8_t> Bytes(const std::string& name) {
    const std::string t = ReadFileText(dir / name);
    return std::vector<uint8_t>(t.begin(), t.end());
  }
  fs::path dir;
};

// The pixels of a file as the library loads it, red, green, blue per pixel.
std::vector<int> Pixels(const fs::path& file) {
  vx::TVantrixIO io;
  std::vector<int> v;
  if (!io.LoadFromFile(file.string(), true)) return v;
  vx::TVXBitmap& b = *io.VXBitmap();
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const vx::TRGB c = b.Pixels(x, y);
      v.insert(v.end(), {c.r, c.g, c.b});
    }
  return v;
}

// Each command line writes OUT of the kind asked, with the input's pixels where the kind holds
// them, and says on stderr what the kind could not keep.
TEST_F(ToolsConvert, WritesTheFormatOutOrFormatNames) {
  const struct {
    const char* args;
    const char* out;
    const char* magic;
    bool samePixels;
    const char* err;  // expected on stderr (empty: nothing)
  } cases[] = {
      {"convert in.bmp o.ppm", "o.ppm", "P6", true, ""},
      {"convert in.bmp o.PPM", "o.PPM", "P6", true, ""},
      {"convert in.bmp o.pgm", "o.pgm", "P5", false,
       "vantrix: o.pgm: the PGM format holds grey levels only: the colours were converted to grey\n"},
      {"convert in.bmp o.pbm", "o.pbm", "P4", false,
       "vantrix: o.pbm: the PBM format holds black and white only: the image was converted to 1 bit\n"},
      {"convert in.bmp o.pam", "o.pam", "P7", false, ""},
      {"convert in.bmp o.pnm", "o.pnm", "P6", true, ""},
      {"convert in.bmp o.pxm", "o.pxm", "P6", true, ""},
      {"convert in.bmp o.dat --format ppm", "o.dat", "P6", true, ""},
      {"convert --format=.PGM in.bmp o.ppm", "o.ppm", "P5", false, "converted to grey\n"},
      {"convert in.bmp o.x --format 'Portable Pixmap'", "o.x", "P6", true, ""},
      {"convert in.bmp o.ppm --compression plain", "o.ppm", "P3", true, ""},
      {"convert in.bmp o.ppm --compression=PLAIN --quality 50 --index 0", "o.ppm", "P3", true, ""},
      {"convert plain.pgm o.pgm", "o.pgm", "P2", true, ""},
      {"convert plain.pgm o.pgm --compression none", "o.pgm", "P5", true, ""},
      {"convert in.bmp o.wbmp", "o.wbmp", "\0\0", false,
       "vantrix: o.wbmp: the WBMP format holds black and white only: the image was converted to 1 bit\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove(dir / c.out);
    const TRun r = RunTool(c.args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    if (*c.err) EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    else EXPECT_EQ(r.err, "");
    const std::string file = ReadFileText(dir / c.out);
    EXPECT_EQ(file.substr(0, 2), std::string(c.magic, 2));
    const std::string in = std::string(c.args).find("plain.pgm") != std::string::npos ? "plain.pgm" : "in.bmp";
    if (c.samePixels) EXPECT_EQ(Pixels(dir / c.out), Pixels(dir / in));
  }
  // The comments of a PGM go along into the PGM.
  RunTool("convert plain.pgm o.pgm", dir);
  EXPECT_EQ(vx::VXDecodeNetpbm(Bytes("o.pgm")).Comments, (std::vector<std::string>{"scanned", "by hand"}));
}

// OUT "-" writes the file to standard output and nothing else.
TEST_F(ToolsConvert, DashWritesToStandardOutput) {
  ASSERT_EQ(RunTool("convert in.bmp o.ppm", dir).status, 0);
  for (const char* args : {"convert in.bmp - --format ppm", "convert --format ppm -- in.bmp -"}) {
    SCOPED_TRACE(args);
    const TRun r = RunTool(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ReadFileText(dir / "o.ppm"));
  }
  const TRun pam = RunTool("convert in.bmp - --format pam", dir);
  ASSERT_EQ(pam.status, 0) << pam.err;
  EXPECT_EQ(pam.out.substr(0, 3), "P7\n");
}

// Usage errors (2) name the problem before anything is loaded or written; files that cannot be
// loaded or saved (1) give one line with the file and the reason.
TEST_F(ToolsConvert, ExitStatuses) {
  fs::create_directories(dir / "folder");
  const struct {
    const char* args;
    int status;
    std::string err;
  } cases[] = {
      {"convert in.bmp", 2, "vantrix: convert needs IN and OUT\n"},
      {"convert in.bmp o.ppm extra", 2, "convert needs IN and OUT"},
      {"convert in.bmp o.xyz", 2, "vantrix: the extension of o.xyz names no image format (use --format)\n"},
      {"convert in.bmp o", 2, "the extension of o names no image format"},
      {"convert in.bmp -", 2, "vantrix: convert to standard output needs --format\n"},
      {"convert in.bmp o.ppm --format nosuch", 2, "vantrix: unknown format \"nosuch\"\n"},
      {"convert in.bmp o.ppm --format", 2, "option --format needs a name"},
      {"convert in.bmp o.ppm --compression lzw", 2,
       "vantrix: unknown compression \"lzw\" for Portable Pixmap (one of none, plain)\n"},
      {"convert in.bmp o.cur --compression rle", 2, "unknown compression \"rle\" for Windows Cursor (it has no choice)"},
      {"convert in.bmp o.wbmp --compression=rle", 2, "unknown compression \"rle\" for Wireless Bitmap (one of none)"},
      {"convert in.bmp o.ppm --quality 0", 2, "option --quality needs a number from 1 to 100, not \"0\""},
      {"convert in.bmp o.ppm --quality=101", 2, "not \"101\""},
      {"convert in.bmp o.ppm --quality high", 2, "not \"high\""},
      {"dump in.bmp o.pam --format ppm", 2, "option --format is for convert only"},
      {"info in.bmp --quality 5", 2, "option --quality is for convert only"},
      {"split in.bmp out --compression none", 2, "option --compression is for convert only"},
      {"convert missing.bmp o.ppm", 1, "vantrix: missing.bmp: no such file\n"},
      {"convert in.bmp o.cur", 1, "vantrix: o.cur: this build cannot write Windows Cursor files\n"},
      {"convert in.bmp nodir/o.ppm", 1, "vantrix: nodir/o.ppm: cannot create a file in nodir: "},
      {"convert in.bmp folder --format ppm", 1, "vantrix: folder: cannot save over a folder\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const TRun r = RunTool(c.args, dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    if (c.status == 1) EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    if (c.status == 2) EXPECT_NE(r.err.find("usage: vantrix"), std::string::npos) << r.err;
  }
  // Nothing was written by a failed command.
  for (const char* f : {"o.ppm", "o.xyz", "o.cur", "o.wbmp"}) EXPECT_FALSE(fs::exists(dir / f)) << f;
}

// HEIF: ".avif" (which "Other images" lists) and --format avif write AVIF files, other names
// HEIC; --compression names the coding or lossless coding, which keeps the pixels.
TEST_F(ToolsConvert, WritesHeicAndAvif) {
  vx::VXFinalizeFileFormats();  // the library adapters' rows back, which the files' loading needs
  const struct {
    const char* args;
    const char* out;  // empty: standard output
    const char* brand;
    bool samePixels;
  } cases[] = {
      {"convert in.bmp o.avif --quality 90", "o.avif", "avif", false},
      {"convert in.bmp o.heic --compression lossless", "o.heic", "heic", true},
      {"convert in.bmp o.heic --compression av1", "o.heic", "avif", false},
      {"convert in.bmp o.avif --compression=LOSSLESS", "o.avif", "avif", true},
      {"convert in.bmp - --format avif", "", "avif", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    if (*c.out) fs::remove(dir / c.out);
    const TRun r = RunTool(c.args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string file = *c.out ? ReadFileText(dir / c.out) : r.out;
    ASSERT_GT(file.size(), 12u);
    EXPECT_EQ(file.substr(8, 4), c.brand);
    if (c.samePixels) {
      EXPECT_EQ(Pixels(dir / c.out), Pixels(dir / "in.bmp"));
    }
  }
}

TEST_F(ToolsConvert, HelpListsConvert) {
  const TRun r = RunTool("--help", dir);
  ASSERT_EQ(r.status, 0);
  for (const char* s : {"vantrix convert [--format NAME] [--index N] [--quality Q] [--compression NAME] IN OUT",
                        "  convert IN OUT", "--compression NAME", "pnm: none, plain", "bmp: none, rle"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

}  // namespace
