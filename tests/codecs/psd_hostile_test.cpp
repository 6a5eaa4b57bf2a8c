// Photoshop documents declaring counts, lengths and sizes far beyond what their bytes hold
// (tests/codecs/psd_builder.h): each fails with its reason or loads, within a small memory
// budget; the same files are seeds of the PSD fuzzer. Thumbnails are decoded only when asked for,
// and only when small.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "io/file_formats.h"
#include "tests/codecs/hostile_test_util.h"
#include "tests/codecs/psd_builder.h"

using namespace vx;
using namespace vx::test;

namespace {

// Every hostile file loads or fails within this. The images that load are 100 x 100 at most;
// the refused ones declare 3000 x 3000 (27 MB), which the size check lets through to the check
// of their data.
constexpr int64_t kBudget = int64_t(40) << 20;

}  // namespace

TEST(PsdHostile, EachFailsWithItsReasonOrLoadsWithinTheBudget) {
  for (const TPsdHostile& c : PsdHostileFiles()) {
    SCOPED_TRACE(c.Name);
    TBudgetedRead r(c.File, kBudget);
    r.Params.SetPSD_LoadLayers(c.LoadLayers);
    r.Params.SetGetThumbnail(c.GetThumbnail);
    const bool ok = r.Run(fftPSD);
    if (c.Reason.empty()) {
      ASSERT_TRUE(ok) << r.Reason();
      EXPECT_EQ(r.Bitmap.Width(), c.Width);
      EXPECT_EQ(r.Bitmap.Height(), c.Height);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(r.Reason(), c.Reason);
    }
    // The file is read about once.
    EXPECT_LE(r.Stream.BytesRead, 2 * int64_t(c.File.size())) << r.Stream.BytesRead;
  }
}

// A thumbnail resource is decoded only when the caller asks for it, and then it stands for the
// image; a thumbnail stating more than 400 pixels a side is not decoded, and the merged image
// is read instead.
TEST(PsdHostile, ThumbnailsOnlyWhenAskedAndSmall) {
  const struct {
    const char* name;
    int declared;  // 0: the picture's own 32 x 24
    bool ask;
    int width, height;
  } cases[] = {
      {"not asked", 0, false, 1, 1},
      {"asked", 0, true, 32, 24},
      {"asked, stating 401 pixels", 401, true, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPsdSpec s = PsdPixelDocument();
    s.Resources = {{1036, PsdThumbnailResource(32, 24, c.declared)}};
    const std::vector<uint8_t> file = PsdBuild(s);
    TBudgetedRead r(file, kBudget);
    r.Params.SetGetThumbnail(c.ask);
    ASSERT_TRUE(r.Run(fftPSD)) << r.Reason();
    EXPECT_EQ(r.Bitmap.Width(), c.width);
    EXPECT_EQ(r.Bitmap.Height(), c.height);
    EXPECT_EQ(r.Params.EXIF_Bitmap()->Width(), c.width == 32 ? 32 : 0);
  }
}

TEST(PsdHostile, EveryHostileFileIsAFuzzSeed) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const TPsdHostile& c : PsdHostileFiles()) files.emplace_back(c.Name, c.File);
  ExpectHostileSeeds("psd", ".psd", files);
}
