#pragma once
// Test helper: animated PNG files chunk by chunk. ApngChunks gives the chunks after the signature
// in file order (IHDR, the chunks before the image data, acTL, the frames' fcTL, IDAT and fdAT,
// IEND) with their sequence numbers counted as a writer counts them, so that a test can change,
// drop or move any of them before AssemblePng puts them together with fresh CRCs.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/codecs/png_builder.h"

namespace vxtest {

struct TApngFrameSpec {
  uint32_t w = 1, h = 1, x = 0, y = 0;
  uint16_t num = 1, den = 10;
  uint8_t dispose = 0, blend = 0;
  std::vector<std::vector<uint8_t>> rows;  // packed samples, as TPngSpec's
};

struct TApngSpec {
  uint32_t width = 1, height = 1;
  uint8_t depth = 8, colorType = 6, interlace = 0;
  uint32_t plays = 0;
  int64_t numFrames = -1;                          // acTL's num_frames; -1: the frames given
  bool defaultInAnimation = true;                  // frames[0] is the IDAT image
  std::vector<std::vector<uint8_t>> defaultRows;   // the IDAT image when it is not a frame
  std::vector<TPngChunk> beforeIDAT;               // PLTE, tRNS, ...
  std::vector<TApngFrameSpec> frames;
};

// RGBA rows of a w x h rectangle from pixels given as 0xRRGGBBAA, row by row.
inline std::vector<std::vector<uint8_t>> RgbaRows(uint32_t w, uint32_t h, const std::vector<uint32_t>& px) {
  std::vector<std::vector<uint8_t>> rows(h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = px[y * w + x];
      rows[y].insert(rows[y].end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
  return rows;
}
// A w x h rectangle of one RGBA colour.
inline std::vector<std::vector<uint8_t>> SolidRows(uint32_t w, uint32_t h, uint32_t rgba) {
  return RgbaRows(w, h, std::vector<uint32_t>(size_t(w) * h, rgba));
}

inline std::vector<uint8_t> ZData(const TApngSpec& s, uint32_t w, uint32_t h,
                                  const std::vector<std::vector<uint8_t>>& rows) {
  TPngSpec p;
  p.width = w;
  p.height = h;
  p.depth = s.depth;
  p.colorType = s.colorType;
  p.interlace = s.interlace;
  p.rows = rows;
  return Deflate(FilteredData(p));
}

inline std::vector<uint8_t> FcTL(uint32_t seq, const TApngFrameSpec& f) {
  std::vector<uint8_t> d;
  for (uint32_t v : {seq, f.w, f.h, f.x, f.y}) PutBE32(d, v);
  d.insert(d.end(), {uint8_t(f.num >> 8), uint8_t(f.num), uint8_t(f.den >> 8), uint8_t(f.den), f.dispose, f.blend});
  return d;
}

inline std::vector<TPngChunk> ApngChunks(const TApngSpec& s) {
  std::vector<TPngChunk> c;
  std::vector<uint8_t> ihdr;
  PutBE32(ihdr, s.width);
  PutBE32(ihdr, s.height);
  ihdr.insert(ihdr.end(), {s.depth, s.colorType, 0, 0, s.interlace});
  c.push_back({"IHDR", ihdr});
  for (const auto& b : s.beforeIDAT) c.push_back(b);
  std::vector<uint8_t> actl;
  PutBE32(actl, uint32_t(s.numFrames < 0 ? s.frames.size() : uint64_t(s.numFrames)));
  PutBE32(actl, s.plays);
  c.push_back({"acTL", actl});
  uint32_t seq = 0;
  size_t next = 0;
  if (s.defaultInAnimation && !s.frames.empty()) {
    const auto& f = s.frames[0];
    c.push_back({"fcTL", FcTL(seq++, f)});
    c.push_back({"IDAT", ZData(s, f.w, f.h, f.rows)});
    next = 1;
  } else {
    c.push_back({"IDAT", ZData(s, s.width, s.height, s.defaultRows)});
  }
  for (; next < s.frames.size(); ++next) {
    const auto& f = s.frames[next];
    c.push_back({"fcTL", FcTL(seq++, f)});
    std::vector<uint8_t> d;
    PutBE32(d, seq++);
    const auto z = ZData(s, f.w, f.h, f.rows);
    d.insert(d.end(), z.begin(), z.end());
    c.push_back({"fdAT", d});
  }
  c.push_back({"IEND", {}});
  return c;
}

inline std::vector<uint8_t> AssemblePng(const std::vector<TPngChunk>& chunks) {
  std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  for (const auto& c : chunks) {
    const auto b = Chunk(c.type, c.data);
    f.insert(f.end(), b.begin(), b.end());
  }
  return f;
}

inline std::vector<uint8_t> MakeApng(const TApngSpec& s) { return AssemblePng(ApngChunks(s)); }

}  // namespace vxtest
