// The BMP, ICO and CUR readers on damaged copies of every good sample of the corpus: each file
// cut short (after its headers, halfway, one byte short) and with a few bits flipped (seeded, so
// every run replays the same inputs). Every copy goes through the fuzzer's checks: it loads to an
// image or fails with the abort flag, never allocates beyond what its data can describe, and
// leaves the sanitizers silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fuzz/bmp_harness.h"
#include "tests/test_files.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

using vx::test::PillowDir;

uint32_t U32At(const std::vector<uint8_t>& d, size_t at) {
  if (at + 4 > d.size()) return 0;
  return uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) | (uint32_t(d[at + 3]) << 24);
}

// Where a file's headers end: after the info header of a bitmap, after the first image's info
// header of an icon or cursor.
size_t HeaderEnd(const std::vector<uint8_t>& d) {
  size_t end = 6;
  if (d.size() >= 2 && d[0] == 'B' && d[1] == 'M') end = 14 + U32At(d, 14);
  else if (d.size() >= 22) end = size_t(U32At(d, 18)) + 40;
  return std::clamp<size_t>(end, 1, d.size() - 1);
}

// FNV-1a: a seed that stays the same on every platform.
uint32_t Seed(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// The damaged copies of one file.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Damaged(const std::string& name, const std::vector<uint8_t>& d) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  const size_t header = HeaderEnd(d);
  std::vector<size_t> cuts = {header, header + (d.size() - header) / 2, d.size() / 2, d.size() - 1};
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  for (size_t n : cuts) out.emplace_back("cut at " + std::to_string(n), std::vector<uint8_t>(d.begin(), d.begin() + std::ptrdiff_t(n)));
  std::mt19937 rng(Seed(name));
  for (int v = 0; v < 8; ++v) {
    // Half of the copies are damaged in the headers, where a flip changes the most.
    const size_t span = v % 2 == 0 ? header : d.size();
    std::vector<uint8_t> m = d;
    std::string what = "bits";
    const int flips = 1 + int(rng() % 3);
    for (int k = 0; k < flips; ++k) {
      const size_t at = rng() % span;
      const int bit = int(rng() % 8);
      m[at] ^= uint8_t(1 << bit);
      what += " " + std::to_string(at) + "." + std::to_string(bit);
    }
    out.emplace_back(what, std::move(m));
  }
  return out;
}

// The good samples: the suite's good bitmaps and the loose bitmaps, icons and cursors.
std::vector<fs::path> Samples() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(PillowDir() / "bmp" / "g", ec)) files.push_back(e.path());
  const std::vector<std::string> hostile = {"decompression_bomb.ico", "no_cursors.cur"};
  for (const auto& e : fs::directory_iterator(PillowDir(), ec)) {
    const std::string ext = e.path().extension().string();
    const std::string name = e.path().filename().string();
    if ((ext == ".bmp" || ext == ".ico" || ext == ".cur") &&
        std::find(hostile.begin(), hostile.end(), name) == hostile.end())
      files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST(CodecBmpSweep, DamagedSamplesLoadOrFailCleanly) {
  std::error_code ec;
  if (!fs::is_directory(PillowDir() / "bmp" / "g", ec)) GTEST_SKIP() << "corpus not found at " << PillowDir();
  const std::vector<fs::path> files = Samples();
  ASSERT_FALSE(files.empty());
  for (const fs::path& f : files) {
    const std::vector<uint8_t> d = test::ReadFileBytes(f);
    ASSERT_GT(d.size(), 22u) << f;
    // Icons with several images are also tried on their last one.
    const int count = d[0] == 'B' ? 1 : int(d[4] | (d[5] << 8));
    for (const auto& [what, bytes] : Damaged(f.filename().string(), d)) {
      for (int index : {0, std::max(count - 1, 0)}) {
        for (bool flags : {false, true}) {
          const char* failure = VXFuzzBmpCheckWith(bytes.data(), bytes.size(), flags, flags, index);
          EXPECT_EQ(failure, nullptr) << f.filename() << ", " << what << ", image " << index << (flags ? ", alpha and native" : "")
                                      << ": " << (failure ? failure : "");
        }
        if (count <= 1) break;
      }
    }
  }
}
