// Detection over real files: every file of the shared conformance corpus whose extension names a
// registered format must be detected as that format by its content, except the files that the
// corpus marks as deliberately broken (those must only be handled without harm). Also replays the
// detection fuzzer's seed corpus through the fuzzer's own checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "base/stream.h"
#include "fuzz/detect_harness.h"
#include "io/detect.h"
#include "io/file_formats.h"
#include "tests/test_files.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Names the corpus gives to hostile or deliberately corrupt files.
bool IsDeliberatelyBroken(const fs::path& p) {
  const std::string name = Lower(p.filename().string());
  const std::string parent = p.parent_path().filename().string();
  const std::string grand = p.parent_path().parent_path().filename().string();
  if (grand == "pngsuite" || parent == "png") {
    if (!name.empty() && name[0] == 'x') return true;  // corrupt PNG suite files
  }
  if (parent == "b" && grand == "bmp") return true;  // the bad BMP files
  for (const char* prefix : {"crash-", "oom-", "timeout-", "psd-oob-", "ossfuzz-", "negative_", "truncated", "broken"})
    if (name.rfind(prefix, 0) == 0) return true;
  for (const char* part : {"decompression_bomb", "_overflow"})
    if (name.find(part) != std::string::npos) return true;
  return false;
}

// Files whose content is not what their name says, with what detection must answer instead.
struct TKnownException {
  const char* path;  // relative to the corpus root
  int32_t detected;
  const char* why;
};
const TKnownException kKnownExceptions[] = {
    {"pillow/courB08.pbm", fftPNG, "a PNG image under a .pbm name"},
    {"pillow/no_cursors.cur", fftUnknown, "a cursor directory without a single entry"},
    {"pillow/seek_too_large.tif", fftUnknown, "a BigTIFF header whose directory lies far past the end"},
};

TEST(IoDetectCorpus, EveryFileIsDetectedAsItsFormat) {
  const fs::path root = vx::test::CorpusDir();
  std::error_code ec;
  if (!fs::is_directory(root, ec)) GTEST_SKIP() << "conformance corpus not found at " << root;

  int checked = 0;
  std::vector<std::string> mismatches;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    if (!entry.is_regular_file()) continue;
    const fs::path& p = entry.path();
    const int32_t expected = VXFileTypeFromFileName(p);
    if (expected == fftUnknown) continue;  // not an image format we register (json, txt, pnm...)

    const int32_t byFile = VXDetectFileFormat(p.string(), dmContentOnly);
    // The stream form agrees with the file form and leaves the position alone.
    std::vector<uint8_t> bytes = test::ReadFileBytes(p);
    TVXMemoryStream s(bytes.data(), bytes.size());
    EXPECT_EQ(VXDetectStreamFormat(s), byFile) << p;
    EXPECT_EQ(s.Position(), 0) << p;

    const std::string rel = fs::relative(p, root).string();
    if (IsDeliberatelyBroken(p)) continue;  // handled without harm is all that is asked
    ++checked;
    auto known = std::find_if(std::begin(kKnownExceptions), std::end(kKnownExceptions),
                              [&](const TKnownException& k) { return rel == k.path; });
    if (known != std::end(kKnownExceptions)) {
      EXPECT_EQ(byFile, known->detected) << rel << ": " << known->why;
      continue;
    }
    if (byFile != expected)
      mismatches.push_back(rel + ": detected " + std::to_string(byFile) + ", expected " + std::to_string(expected));
  }
  EXPECT_GT(checked, 0) << "no file of a registered format in " << root;
  std::string list;
  for (const std::string& m : mismatches) list += "\n  " + m;
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << checked << " files mismatched:" << list;
}

TEST(IoDetectFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("detect", VXFuzzDetectCheck); }

}  // namespace
