#pragma once
// Shared by the JPEG writer's tests: a photo-like test image in every pixel format, loading a
// saved file back through the IO component, the error of a lossy round trip, running libjpeg's
// cjpeg and exiftool, and a valid ICC profile of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "io/file_formats.h"
#include "io/vantrix_io.h"
#include "tests/codecs/writer_test_util.h"

namespace vx::test {

// A smooth picture with a little noise (as a photograph compresses), in pixel format pf.
inline void FillPhotoLike(TVXBitmap& b, TVXPixelFormat pf, int w, int h, bool Alpha = false) {
  b.Allocate(w, h, vx24RGB);
  uint32_t noise = 12345;
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<TRGB*>(b.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      const int n = int(noise & 7) - 4;
      row[x] = TRGB{uint8_t(std::clamp(x * 255 / w + n, 0, 255)), uint8_t(std::clamp(y * 255 / h + n, 0, 255)),
                    uint8_t(std::clamp(128 + (x - y) + n, 0, 255))};
    }
  }
  if (pf == vx8p) {
    // 64 colours from the picture's range, every pixel on its nearest.
    TVXBitmap p;
    p.Allocate(w, h, vx8p);
    for (int i = 0; i < 256; ++i) p.SetPalette(i, TRGB{uint8_t(i * 4 % 256), uint8_t(255 - i * 4 % 256), uint8_t(i)});
    p.SetPaletteUsed(64);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) static_cast<uint8_t*>(p.ScanLine(y))[x] = uint8_t((x / 4 + y / 4) % 64);
    b.Assign(&p);
  } else if (pf != vx24RGB) {
    b.SetPixelFormat(pf);
  }
  if (Alpha) {
    TVXBitmap* a = b.AlphaChannel();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) static_cast<uint8_t*>(a->ScanLine(y))[x] = uint8_t(x * 255 / w);
    a->SetFull(false);
  }
}

// A file loaded back through the IO component.
struct TLoaded {
  bool ok = false;
  std::string error;
  std::unique_ptr<TVantrixIO> io = std::make_unique<TVantrixIO>();
  TVXBitmap& Bitmap() { return *io->VXBitmap(); }
  TIOParams& Params() { return io->Params(); }
};
inline std::unique_ptr<TLoaded> LoadJpeg(const std::vector<uint8_t>& File, bool Native = false,
                                         const std::function<void(TIOParams&)>& Setup = {}) {
  auto r = std::make_unique<TLoaded>();
  r->io->SetNativePixelFormat(Native);
  if (Setup) Setup(r->io->Params());
  r->ok = r->io->LoadFromBuffer(File.data(), int64_t(File.size()), fftJPEG);
  r->error = r->io->LoadError();
  return r;
}

// The mean and largest difference of the samples of two images of one pixel format (vx8g,
// vx24RGB or vxCMYK).
struct TError {
  double Mean = 0;
  int Max = 0;
};
inline TError SampleError(TVXBitmap& Got, TVXBitmap& Want) {
  TError e;
  EXPECT_EQ(Got.PixelFormat(), Want.PixelFormat());
  if (Got.Width() != Want.Width() || Got.Height() != Want.Height() || Got.PixelFormat() != Want.PixelFormat()) {
    ADD_FAILURE() << "size " << Got.Width() << "x" << Got.Height() << " vs " << Want.Width() << "x" << Want.Height();
    e.Max = 1 << 20;
    return e;
  }
  const int bpp = Want.PixelFormat() == vx8g ? 1 : Want.PixelFormat() == vxCMYK ? 4 : 3;
  int64_t sum = 0;
  for (int y = 0; y < Want.Height(); ++y) {
    const auto* g = static_cast<const uint8_t*>(Got.ScanLine(y));
    const auto* w = static_cast<const uint8_t*>(Want.ScanLine(y));
    for (int i = 0; i < Want.Width() * bpp; ++i) {
      const int d = std::abs(int(g[i]) - int(w[i]));
      sum += d;
      e.Max = std::max(e.Max, d);
    }
  }
  e.Mean = double(sum) / (double(Want.Width()) * Want.Height() * bpp);
  return e;
}

// Runs a shell command; its standard output, or "" when it could not run.
inline std::string RunCommand(const std::string& Command) {
  std::string out;
  FILE* pipe = ::popen(Command.c_str(), "r");
  if (!pipe) return out;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

inline void WriteBytes(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}
inline std::vector<uint8_t> ReadBytes(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A PPM (colour) or PGM (vx8g) file of an image's pixels.
inline std::vector<uint8_t> NetpbmOf(TVXBitmap& B) {
  const bool grey = B.PixelFormat() == vx8g;
  std::string head = std::string(grey ? "P5\n" : "P6\n") + std::to_string(B.Width()) + " " + std::to_string(B.Height()) + "\n255\n";
  std::vector<uint8_t> f(head.begin(), head.end());
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) {
      if (grey) {
        f.push_back(static_cast<const uint8_t*>(B.ScanLine(y))[x]);
      } else {
        const TRGB c = B.Pixels(x, y);
        f.insert(f.end(), {c.r, c.g, c.b});
      }
    }
  return f;
}

// A valid ICC profile of Size bytes (at least 132): its header states the size and the "acsp"
// signature, its tag table holds one copyright text; the rest is a pattern.
inline std::vector<uint8_t> TestProfile(size_t Size) {
  std::vector<uint8_t> p(Size);
  for (size_t i = 0; i < Size; ++i) p[i] = uint8_t(i * 131 + i / 251);
  p[0] = uint8_t(Size >> 24), p[1] = uint8_t(Size >> 16), p[2] = uint8_t(Size >> 8), p[3] = uint8_t(Size);
  std::memcpy(&p[36], "acsp", 4);
  const uint8_t table[] = {0, 0, 0, 1, 'c', 'p', 'r', 't', 0, 0, 0, 144, 0, 0, 0, 12,
                           't', 'e', 'x', 't', 0, 0, 0, 0, 'a', 'b', 'c', 0};
  std::memcpy(&p[128], table, sizeof table);
  return p;
}

// The marker segments of a JPEG file before its first scan: marker code and payload.
inline std::vector<std::pair<int, std::vector<uint8_t>>> JpegSegments(const std::vector<uint8_t>& J) {
  std::vector<std::pair<int, std::vector<uint8_t>>> out;
  size_t p = 2;
  while (p + 4 <= J.size() && J[p] == 0xFF && J[p + 1] != 0xDA) {
    const size_t len = size_t(J[p + 2]) << 8 | J[p + 3];
    if (len < 2 || p + 2 + len > J.size()) break;
    out.emplace_back(J[p + 1], std::vector<uint8_t>(J.begin() + std::ptrdiff_t(p + 4), J.begin() + std::ptrdiff_t(p + 2 + len)));
    p += 2 + len;
  }
  return out;
}

// How many segments of marker Code start with Prefix.
inline int CountSegments(const std::vector<uint8_t>& J, int Code, const std::string& Prefix) {
  int n = 0;
  for (const auto& [code, data] : JpegSegments(J))
    if (code == Code && data.size() >= Prefix.size() && std::memcmp(Prefix.data(), data.data(), Prefix.size()) == 0) ++n;
  return n;
}

}  // namespace vx::test
