// Reading test inputs from disk, and replaying a fuzzer's seed corpus through the fuzzer's own
// checks; shared by the suites of every folder.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace vx::test {

// Where the tests' own data (tests/data) and the shared conformance corpus are. Set in one source
// file only (test_paths.cpp), so that no other test object depends on where the checkout lies and
// the compiler cache serves every checkout of the tree alike.
const char* TestDataDir();
const char* CorpusDir();
// The corpus's folder of Pillow's test images, which most conformance suites read.
inline std::filesystem::path PillowDir() { return std::filesystem::path(CorpusDir()) / "pillow"; }

// The whole file as bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The seeds of one fuzzer live beside it: <repo>/fuzz/corpus/<name>, found from the tests' data folder.
inline std::filesystem::path FuzzCorpusDir(const char* name) {
  return std::filesystem::path(vx::test::TestDataDir()).parent_path().parent_path() / "fuzz" / "corpus" / name;
}

// Feeds every seed of the named corpus to `check` (a fuzzer's check: null when the input was handled
// soundly, else what went wrong) and expects each to pass; a missing or empty corpus fails.
inline void ExpectFuzzSeedsPass(const char* corpus, const char* (*check)(const uint8_t*, size_t)) {
  const std::filesystem::path dir = FuzzCorpusDir(corpus);
  std::error_code ec;
  ASSERT_TRUE(std::filesystem::is_directory(dir, ec)) << dir;
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file()) continue;
    const std::vector<uint8_t> bytes = ReadFileBytes(entry.path());
    const char* failure = check(bytes.data(), bytes.size());
    EXPECT_EQ(failure, nullptr) << entry.path() << ": " << (failure ? failure : "");
    ++seeds;
  }
  EXPECT_GT(seeds, 0) << "no seed in " << dir;
}

}  // namespace vx::test
