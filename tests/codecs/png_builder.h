#pragma once
// Test helper: writes PNG files chunk by chunk, so that tests control every byte: colour type,
// depth, Adam7 interlacing, the chunks before and after the image data, data past the image in
// the compressed stream or after it, IDAT splitting, truncation. Rows are given unfiltered and
// packed as the file stores them (top row first); every stored row gets filter type 0.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

struct TPngChunk {
  std::string type;
  std::vector<uint8_t> data;
};

struct TPngSpec {
  uint32_t width = 1, height = 1;
  uint8_t depth = 8, colorType = 2, interlace = 0;
  std::vector<std::vector<uint8_t>> rows;   // packed samples of each image row, height rows
  std::vector<TPngChunk> beforeIDAT;        // after IHDR, in order (PLTE, tRNS, bKGD, texts...)
  std::vector<TPngChunk> afterIDAT;
  std::vector<uint8_t> extraRowData;        // appended to the filtered rows before compressing
  std::vector<uint8_t> afterStream;         // bytes after the end of the compressed stream, in IDAT
  size_t idatPiece = 0;                     // split the image data into IDATs of this size (0: one)
  bool iend = true;
};

inline void PutBE32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

inline std::vector<uint8_t> Chunk(const std::string& type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c;
  PutBE32(c, uint32_t(data.size()));
  c.insert(c.end(), type.begin(), type.end());
  c.insert(c.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
  if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));
  PutBE32(c, uint32_t(crc));
  return c;
}

inline std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
  uLongf n = compressBound(uLong(raw.size()));
  std::vector<uint8_t> out(n);
  compress2(out.data(), &n, raw.data(), uLong(raw.size()), 6);
  out.resize(n);
  return out;
}

inline int PngChannels(uint8_t colorType) {
  switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// Packs samples of `depth` bits (16-bit ones big-endian) into a row.
inline std::vector<uint8_t> PackSamples(const std::vector<unsigned>& s, int depth) {
  std::vector<uint8_t> r;
  if (depth == 16) {
    for (unsigned v : s) {
      r.push_back(uint8_t(v >> 8));
      r.push_back(uint8_t(v));
    }
    return r;
  }
  if (depth == 8) {
    for (unsigned v : s) r.push_back(uint8_t(v));
    return r;
  }
  r.assign((s.size() * depth + 7) / 8, 0);
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t bit = i * depth;
    r[bit / 8] |= uint8_t((s[i] & ((1u << depth) - 1)) << (8 - depth - bit % 8));
  }
  return r;
}

// The filtered image data: plain rows, or the seven Adam7 passes of reduced images.
inline std::vector<uint8_t> FilteredData(const TPngSpec& s) {
  const int bpp = s.depth * PngChannels(s.colorType);  // bits per pixel
  std::vector<uint8_t> out;
  if (s.interlace == 0) {
    for (const auto& row : s.rows) {
      out.push_back(0);
      out.insert(out.end(), row.begin(), row.end());
    }
  } else {
    static const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    auto getBits = [](const std::vector<uint8_t>& row, size_t bit, int n) {
      unsigned v = 0;
      for (int i = 0; i < n; ++i, ++bit) v = (v << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1);
      return v;
    };
    for (int p = 0; p < 7; ++p) {
      for (uint32_t y = y0[p]; y < s.height; y += dy[p]) {
        std::vector<uint8_t> pr;
        size_t outBit = 0;
        for (uint32_t x = x0[p]; x < s.width; x += dx[p]) {
          for (int b = 0; b < bpp; ++b, ++outBit) {
            if (outBit / 8 >= pr.size()) pr.push_back(0);
            if (getBits(s.rows[y], size_t(x) * bpp + b, 1)) pr[outBit / 8] |= uint8_t(0x80 >> (outBit % 8));
          }
        }
        if (pr.empty()) continue;  // a pass with no pixel in this row
        out.push_back(0);
        out.insert(out.end(), pr.begin(), pr.end());
      }
    }
  }
  out.insert(out.end(), s.extraRowData.begin(), s.extraRowData.end());
  return out;
}

inline std::vector<uint8_t> MakePng(const TPngSpec& s) {
  std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  auto add = [&f](const std::vector<uint8_t>& c) { f.insert(f.end(), c.begin(), c.end()); };
  std::vector<uint8_t> ihdr;
  PutBE32(ihdr, s.width);
  PutBE32(ihdr, s.height);
  ihdr.insert(ihdr.end(), {s.depth, s.colorType, 0, 0, s.interlace});
  add(Chunk("IHDR", ihdr));
  for (const auto& c : s.beforeIDAT) add(Chunk(c.type, c.data));
  std::vector<uint8_t> z = Deflate(FilteredData(s));
  z.insert(z.end(), s.afterStream.begin(), s.afterStream.end());
  const size_t piece = s.idatPiece ? s.idatPiece : z.size();
  for (size_t at = 0; at < z.size(); at += piece)
    add(Chunk("IDAT", std::vector<uint8_t>(z.begin() + long(at), z.begin() + long(std::min(z.size(), at + piece)))));
  for (const auto& c : s.afterIDAT) add(Chunk(c.type, c.data));
  if (s.iend) add(Chunk("IEND", {}));
  return f;
}

// A text chunk's data: keyword, zero, then the text (tEXt), or a compressed text (zTXt).
inline std::vector<uint8_t> TextData(const std::string& key, const std::string& text, bool compressed = false) {
  std::vector<uint8_t> d(key.begin(), key.end());
  d.push_back(0);
  if (!compressed) {
    d.insert(d.end(), text.begin(), text.end());
    return d;
  }
  d.push_back(0);  // compression method
  const std::vector<uint8_t> z = Deflate(std::vector<uint8_t>(text.begin(), text.end()));
  d.insert(d.end(), z.begin(), z.end());
  return d;
}

// An uncompressed iTXt chunk's data (UTF-8 text, no language tag).
inline std::vector<uint8_t> ITextData(const std::string& key, const std::string& utf8) {
  std::vector<uint8_t> d(key.begin(), key.end());
  d.insert(d.end(), {0, 0, 0, 0, 0});  // end of keyword, not compressed, method, empty language and translated keyword
  d.insert(d.end(), utf8.begin(), utf8.end());
  return d;
}

}  // namespace vxtest
