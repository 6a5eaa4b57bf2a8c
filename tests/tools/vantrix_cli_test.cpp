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
#include "io/io_params.h"
#include "io/io_params_props.h"

using namespace vxtest;
namespace fs = std::filesystem;

namespace {

// The tool sits beside the test program's folder: <build>/tools/vantrix.
fs::path Tool() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "vantrix"; }

struct TRun {
  int status;
  std::string out, err;
};

TRun RunTool(const std::string& args, const fs::path& dir) {
  const fs::path o = dir / "stdout.txt", e = dir / "stderr.txt";
  const std::string cmd = "'" + Tool().string() + "' " + args + " >'" + o.string() + "' 2>'" + e.string() + "'";
  const int raw = std::system(cmd.c_str());
  auto slurp = [](const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(o), slurp(e)};
}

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
    auto f = MakeBmp(s);
    std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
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

TEST_F(ToolsCli, ExitStatuses) {
  std::ofstream(dir / "junk.bmp") << "BMnot really";
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"", 2},
      {"frobnicate x", 2},
      {"info", 2},
      {"info a b", 2},
      {"dump '" + bmp + "'", 2},
      {"dump '" + bmp + "' o.pam --index", 2},
      {"dump '" + bmp + "' o.pam --bogus", 2},
      {"split '" + bmp + "'", 2},
      {"info '" + (dir / "missing.bmp").string() + "'", 1},
      {"info '" + (dir / "junk.bmp").string() + "'", 1},
      {"split '" + (dir / "junk.bmp").string() + "' '" + (dir / "x").string() + "'", 1},
  };
  for (const Case& c : cases) {
    TRun r = RunTool(c.args, dir);
    EXPECT_EQ(r.status, c.status) << c.args;
    if (c.status == 1) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
      EXPECT_TRUE(r.out.empty()) << c.args;
    }
  }
}

// The declared spelling the tool prints is the same key set as the upper-case one, and reads
// the same values back through the case-insensitive lookup.
TEST(ToolsCliKeys, DeclaredNamesMatchTheUpperCaseKeys) {
  const std::vector<std::string> declared = vx::VXParamsDeclaredNames();
  const std::vector<std::string> upper = vx::TIOParams::PropertyNames();
  ASSERT_EQ(declared.size(), upper.size());
  vx::TIOParams p;
  p.BMP_Version = vx::ioBMP_V4;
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
