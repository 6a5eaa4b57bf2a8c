// The colour profiles of the platform codecs' files: a file carrying an ICC profile loads with
// exactly the profile's bytes in the parameters record, keeps them through a PNG save and load,
// and `vantrix info` names the profile and its size; a profile that is damaged, too large or
// past the load's budget is left out with a warning, and the picture still loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "io/file_formats.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/icc_builder.h"
#include "tests/codecs/adapters/platform_codec_util.h"
#include "tests/codecs/adapters/webp_builder.h"
#include "tests/setting_scope.h"
#include "tests/test_files.h"
#include "tests/tools/cli_test_util.h"

using namespace vx;
using namespace vx::test;

namespace {

// The profile make_fixtures.py gives the icc.* files.
const std::vector<uint8_t>& FixtureProfile() {
  static const std::vector<uint8_t> p = vxtest::MakeIccProfile("Vantrix test RGB");
  return p;
}

bool HasWarning(TIOParams& P, const std::string& Part) {
  return std::any_of(P.Warnings().begin(), P.Warnings().end(),
                     [&](const std::string& w) { return w.find(Part) != std::string::npos; });
}

class PlatformCodecProfiles : public PlatformCodecTest {};

const char* const kProfileFiles[] = {"icc.heic", "icc.webp", "icc.jxl", "icc.jp2"};

TEST_F(PlatformCodecProfiles, TheFilesProfileIsReadAndSurvivesAPngSave) {
  for (const char* name : kProfileFiles) {
    SCOPED_TRACE(name);
    TFileLoad l(CodecFile(name).string());
    ASSERT_TRUE(l.ok) << l.error;
    TIOParams& p = l.io.Params();
    ASSERT_TRUE(p.HasInputICCProfile());
    EXPECT_FALSE(p.InputICCProfile()->IsSRGB());
    EXPECT_EQ(p.InputICCProfile()->Raw(), FixtureProfile());
    EXPECT_TRUE(p.Warnings().empty());

    std::vector<uint8_t> png;
    ASSERT_TRUE(l.io.SaveToBuffer(png, fftPNG)) << l.io.SaveError();
    TLoaded back = LoadAs(png, fftPNG);
    ASSERT_TRUE(back.ok) << back.error();
    ASSERT_TRUE(back.params().HasInputICCProfile());
    EXPECT_EQ(back.params().InputICCProfile()->Raw(), FixtureProfile());
  }
}

// The files without a profile load without one (and a profile of an earlier load on the same
// component is not left behind).
TEST_F(PlatformCodecProfiles, FilesWithoutAProfileHaveNone) {
  TVantrixIO io;
  for (const char* name : {"still_lossy.webp", "rgb.heic", "rgb16.jxl", "rgba.jp2"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(io.LoadFromFile(CodecFile("icc.webp").string(), true)) << io.LoadError();
    ASSERT_TRUE(io.LoadFromFile(CodecFile(name).string(), true)) << io.LoadError();
    EXPECT_FALSE(io.Params().HasInputICCProfile() && !io.Params().InputICCProfile()->IsSRGB());
  }
}

TEST_F(PlatformCodecProfiles, InfoShowsTheProfile) {
  namespace fs = std::filesystem;
  if (!fs::exists(Tool())) GTEST_SKIP() << "vantrix tool not built at " << Tool();
  // The tool's output is caught in a folder of the test's own.
  const fs::path dir = fs::temp_directory_path() / ("vx_codec_profiles_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const char* name : kProfileFiles) {
    SCOPED_TRACE(name);
    const TRun r = RunTool("info '" + CodecFile(name).string() + "'", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("icc_profile: Vantrix test RGB\nicc_profile_bytes: " + std::to_string(FixtureProfile().size()) +
                         "\n"),
              std::string::npos)
        << r.out;
  }
  fs::remove_all(dir);
}

// A WebP picture of 1 x 1 pixel carrying Profile in its ICCP chunk.
std::vector<uint8_t> WebPWithProfile(const std::vector<uint8_t>& Profile) {
  return WebPFile({VP8XChunk(0x20, 1, 1), WebPChunk("ICCP", Profile), WebPChunk("VP8L", VP8LFlat(1, 1))});
}

// A valid profile padded with zeros to Bytes bytes.
std::vector<uint8_t> LargeProfile(size_t Bytes) {
  std::vector<uint8_t> p = vxtest::MakeIccProfile("Large");
  p.resize(Bytes, 0);
  return p;
}

TEST_F(PlatformCodecProfiles, ProfilesOverTheCapOrTheBudgetAreLeftOut) {
  const std::vector<uint8_t> small = LargeProfile(96 << 10);
  {
    SCOPED_TRACE("within the cap and the budget");
    TLoaded l = LoadAs(WebPWithProfile(small), fftWEBP);
    ASSERT_TRUE(l.ok) << l.error();
    EXPECT_EQ(l.params().InputICCProfile()->Raw(), small);
  }
  {
    SCOPED_TRACE("past the budget");
    SettingScope<int64_t> budget(&TVXVantrixGlobalSettings::MaxLoadMemory, &TVXVantrixGlobalSettings::SetMaxLoadMemory,
                                 64 << 10);
    TLoaded l = LoadAs(WebPWithProfile(small), fftWEBP);
    ASSERT_TRUE(l.ok) << l.error();
    EXPECT_FALSE(l.params().HasInputICCProfile());
    EXPECT_TRUE(HasWarning(l.params(), "memory budget")) << ::testing::PrintToString(l.params().Warnings());
  }
  {
    SCOPED_TRACE("over the cap");
    TLoaded l = LoadAs(WebPWithProfile(LargeProfile((size_t(4) << 20) + 2)), fftWEBP);
    ASSERT_TRUE(l.ok) << l.error();
    EXPECT_FALSE(l.params().HasInputICCProfile());
    EXPECT_TRUE(HasWarning(l.params(), "4 MB")) << ::testing::PrintToString(l.params().Warnings());
  }
}

// The damaged-profile seeds of the fuzzers (made from the icc.* files): a profile that is not
// one is left out with a warning and the picture loads; a colour box or chunk whose length runs
// past the file fails the load with the library's reason.
TEST_F(PlatformCodecProfiles, DamagedProfilesAreLeftOut) {
  struct TCase {
    const char* Corpus;
    const char* Name;
    const char* Reason;  // null: the picture loads without a profile
  };
  const TCase cases[] = {
      {"heif", "icc_not_a_profile.heic", nullptr},
      {"heif", "icc_colr_length.heic", "libheif could not decode the image"},
      {"jp2", "icc_not_a_profile.jp2", nullptr},
      {"jp2", "icc_colr_length.jp2", "libopenjp2 could not read the header"},
      {"webp", "icc_not_a_profile.webp", nullptr},
      {"webp", "icc_size_past_data.webp", nullptr},
      {"webp", "icc_chunk_length.webp", "libwebp could not decode the image"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFileLoad l((FuzzCorpusDir(c.Corpus) / c.Name).string());
    if (c.Reason) {
      EXPECT_FALSE(l.ok);
      EXPECT_EQ(l.error.rfind(c.Reason, 0), 0u) << l.error;
      continue;
    }
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.io.VXBitmap()->Width(), 24);
    EXPECT_FALSE(l.io.Params().HasInputICCProfile());
    EXPECT_TRUE(HasWarning(l.io.Params(), "not a valid ICC profile"))
        << ::testing::PrintToString(l.io.Params().Warnings());
  }
}

}  // namespace
