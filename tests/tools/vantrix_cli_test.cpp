// The `vantrix` command-line tool, run as a program: its output, files and exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/bmp/bmp_builder.h"
#include "tests/codecs/exif_builder.h"
#include "tests/codecs/gif_builder.h"
#include "tests/codecs/icc_builder.h"
#include "tests/codecs/png_builder.h"
#include "io/io_params.h"
#include "io/io_params_props.h"
#include "tests/tools/cli_test_util.h"

using namespace vxtest;
namespace fs = std::filesystem;

namespace {

using vx::test::RunTool;
using vx::test::Tool;
using vx::test::TRun;

void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) { vx::test::WriteFileBytes(p, bytes); }

class ToolsCli : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(Tool())) GTEST_SKIP() << "vantrix tool not built at " << Tool();
    dir = fs::temp_directory_path() / ("vx_cli_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    TBmpSpec s;  // 2 x 2: bottom row red, green; top row blue, white
    s.pixels = Rows({{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}});
    bmp = (dir / "in.bmp").string();
    WriteFile(bmp, MakeBmp(s));
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }
  std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  fs::path dir;
  std::string bmp;
};

}  // namespace

TEST_F(ToolsCli, InfoLines) {
  TRun r = RunTool("info '" + bmp + "'", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {"format: Windows Bitmap\n", "format_id: 5\n", "width: 2\n", "height: 2\n",
                           "pixel_format: vx24RGB\n", "alpha: no\n", "bits_per_sample: 8\n",
                           "samples_per_pixel: 3\n", "dpi_x: 72\n", "dpi_y: 72\n", "image_count: 1\n",
                           "BMP_Version: ", "BMP_Compression: ", "BMP_CompressionStr: "})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // Extra keys are spelled as the properties are named, never upper-cased.
  for (const char* upper : {"BMP_VERSION", "BMP_COMPRESSION"})
    EXPECT_EQ(r.out.find(upper), std::string::npos) << upper << "\n" << r.out;
  EXPECT_EQ(r.out.rfind("file: ", 0), 0u);
}

// --json: the fields of the lines as one JSON object, in the same order, numbers and the alpha
// flag unquoted, texts (the file name among them) escaped.
TEST_F(ToolsCli, InfoJson) {
  fs::copy_file(bmp, dir / "say \"hi\".bmp");
  TRun r = RunTool("info --json 'say \"hi\".bmp'", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string head = "{\n  \"file\": \"say \\\"hi\\\".bmp\",\n  \"format\": \"Windows Bitmap\",\n"
                           "  \"format_id\": 5,\n  \"width\": 2,\n  \"height\": 2,\n  \"pixel_format\": \"vx24RGB\",\n"
                           "  \"alpha\": false,\n  \"bits_per_sample\": 8,\n  \"samples_per_pixel\": 3,\n"
                           "  \"dpi_x\": 72,\n  \"dpi_y\": 72,\n  \"image_count\": 1,\n";
  EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
  EXPECT_NE(r.out.find("\n  \"BMP_Version\": \""), std::string::npos) << r.out;
  ASSERT_GE(r.out.size(), 4u);
  EXPECT_EQ(r.out.substr(r.out.size() - 4), "\"\n}\n") << r.out;  // the last value is a text, no comma after it
  // Every line of the text form is a member of the JSON object.
  TRun lines = RunTool("info 'say \"hi\".bmp'", dir);
  EXPECT_EQ(std::count(lines.out.begin(), lines.out.end(), '\n') + 2, std::count(r.out.begin(), r.out.end(), '\n'))
      << lines.out << r.out;
}

// A file's colour profile: its description and size.
TEST_F(ToolsCli, InfoShowsTheColourProfile) {
  const std::vector<uint8_t> profile = MakeIccProfile("Studio monitor");
  TPngSpec png;
  png.rows = {{1, 2, 3}};
  std::vector<uint8_t> iccp = {'p', 0, 0};
  const std::vector<uint8_t> z = Deflate(profile);
  iccp.insert(iccp.end(), z.begin(), z.end());
  png.beforeIDAT = {{"iCCP", iccp}};
  WriteFile(dir / "profile.png", MakePng(png));
  TRun r = RunTool("info profile.png", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("icc_profile: Studio monitor\nicc_profile_bytes: " + std::to_string(profile.size()) + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(RunTool("info '" + bmp + "'", dir).out.find("icc_profile"), std::string::npos);
}

// A TIFF file with Exif, GPS and IPTC data: the fields the file holds are listed, one line each,
// the Exif ones left at their defaults (tags the file lacks) are not.
TEST_F(ToolsCli, InfoListsExifGpsAndIptc) {
  TExifDir exif, gps, d;
  exif.Num(33437, xRATIONAL, {28, 10}).Text(36867, std::string("2024:05:07 09:33:04", 20));
  exif.Text(37510, std::string("ASCII\0\0\0a comment\0\0", 19), xUNDEFINED);
  gps.Text(1, std::string("N\0", 2)).Num(2, xRATIONAL, {305, 10, 0, 1, 0, 1});
  // IPTC: a caption with a line break and two keywords.
  const std::vector<uint8_t> iptc = {0x1C, 2, 120, 0, 6, 'a', '\n', 'b', 'c', 'd', 'e',
                                     0x1C, 2, 25, 0, 1, 'x', 0x1C, 2, 25, 0, 1, 'y'};
  d.Num(256, xSHORT, {1}).Num(257, xSHORT, {1}).Num(258, xSHORT, {8}).Num(262, xSHORT, {1});
  d.Text(271, std::string("Maker\0", 6)).Bytes(33723, xUNDEFINED, iptc).Sub(34665, exif).Sub(34853, gps);
  d.Strip = {0};
  WriteFile(dir / "exif.tif", TExifWriter(false, true).Build(d));
  TRun r = RunTool("info exif.tif", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {"EXIF_HasEXIFData: True\n", "EXIF_Make: Maker\n", "EXIF_FNumber: 2.8\n",
                           "EXIF_DateTimeOriginal: 2024:05:07 09:33:04\n", "EXIF_UserCommentCode: ASCII\n",
                           "EXIF_UserComment: a comment\n", "EXIF_GPSLatitudeRef: N\n", "EXIF_GPSLatitudeDegrees: 30\n",
                           "EXIF_GPSLatitudeMinutes: 30\n", "IPTC_2:120: a bcde\n", "IPTC_2:25: x, y\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  for (const char* absent : {"EXIF_BrightnessValue", "EXIF_ExposureTime", "EXIF_InteropIndex", "EXIF_GPSSpeed:"})
    EXPECT_EQ(r.out.find(absent), std::string::npos) << absent << "\n" << r.out;
  EXPECT_EQ(r.out.find('\0'), std::string::npos);
}

TEST_F(ToolsCli, DumpWritesPam) {
  const fs::path out = dir / "o.pam";
  TRun r = RunTool("dump '" + bmp + "' '" + out.string() + "'", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pam = Read(out);
  const std::string header = "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
  ASSERT_EQ(pam.substr(0, header.size()), header);
  const std::string px = pam.substr(header.size());
  // Top row first: blue, white; then red, green.
  const std::string want{'\0', '\0', '\xff', '\xff', '\xff', '\xff', '\xff', '\0', '\0', '\0', '\xff', '\0'};
  EXPECT_EQ(px, want);
}

TEST_F(ToolsCli, SplitWritesChannels) {
  TRun r = RunTool("split '" + bmp + "' '" + (dir / "s").string() + "'", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string red = Read(dir / "s" / "red.pgm");
  const std::string want = std::string("P5\n2 2\n255\n") + std::string{'\0', '\xff', '\xff', '\0'};
  EXPECT_EQ(red, want);
  const std::string merged = Read(dir / "s" / "merged.ppm");
  EXPECT_EQ(merged.substr(0, 11), "P6\n2 2\n255\n");
  EXPECT_TRUE(fs::exists(dir / "s" / "green.pgm"));
  EXPECT_TRUE(fs::exists(dir / "s" / "blue.pgm"));
}

// What each kind of command line gives: the exit status, and what the tool says on stdout and
// stderr. Status 1 is one line "vantrix: FILE: <reason>"; status 2 names the problem and shows
// the usage on stderr; --help and --version answer on stdout.
TEST_F(ToolsCli, CommandLinesAndExitStatuses) {
  fs::copy_file(bmp, dir / "--rgb");
  WriteFile(dir / "junk.bmp", {'B', 'M', 'n', 'o', 't'});
  WriteFile(dir / "notes.txt", {'h', 'e', 'l', 'l', 'o'});
  TBmpSpec big;
  big.width = 40;
  big.height = 30;
  big.pixels.assign(30 * 120, 9);
  std::vector<uint8_t> truncated = MakeBmp(big);
  truncated.resize(truncated.size() / 2);
  WriteFile(dir / "truncated.bmp", truncated);
  fs::create_directories(dir / "folder");
  const std::string kUsage = "usage: vantrix info [--json] FILE\n";
  struct Case {
    const char* name;
    std::string args;
    int status;
    std::string out;  // expected on stdout (a part of it), empty: nothing expected
    std::string err;  // expected on stderr (a part of it)
  } cases[] = {
      {"help", "--help", 0, kUsage, ""},
      {"help after the command", "dump --help", 0, kUsage, ""},
      {"short help", "-h", 0, kUsage, ""},
      {"version", "--version", 0, "vantrix " VX_PROJECT_VERSION "\n", ""},
      {"info", "info in.bmp", 0, "file: in.bmp\n", ""},
      {"file called like an option after --", "info -- --rgb", 0, "file: --rgb\n", ""},
      {"dump with options first", "dump --rgb --index 0 in.bmp o.pam", 0, "", ""},
      {"dump with options between", "dump in.bmp --index=0 o.pam", 0, "", ""},
      {"dump with options last", "dump in.bmp o.pam --rgb --index 0", 0, "", ""},
      {"dump of a file called like an option", "dump --rgb -- --rgb o.pam", 0, "", ""},
      {"split", "split in.bmp out", 0, "", ""},
      {"info as JSON", "info --json in.bmp", 0, "\n  \"format_id\": 5,\n", ""},
      {"--json for dump", "dump --json in.bmp o.pam", 2, "", "option --json is for info only"},
      {"--json with a value", "info --json=yes in.bmp", 2, "", "option --json takes no value"},
      {"no command", "", 2, "", "vantrix: no command\n"},
      {"unknown command", "frobnicate x", 2, "", "vantrix: unknown command frobnicate\n"},
      {"info without FILE", "info", 2, "", "vantrix: info needs exactly one FILE\n"},
      {"info with two files", "info a b", 2, "", "info needs exactly one FILE"},
      {"dump without OUT", "dump in.bmp", 2, "", "dump needs FILE and OUT.pam"},
      {"dump with three operands", "dump in.bmp o.pam extra", 2, "", "dump needs FILE and OUT.pam"},
      {"split without DIR", "split in.bmp", 2, "", "split needs FILE and DIR"},
      {"--index without its number", "dump in.bmp o.pam --index", 2, "", "option --index needs a number\n"},
      {"--index= without its number", "dump in.bmp o.pam --index=", 2, "", "option --index needs a number from"},
      {"--index with a word", "dump --index two in.bmp o.pam", 2, "", "not \"two\""},
      {"--index below 0", "dump --index=-1 in.bmp o.pam", 2, "", "not \"-1\""},
      {"--rgb with a value", "dump in.bmp o.pam --rgb=yes", 2, "", "option --rgb takes no value"},
      {"--rgb for info", "info --rgb in.bmp", 2, "", "option --rgb is for dump only"},
      {"--index for split", "split --index 1 in.bmp out", 2, "", "option --index is for dump and convert only"},
      {"unknown long option", "dump in.bmp o.pam --bogus", 2, "", "vantrix: unknown option --bogus\n"},
      {"unknown short option", "info -x in.bmp", 2, "", "vantrix: unknown option -x\n"},
      {"options end only once", "info -- in.bmp --", 2, "", "info needs exactly one FILE"},
      {"missing file", "info missing.bmp", 1, "", "vantrix: missing.bmp: no such file\n"},
      {"folder", "info folder", 1, "", "vantrix: folder: is a directory\n"},
      {"unknown format", "info notes.txt", 1, "", "vantrix: notes.txt: unknown or unsupported file format\n"},
      // The extension's reader says more than "unknown format" when the content names none.
      {"not a bitmap after all", "info junk.bmp", 1, "", "vantrix: junk.bmp: the BMP file ends inside its file header\n"},
      {"truncated", "dump truncated.bmp o.pam", 1, "",
       "vantrix: truncated.bmp: the BMP pixel data ends before the image is complete (1773 of 3600 bytes)\n"},
      {"split of a file that does not load", "split notes.txt out", 1, "", "vantrix: notes.txt: unknown or unsupported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRun r = RunTool(c.args, dir);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    switch (c.status) {
      case 0:
        EXPECT_TRUE(r.err.empty()) << r.err;
        break;
      case 1:
        // One line naming the file and a reason.
        EXPECT_EQ(r.err.rfind("vantrix: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_LT(r.err.find(": ", 9) + 3, r.err.size()) << "no reason: " << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        break;
      default:
        EXPECT_NE(r.err.find(kUsage), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
}

// Options are honoured wherever they stand: a black-and-white image is written as grey, unless
// --rgb asks for RGB before, between or after the operands; after "--" the word --rgb is a file.
TEST_F(ToolsCli, DumpOptionsCountWhereverTheyStand) {
  TBmpSpec grey;
  grey.bpp = 1;
  grey.palette = {0x000000, 0xFFFFFF};
  grey.pixels = Rows({{0x80}, {0x40}});
  WriteFile(dir / "grey.bmp", MakeBmp(grey));
  WriteFile(dir / "--rgb", MakeBmp(grey));
  const struct {
    const char* args;
    const char* tupltype;
  } cases[] = {
      {"dump grey.bmp o.pam", "GRAYSCALE"},
      {"dump --rgb grey.bmp o.pam", "RGB"},
      {"dump grey.bmp --rgb o.pam", "RGB"},
      {"dump grey.bmp o.pam --rgb", "RGB"},
      {"--rgb dump grey.bmp o.pam", "RGB"},
      {"dump --index=0 grey.bmp o.pam", "GRAYSCALE"},
      {"dump -- --rgb o.pam", "GRAYSCALE"},
      {"dump --rgb -- --rgb o.pam", "RGB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove(dir / "o.pam");
    TRun r = RunTool(c.args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pam = Read(dir / "o.pam");
    EXPECT_NE(pam.find(std::string("\nTUPLTYPE ") + c.tupltype + "\n"), std::string::npos) << pam.substr(0, 60);
  }
}

// --index picks the image of a file holding several: an icon of two images has no third.
TEST_F(ToolsCli, DumpIndexPicksTheImage) {
  TIcoSpec ico;
  ico.count = 2;
  ico.xorRows.assign(2 * 2 * 4, 0xFF);
  ico.andRows.assign(2 * 4, 0);
  WriteFile(dir / "two.ico", MakeIco(ico));
  const struct {
    const char* args;
    int status;
  } cases[] = {{"dump two.ico o.pam --index 1", 0}, {"dump two.ico o.pam --index=1", 0},
               {"dump two.ico o.pam --index 2", 1}, {"dump --index=2 two.ico o.pam", 1}};
  for (const auto& c : cases) {
    TRun r = RunTool(c.args, dir);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
  }
}

// --index N of an animated GIF is frame N as a viewer shows it, drawn over the frames before it;
// a frame the file does not have fails with the reader's reason.
TEST_F(ToolsCli, DumpIndexComposesGifFrames) {
  WriteFile(dir / "anim.gif", vx::test::GifThreeFrames().Bytes());
  const struct {
    int index;
    std::vector<uint8_t> rgb;  // the two pixels
  } cases[] = {{0, {1, 254, 7, 1, 254, 7}}, {1, {1, 254, 7, 2, 253, 14}}, {2, {3, 252, 21, 2, 253, 14}}};
  for (const auto& c : cases) {
    TRun r = RunTool("dump anim.gif o.pam --index " + std::to_string(c.index), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pam = Read(dir / "o.pam");
    const size_t end = pam.find("ENDHDR\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(std::vector<uint8_t>(pam.begin() + long(end) + 7, pam.end()), c.rgb) << c.index;
  }
  TRun past = RunTool("dump anim.gif o.pam --index 3", dir);
  EXPECT_EQ(past.status, 1);
  EXPECT_EQ(past.err, "vantrix: anim.gif: the GIF file has no frame 3 (it holds 3 frames)\n");
}

// The declared spelling the tool prints is the same key set as the upper-case one, and reads
// the same values back through the case-insensitive lookup.
TEST(ToolsCliKeys, DeclaredNamesMatchTheUpperCaseKeys) {
  const std::vector<std::string> declared = vx::VXParamsDeclaredNames();
  const std::vector<std::string> upper = vx::TIOParams::PropertyNames();
  ASSERT_EQ(declared.size(), upper.size());
  vx::TIOParams p;
  p.SetBMP_Version(vx::ioBMP_V4);
  for (size_t i = 0; i < declared.size(); ++i) {
    std::string up = declared[i];
    std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    EXPECT_EQ(up, upper[i]);
    EXPECT_EQ(p.GetProperty(declared[i]), p.GetProperty(upper[i])) << declared[i];
  }
  EXPECT_NE(std::find(declared.begin(), declared.end(), "BMP_Version"), declared.end());
  EXPECT_EQ(p.GetProperty("BMP_Version"), p.GetProperty("bmp_version"));
  EXPECT_NE(p.GetProperty("BMP_Version"), vx::TIOParams().GetProperty("BMP_Version"));
}

TEST_F(ToolsCli, ResizeWritesTheScaledImage) {
  const fs::path out = dir / "r.pam";
  // -1 takes the width from the height's scale: 2 x 2 to 4 x 4, every pixel repeated.
  TRun r = RunTool("resize --filter none '" + bmp + "' '" + out.string() + "' -1 4", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pam = Read(out);
  const std::string header = "P7\nWIDTH 4\nHEIGHT 4\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
  ASSERT_EQ(pam.substr(0, header.size()), header);
  ASSERT_EQ(pam.size(), header.size() + 48);
  // Top-left pixel blue, top-right white, bottom-left red.
  EXPECT_EQ(pam.substr(header.size(), 3), (std::string{'\0', '\0', '\xff'}));
  EXPECT_EQ(pam.substr(header.size() + 9, 3), (std::string{'\xff', '\xff', '\xff'}));
  EXPECT_EQ(pam.substr(header.size() + 36, 3), (std::string{'\xff', '\0', '\0'}));
  for (const char* f : {"lanczos3", "rfBilinear", "bicubic"}) {
    TRun k = RunTool("resize '" + bmp + "' '" + out.string() + "' 3 5 --filter=" + f, dir);
    EXPECT_EQ(k.status, 0) << f << k.err;
    EXPECT_EQ(Read(out).substr(0, 21), "P7\nWIDTH 3\nHEIGHT 5\nD") << f;
  }
}

TEST_F(ToolsCli, ResizeUsageErrors) {
  const std::string o = (dir / "r.pam").string();
  struct TCase {
    std::string args, err;
  };
  for (const TCase& c : {TCase{"resize '" + bmp + "' '" + o + "' 3", "resize needs FILE, OUT.pam, W and H"},
                         TCase{"resize '" + bmp + "' '" + o + "' 3 x", "resize needs W and H as whole numbers"},
                         TCase{"resize '" + bmp + "' '" + o + "' -1 -1", "W and H cannot both be negative"},
                         TCase{"resize --filter blur '" + bmp + "' '" + o + "' 3 3", "unknown filter \"blur\""},
                         TCase{"dump --filter none '" + bmp + "' '" + o + "'", "option --filter is for resize only"}}) {
    TRun r = RunTool(c.args, dir);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
  }
  TRun r = RunTool("resize nothere.bmp '" + o + "' 3 3", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vantrix: nothere.bmp: "), std::string::npos) << r.err;
  r = RunTool("resize '" + bmp + "' '" + o + "' 100000 100000", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("100000x100000 is more than the"), std::string::npos) << r.err;
}
