#pragma once
// The expected pictures of the DICOM tests: binary PGM and PPM files written by the reference
// decoders (dcmtk's dcm2pnm, openjpeg's opj_decompress), and the count of a bitmap's samples
// that differ from one.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "tests/test_files.h"

namespace vx::test::dicom {

// A binary PGM or PPM (comments allowed in the header): samples of 1 or 2 bytes (big-endian).
struct TPnm {
  int Width = 0, Height = 0, Channels = 0, MaxValue = 0;
  std::vector<uint32_t> Samples;
};

inline TPnm ReadPnm(const std::filesystem::path& p) {
  TPnm r;
  const std::vector<uint8_t> b = vx::test::ReadFileBytes(p);
  size_t pos = 0;
  auto token = [&]() {
    // Blanks and comment lines (opj_decompress writes one) come before each header token.
    while (pos < b.size() && (std::isspace(b[pos]) || b[pos] == '#'))
      if (b[pos] == '#') {
        while (pos < b.size() && b[pos] != '\n') ++pos;
      } else {
        ++pos;
      }
    std::string t;
    while (pos < b.size() && !std::isspace(b[pos])) t += char(b[pos++]);
    return t;
  };
  const std::string magic = token();
  r.Channels = magic == "P6" ? 3 : 1;
  r.Width = std::stoi(token());
  r.Height = std::stoi(token());
  r.MaxValue = std::stoi(token());
  ++pos;
  const size_t n = size_t(r.Width) * r.Height * r.Channels, bytes = r.MaxValue > 255 ? 2 : 1;
  for (size_t i = 0; i < n && pos + bytes <= b.size(); ++i, pos += bytes)
    r.Samples.push_back(bytes == 2 ? (uint32_t(b[pos]) << 8) | b[pos + 1] : b[pos]);
  return r;
}

// The number of samples that differ from the picture, the first few reported.
inline int Differences(TVXBitmap& B, const TPnm& Want, const std::string& What) {
  EXPECT_EQ(B.Width(), Want.Width) << What;
  EXPECT_EQ(B.Height(), Want.Height) << What;
  if (B.Width() != Want.Width || B.Height() != Want.Height) return -1;
  int wrong = 0;
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x)
      for (int c = 0; c < Want.Channels; ++c) {
        uint32_t got;
        if (Want.Channels == 3) {
          const TRGB p = B.Pixels(x, y);
          got = c == 0 ? p.r : c == 1 ? p.g : p.b;
        } else if (B.PixelFormat() == vx16g) {
          got = B.Pixels_vx16g(x, y);
        } else {
          got = B.Pixels_vx8(x, y);
        }
        const uint32_t want = Want.Samples[(size_t(y) * Want.Width + x) * Want.Channels + c];
        if (got != want && ++wrong <= 3)
          ADD_FAILURE() << What << " at " << x << "," << y << " channel " << c << ": " << got << " want " << want;
      }
  return wrong;
}

}  // namespace vx::test::dicom
