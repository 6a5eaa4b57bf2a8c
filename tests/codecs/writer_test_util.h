#pragma once
// Shared by the writer tests: test images in every pixel format (with runs and with noise, so
// that both sides of a run-length coder are used), a save into memory through the IO component,
// the comparison of a loaded image with what was saved, and decoding by Pillow (/usr/bin/python3
// with python3-pil) of several files in one child process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/vantrix_io.h"

namespace vx::test {

// The pixel formats a bitmap can have.
inline const std::vector<TVXPixelFormat>& AllPixelFormats() {
  static const std::vector<TVXPixelFormat> all = {vx1g,    vx8p,   vx8g,   vx16g,    vx24RGB,
                                                  vx32f,   vxCMYK, vx48RGB, vxCIELab, vx32RGB};
  return all;
}

// The value a test image has at (x, y): runs of four equal values on the left half of each row
// and on every third row, noise elsewhere.
inline uint32_t TestValue(int x, int y, int w) {
  if (x < w / 2 || y % 3 == 0) return uint32_t(x / 4 * 37 + y * 11);
  uint32_t s = uint32_t(x) * 7919u + uint32_t(y) * 104729u + 1u;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// A w x h image in pixel format pf filled from TestValue; a vx8p image has Entries palette entries
// (PaletteUsed, every one used); with Alpha an alpha channel of varied values, none all 0 or 255.
// The fourth byte of vx32RGB pixels is 0: writers must not take it for alpha.
inline void FillTestImage(TVXBitmap& b, TVXPixelFormat pf, int w, int h, bool Alpha = false, int Entries = 256) {
  b.Allocate(w, h, pf);
  if (pf == vx8p) {
    for (int i = 0; i < 256; ++i) b.SetPalette(i, TRGB{uint8_t(i * 53 + 7), uint8_t(i * 97 + 3), uint8_t(255 - i * 31)});
    b.SetPaletteUsed(Entries);
  }
  for (int y = 0; y < h; ++y) {
    void* row = b.ScanLine(y);
    if (pf == vx1g) std::memset(row, 0, size_t(b.Rowlen()));
    for (int x = 0; x < w; ++x) {
      const uint32_t v = TestValue(x, y, w);
      switch (pf) {
        case vx1g:
          if (v & 4) static_cast<uint8_t*>(row)[x >> 3] |= uint8_t(0x80 >> (x & 7));
          break;
        case vx8p: static_cast<uint8_t*>(row)[x] = uint8_t(v % uint32_t(Entries)); break;
        case vx8g: static_cast<uint8_t*>(row)[x] = uint8_t(v); break;
        case vx16g: static_cast<uint16_t*>(row)[x] = uint16_t(v * 40503u); break;
        case vx24RGB: static_cast<TRGB*>(row)[x] = TRGB{uint8_t(v), uint8_t(v >> 3), uint8_t(v * 7)}; break;
        case vx32f: static_cast<float*>(row)[x] = float(v & 255) / 255.0f; break;
        case vxCMYK: static_cast<TCMYK*>(row)[x] = TCMYK{uint8_t(v), uint8_t(v >> 2), uint8_t(v * 3), uint8_t(v >> 5 & 63)}; break;
        case vx48RGB: static_cast<TRGB48*>(row)[x] = TRGB48{uint16_t(v * 131), uint16_t(v * 7 + 9), uint16_t(v ^ 0x5A5A)}; break;
        case vxCIELab: static_cast<TCIELab*>(row)[x] = TCIELab{uint8_t(v & 255), int8_t(v >> 8 & 63), int8_t(-(int(v) & 63))}; break;
        case vx32RGB: static_cast<TRGBA*>(row)[x] = TRGBA{uint8_t(v), uint8_t(v >> 3), uint8_t(v * 7), 0}; break;
        default: break;
      }
    }
  }
  if (Alpha) {
    TVXBitmap* a = b.AlphaChannel();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) static_cast<uint8_t*>(a->ScanLine(y))[x] = uint8_t(x * 29 + y * 13 + (x == 0 ? 0 : 1));
    a->SetFull(false);
  }
}

// A copy of Source in pixel format Target (its alpha channel kept): what a writer that converts
// is to be compared with.
inline void ConvertedCopy(TVXBitmap& Source, TVXPixelFormat Target, TVXBitmap& Out) {
  Out.AssignEx(&Source, false);
  Out.SetPixelFormat(Target);
}

// A save into memory through the IO component, with the parameters set by Options.
struct TSaved {
  bool ok = false;
  std::vector<uint8_t> bytes;
  std::string error;
  std::vector<std::string> warnings;
};
inline TSaved SaveAs(TVXBitmap& Bitmap, int32_t FileType, const std::function<void(TIOParams&)>& Options = {}) {
  TVantrixIO io;
  io.SetAttachedVXBitmap(&Bitmap);
  if (Options) Options(io.Params());
  TSaved s;
  s.ok = io.SaveToBuffer(s.bytes, FileType);
  s.error = io.SaveError();
  s.warnings.assign(io.Params().Warnings().begin(), io.Params().Warnings().end());
  return s;
}

// Expects Got to show Want's pixels (compared as 24-bit colours) and the alpha values of AlphaFrom's
// alpha channel; without AlphaFrom, Got may have no alpha channel or an opaque one.
inline void ExpectSameImage(TVXBitmap& Got, TVXBitmap& Want, TVXBitmap* AlphaFrom) {
  ASSERT_EQ(Got.Width(), Want.Width());
  ASSERT_EQ(Got.Height(), Want.Height());
  int bad = 0;
  for (int y = 0; y < Want.Height() && bad < 5; ++y)
    for (int x = 0; x < Want.Width() && bad < 5; ++x) {
      const TRGB g = Got.Pixels(x, y), w = Want.Pixels(x, y);
      if (!(g == w)) {
        ++bad;
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(g.r) << " " << int(g.g) << " " << int(g.b) << " instead of "
                      << int(w.r) << " " << int(w.g) << " " << int(w.b);
      }
      const int ga = Got.HasAlphaChannel() ? Got.Alpha(x, y) : 255;
      const int wa = AlphaFrom ? AlphaFrom->Alpha(x, y) : 255;
      if (ga != wa) {
        ++bad;
        ADD_FAILURE() << "alpha at " << x << "," << y << ": " << ga << " instead of " << wa;
      }
    }
}

// A memory stream that takes only its first Limit bytes: a write past them is cut short (a full
// disk, a closed pipe).
class TShortWriteStream : public TVXMemoryStream {
public:
  explicit TShortWriteStream(int64_t Limit) : fLimit(Limit) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    const int64_t room = fLimit > Position() ? fLimit - Position() : 0;
    return TVXMemoryStream::Write(Buffer, Count < room ? Count : room);
  }

private:
  int64_t fLimit;
};

// The mean absolute difference per sample between two images' 24-bit colours.
inline double MeanError(TVXBitmap& A, TVXBitmap& B) {
  double sum = 0;
  for (int y = 0; y < A.Height(); ++y)
    for (int x = 0; x < A.Width(); ++x) {
      const TRGB a = A.Pixels(x, y), b = B.Pixels(x, y);
      sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
  return sum / (3.0 * A.Width() * A.Height());
}

// What a command writes on its standard output (the other tools' reading of our files).
inline std::string Shell(const std::string& Command) {
  std::string out;
  FILE* p = ::popen(Command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

inline void WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

// A folder of the test's own under the temporary folder, removed with the object.
struct TTempDir {
  std::filesystem::path path;
  TTempDir() {
    path = std::filesystem::temp_directory_path() /
           ("vx_writer_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(path);
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string File(const std::string& Name) const { return (path / Name).string(); }
};

// What Pillow made of a file: its mode ("RGB", "P", "L", "1", "RGBA", "LA"), size and pixels as
// red, green, blue and alpha bytes; Mode is "error: ..." when Pillow could not read it.
struct TPillowImage {
  std::string Mode;
  int Width = 0, Height = 0;
  std::vector<uint8_t> RGBA;
  // The pixel at (x, y): red, green, blue, alpha.
  std::array<int, 4> At(int x, int y) const {
    const size_t i = (size_t(y) * size_t(Width) + size_t(x)) * 4;
    return {RGBA[i], RGBA[i + 1], RGBA[i + 2], RGBA[i + 3]};
  }
};

// Decodes the files (name -> bytes, the name's extension telling Pillow nothing: it reads the
// content) with Pillow in one child process.
inline std::map<std::string, TPillowImage> PillowDecode(const std::map<std::string, std::vector<uint8_t>>& Files) {
  TTempDir dir;
  std::ostringstream cmd;
  cmd << "/usr/bin/python3 -c '\n"
         "import sys\n"
         "from PIL import Image\n"
         "for p in sys.argv[1:]:\n"
         "  try:\n"
         "    im = Image.open(p)\n"
         "    im.load()\n"
         "    print(p, im.mode, im.size[0], im.size[1], im.convert(\"RGBA\").tobytes().hex())\n"
         "  except Exception as e:\n"
         "    print(p, \"error:\" + str(e).replace(\" \", \"_\"), 0, 0, \"\")\n"
         "'";
  for (const auto& [name, bytes] : Files) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    cmd << " " << path;
  }
  std::map<std::string, TPillowImage> result;
  FILE* pipe = ::popen(cmd.str().c_str(), "r");
  if (!pipe) return result;
  std::string out;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  std::istringstream lines(out);
  std::string path, hex;
  TPillowImage im;
  while (lines >> path >> im.Mode >> im.Width >> im.Height) {
    hex.clear();
    if (im.Width > 0) lines >> hex;
    im.RGBA.resize(hex.size() / 2);
    for (size_t i = 0; i < im.RGBA.size(); ++i) im.RGBA[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    result[std::filesystem::path(path).filename().string()] = im;
  }
  return result;
}

// Expects Pillow's decoding to show Want's pixels and AlphaFrom's alpha values (opaque without).
inline void ExpectPillowShows(const TPillowImage& Got, TVXBitmap& Want, TVXBitmap* AlphaFrom) {
  ASSERT_EQ(Got.Mode.rfind("error:", 0), std::string::npos) << Got.Mode;
  ASSERT_EQ(Got.Width, Want.Width());
  ASSERT_EQ(Got.Height, Want.Height());
  ASSERT_EQ(Got.RGBA.size(), size_t(Got.Width) * size_t(Got.Height) * 4);
  int bad = 0;
  for (int y = 0; y < Want.Height() && bad < 5; ++y)
    for (int x = 0; x < Want.Width() && bad < 5; ++x) {
      const TRGB w = Want.Pixels(x, y);
      const std::array<int, 4> want = {w.r, w.g, w.b, AlphaFrom ? AlphaFrom->Alpha(x, y) : 255};
      if (Got.At(x, y) != want) {
        ++bad;
        const auto g = Got.At(x, y);
        ADD_FAILURE() << "Pillow's pixel " << x << "," << y << ": " << g[0] << " " << g[1] << " " << g[2] << " " << g[3]
                      << " instead of " << want[0] << " " << want[1] << " " << want[2] << " " << want[3];
      }
    }
}

}  // namespace vx::test
