#pragma once
// Shared by the camera-raw tests: the DNG fixtures of tests/data/camera_raw (made by its
// make_fixtures.py) and the pictures LibRaw's dcraw_emu made of them.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_files.h"

namespace vx::test {

inline std::vector<uint8_t> RawFixture(const std::string& Name) {
  return ReadFileBytes(std::string(vx::test::TestDataDir()) + "/camera_raw/" + Name);
}

// A binary PPM (P6) picture: samples in file order (red, green, blue), 16-bit ones big-endian in
// the file and here as values.
struct TPpm {
  int Width = 0, Height = 0, MaxVal = 0;
  std::vector<uint16_t> Samples;
  uint16_t At(int x, int y, int c) const { return Samples[(size_t(y) * size_t(Width) + size_t(x)) * 3 + size_t(c)]; }
};

inline TPpm ReadPpm(const std::string& Name) {
  const std::vector<uint8_t> f = RawFixture(Name);
  TPpm p;
  std::string head(f.begin(), f.begin() + std::min<size_t>(f.size(), 64));
  std::istringstream in(head);
  std::string magic;
  in >> magic >> p.Width >> p.Height >> p.MaxVal;
  if (magic != "P6" || !in) return {};
  size_t at = size_t(in.tellg()) + 1;  // one whitespace byte after the maximum
  const size_t n = size_t(p.Width) * size_t(p.Height) * 3;
  const size_t bytes = p.MaxVal > 255 ? 2 : 1;
  if (f.size() < at + n * bytes) return {};
  for (size_t i = 0; i < n; ++i, at += bytes)
    p.Samples.push_back(bytes == 2 ? uint16_t(f[at] << 8 | f[at + 1]) : f[at]);
  return p;
}

// A scratch folder for files loaded by name, removed with the object.
struct TRawScratchDir {
  std::filesystem::path Dir = std::filesystem::temp_directory_path() / ("vx_raw_test_" + std::to_string(getpid()));
  TRawScratchDir() { std::filesystem::create_directories(Dir); }
  ~TRawScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  std::string Write(const std::string& Name, const std::vector<uint8_t>& Data) const {
    const std::filesystem::path p = Dir / Name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
    return p.string();
  }
};

}  // namespace vx::test
