#pragma once
// A small decoder of every netpbm file kind ("P1" to "P7", plain and binary), independent of the
// library's reader, for checking what the writers produce: the round-trip fuzzer and the writer
// tests read PAM files with it (the library reads none) and hold its reading of the other kinds
// against the library's. Samples come out as the file stores them, one per channel, except that
// bilevel files (PBM, and PAM with maxval 1 from them) give 1 for white and 0 for black, as the
// PAM BLACKANDWHITE tuple type does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

struct TVXNetpbm {
  std::string Magic;     // "P1" .. "P7"
  std::string TuplType;  // PAM only
  int Width = 0, Height = 0, Depth = 0, MaxVal = 0;
  std::vector<std::string> Comments;  // each "#" line's text without the "#" and one blank after it
  std::vector<uint16_t> Samples;      // Width x Height x Depth, rows top first
  std::string Error;                  // empty when the file was read whole
  uint16_t At(int x, int y, int c) const {
    return Samples[(size_t(y) * size_t(Width) + size_t(x)) * size_t(Depth) + size_t(c)];
  }
};

namespace netpbm_detail {

struct TCursor {
  const uint8_t* p;
  size_t n, i = 0;
  std::vector<std::string>* comments;
  static bool Blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
  // Skips blanks and comments (kept).
  void Skip() {
    while (i < n) {
      if (Blank(p[i])) {
        ++i;
      } else if (p[i] == '#') {
        size_t e = i + 1;
        while (e < n && p[e] != '\n' && p[e] != '\r') ++e;
        std::string c(reinterpret_cast<const char*>(p) + i + 1, e - i - 1);
        if (!c.empty() && c[0] == ' ') c.erase(0, 1);
        comments->push_back(c);
        i = e;
      } else {
        return;
      }
    }
  }
  // A decimal number after blanks and comments; -1 when there is none.
  long Number() {
    Skip();
    if (i >= n || p[i] < '0' || p[i] > '9') return -1;
    long v = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9' && v < 100000000) v = v * 10 + (p[i++] - '0');
    return v;
  }
  std::string Word() {
    Skip();
    std::string w;
    while (i < n && !Blank(p[i])) w += static_cast<char>(p[i++]);
    return w;
  }
};

}  // namespace netpbm_detail

inline TVXNetpbm VXDecodeNetpbm(const uint8_t* Data, size_t Size) {
  TVXNetpbm r;
  netpbm_detail::TCursor c{Data, Size, 0, &r.Comments};
  if (Size < 2 || Data[0] != 'P' || Data[1] < '1' || Data[1] > '7') {
    r.Error = "no magic number";
    return r;
  }
  r.Magic = std::string(reinterpret_cast<const char*>(Data), 2);
  c.i = 2;
  const int kind = Data[1] - '0';
  if (kind == 7) {
    for (;;) {
      const std::string key = c.Word();
      if (key.empty()) {
        r.Error = "the PAM header has no ENDHDR";
        return r;
      }
      if (key == "ENDHDR") break;
      if (key == "WIDTH") r.Width = int(c.Number());
      else if (key == "HEIGHT") r.Height = int(c.Number());
      else if (key == "DEPTH") r.Depth = int(c.Number());
      else if (key == "MAXVAL") r.MaxVal = int(c.Number());
      else if (key == "TUPLTYPE") r.TuplType = c.Word();
      else {
        r.Error = "unknown PAM header line " + key;
        return r;
      }
    }
    // ENDHDR ends its line.
    if (c.i >= Size || Data[c.i] != '\n') {
      r.Error = "ENDHDR without its line end";
      return r;
    }
    ++c.i;
  } else {
    r.Width = int(c.Number());
    r.Height = int(c.Number());
    r.Depth = kind == 3 || kind == 6 ? 3 : 1;
    r.MaxVal = kind == 1 || kind == 4 ? 1 : int(c.Number());
    // One blank separates the header from a binary raster.
    if (kind >= 4) {
      if (c.i >= Size || !netpbm_detail::TCursor::Blank(Data[c.i])) {
        r.Error = "no blank after the header";
        return r;
      }
      ++c.i;
    }
  }
  if (r.Width < 1 || r.Height < 1 || r.Depth < 1 || r.MaxVal < 1 || r.MaxVal > 65535 ||
      int64_t(r.Width) * r.Height * r.Depth > (int64_t(1) << 28)) {
    r.Error = "bad header values";
    return r;
  }
  const size_t count = size_t(r.Width) * size_t(r.Height) * size_t(r.Depth);
  r.Samples.reserve(count);
  if (kind == 1) {
    while (r.Samples.size() < count && c.i < Size) {
      const uint8_t ch = Data[c.i++];
      if (ch == '0' || ch == '1') r.Samples.push_back(ch == '0' ? 1 : 0);
      else if (!netpbm_detail::TCursor::Blank(ch)) break;
    }
  } else if (kind <= 3) {
    while (r.Samples.size() < count) {
      const long v = c.Number();
      if (v < 0 || v > r.MaxVal) break;
      r.Samples.push_back(uint16_t(v));
    }
  } else if (kind == 4) {
    const size_t rowBytes = (size_t(r.Width) + 7) / 8;
    if (Size - c.i < rowBytes * size_t(r.Height)) {
      r.Error = "short raster";
      return r;
    }
    for (int y = 0; y < r.Height; ++y, c.i += rowBytes)
      for (int x = 0; x < r.Width; ++x) r.Samples.push_back(Data[c.i + size_t(x) / 8] & (0x80 >> (x % 8)) ? 0 : 1);
  } else {
    const size_t bytes = r.MaxVal > 255 ? 2 : 1;
    if (Size - c.i < count * bytes) {
      r.Error = "short raster";
      return r;
    }
    for (size_t k = 0; k < count; ++k, c.i += bytes)
      r.Samples.push_back(bytes == 2 ? uint16_t(Data[c.i] << 8 | Data[c.i + 1]) : Data[c.i]);
  }
  if (r.Samples.size() != count) r.Error = "short raster";
  return r;
}

inline TVXNetpbm VXDecodeNetpbm(const std::vector<uint8_t>& Bytes) { return VXDecodeNetpbm(Bytes.data(), Bytes.size()); }

}  // namespace vx
