#pragma once
// Test helper: Pillow's view of an animated PNG (it composes the frames itself), for the animated
// PNG tests. Pillow counts a default image that is not part of the animation as a frame of its
// own (DefaultImage then tells).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/codecs/writer_test_util.h"

namespace vx::test {

// What Pillow makes of an animated PNG: frame count, loop, and each frame's duration and RGBA.
struct TPillowAnim {
  int Frames = 0, Loop = -1;
  bool DefaultImage = false;
  std::vector<int> Durations;
  std::vector<std::vector<uint8_t>> RGBA;
};

// Pillow's view of each file, in one child process.
inline std::vector<TPillowAnim> PillowAnims(const std::vector<std::vector<uint8_t>>& Files) {
  TTempDir dir;
  std::string cmd =
      "/usr/bin/python3 -c '\n"
      "import sys\n"
      "from PIL import Image\n"
      "for p in sys.argv[1:]:\n"
      "  im = Image.open(p)\n"
      "  print(im.n_frames, im.info.get(\"loop\", -1), int(bool(im.info.get(\"default_image\", False))))\n"
      "  for i in range(im.n_frames):\n"
      "    im.seek(i)\n"
      "    print(int(im.info.get(\"duration\") or 0), im.convert(\"RGBA\").tobytes().hex())\n"
      "'";
  for (size_t i = 0; i < Files.size(); ++i) {
    const std::string path = dir.File("anim" + std::to_string(i) + ".png");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Files[i].data()), std::streamsize(Files[i].size()));
    cmd += " " + path;
  }
  cmd += " 2>&1";
  std::vector<TPillowAnim> result;
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return result;
  std::string out;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  std::istringstream lines(out);
  for (size_t i = 0; i < Files.size(); ++i) {
    TPillowAnim r;
    int def = 0;
    if (!(lines >> r.Frames >> r.Loop >> def)) {
      ADD_FAILURE() << "Pillow: " << out.substr(0, 2000);
      break;
    }
    r.DefaultImage = def != 0;
    for (int k = 0; k < r.Frames; ++k) {
      int d = 0;
      std::string hex;
      lines >> d >> hex;
      r.Durations.push_back(d);
      std::vector<uint8_t> px(hex.size() / 2);
      for (size_t j = 0; j < px.size(); ++j) px[j] = uint8_t(std::stoi(hex.substr(2 * j, 2), nullptr, 16));
      r.RGBA.push_back(std::move(px));
    }
    result.push_back(std::move(r));
  }
  result.resize(Files.size());
  return result;
}

inline TPillowAnim PillowAnim(const std::vector<uint8_t>& File) { return PillowAnims({File})[0]; }

}  // namespace vx::test
