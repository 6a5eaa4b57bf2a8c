#pragma once
// GIF files built in code for the GIF tests, benchmarks and fuzz seeds: a real LZW encoder
// (dictionary codes, growing code widths, a clear when the table is full or, on request, a full
// table kept to the end) and a file builder with a global table, comments and frames with their
// graphic control extensions, local tables and interlacing.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vx::test {

// LSB-first code writer.
class TGifBitWriter {
public:
  void Put(int Code, int Width) {
    fBuf |= uint32_t(Code) << fBits;
    fBits += Width;
    while (fBits >= 8) {
      Bytes.push_back(uint8_t(fBuf));
      fBuf >>= 8;
      fBits -= 8;
    }
  }
  std::vector<uint8_t> Finish() {
    if (fBits > 0) Bytes.push_back(uint8_t(fBuf));
    fBits = 0;
    fBuf = 0;
    return Bytes;
  }
  std::vector<uint8_t> Bytes;

private:
  uint32_t fBuf = 0;
  int fBits = 0;
};

struct TGifLzwOptions {
  bool LeadingClear = true;  // start with a clear code
  bool ClearWhenFull = true; // false: keep a full table (12-bit codes, no new entries)
  bool EndCode = true;
};

// The LZW code stream (without sub-blocks) of Pixels at minimum code size M.
inline std::vector<uint8_t> GifLzwEncode(const std::vector<uint8_t>& Pixels, int M, TGifLzwOptions O = {}) {
  TGifBitWriter w;
  const int clear = 1 << M, end = clear + 1;
  int size = M + 1, next = end + 1;
  std::unordered_map<uint32_t, int> dict;
  if (O.LeadingClear) w.Put(clear, size);
  int prefix = -1;
  for (uint8_t b : Pixels) {
    if (prefix < 0) {
      prefix = b;
      continue;
    }
    const uint32_t key = uint32_t(prefix) << 8 | b;
    if (auto it = dict.find(key); it != dict.end()) {
      prefix = it->second;
      continue;
    }
    w.Put(prefix, size);
    if (next < 4096) {
      dict[key] = next++;
      if (next > (1 << size) && size < 12) ++size;
    } else if (O.ClearWhenFull) {
      w.Put(clear, size);
      dict.clear();
      size = M + 1;
      next = end + 1;
    }
    prefix = b;
  }
  if (prefix >= 0) {
    w.Put(prefix, size);
    if (next < 4096 && next == (1 << size) && size < 12) ++size;
  }
  if (O.EndCode) w.Put(end, size);
  return w.Finish();
}

// Data split into sub-blocks of at most 255 bytes, ended by a zero-length one.
inline std::vector<uint8_t> GifSubBlocks(const std::vector<uint8_t>& Data) {
  std::vector<uint8_t> r;
  for (size_t i = 0; i < Data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, Data.size() - i);
    r.push_back(uint8_t(n));
    r.insert(r.end(), Data.begin() + long(i), Data.begin() + long(i + n));
  }
  r.push_back(0);
  return r;
}

struct TGifFrame {
  int X = 0, Y = 0, W = 1, H = 1;
  std::vector<uint8_t> Index;   // W * H, display order
  std::vector<uint8_t> Local;   // RGB triples; empty: no local table
  bool Interlaced = false;
  bool Control = true;          // write a graphic control extension
  int Disposal = 0;
  int Transparent = -1;         // -1: no transparent index
  int Delay = 0;
  int MinCodeSize = 0;          // 0: from the table size (at least 2)
  TGifLzwOptions Lzw;
  std::vector<uint8_t> RawData; // when set: written instead of the encoded data (code size byte included)
};

struct TGifFile {
  int W = 1, H = 1;
  std::vector<uint8_t> Global;  // RGB triples; empty: no global table
  int Background = 0;
  int Ratio = 0;
  std::string Version = "89a";
  std::vector<std::string> Comments;  // one comment extension before the frames, one sub-block each
  std::vector<TGifFrame> Frames;
  bool Trailer = true;

  static int SizeField(size_t Entries) {
    int s = 0;
    while ((2u << s) < Entries) ++s;
    return s;
  }
  static void PutTable(std::vector<uint8_t>& out, const std::vector<uint8_t>& t) {
    out.insert(out.end(), t.begin(), t.end());
    for (size_t n = t.size() / 3; n < (2u << SizeField(t.size() / 3)); ++n) out.insert(out.end(), {0, 0, 0});
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> o = {'G', 'I', 'F', uint8_t(Version[0]), uint8_t(Version[1]), uint8_t(Version[2])};
    auto u16 = [&](int v) { o.push_back(uint8_t(v)); o.push_back(uint8_t(v >> 8)); };
    u16(W);
    u16(H);
    o.push_back(uint8_t(Global.empty() ? 0 : 0x80 | SizeField(Global.size() / 3)));
    o.push_back(uint8_t(Background));
    o.push_back(uint8_t(Ratio));
    if (!Global.empty()) PutTable(o, Global);
    if (!Comments.empty()) {
      o.insert(o.end(), {0x21, 0xFE});
      for (const std::string& c : Comments) {
        o.push_back(uint8_t(c.size()));
        o.insert(o.end(), c.begin(), c.end());
      }
      o.push_back(0);
    }
    for (const TGifFrame& f : Frames) {
      if (f.Control) {
        o.insert(o.end(), {0x21, 0xF9, 4, uint8_t((f.Disposal & 7) << 2 | (f.Transparent >= 0 ? 1 : 0))});
        u16(f.Delay);
        o.push_back(uint8_t(f.Transparent >= 0 ? f.Transparent : 0));
        o.push_back(0);
      }
      o.push_back(0x2C);
      u16(f.X);
      u16(f.Y);
      u16(f.W);
      u16(f.H);
      o.push_back(uint8_t((f.Local.empty() ? 0 : 0x80 | SizeField(f.Local.size() / 3)) | (f.Interlaced ? 0x40 : 0)));
      if (!f.Local.empty()) PutTable(o, f.Local);
      if (!f.RawData.empty()) {
        o.insert(o.end(), f.RawData.begin(), f.RawData.end());
        continue;
      }
      const size_t entries = f.Local.empty() ? Global.size() / 3 : f.Local.size() / 3;
      const int m = f.MinCodeSize ? f.MinCodeSize : std::max(2, SizeField(entries) + 1);
      std::vector<uint8_t> seq = f.Index;
      if (f.Interlaced) {  // rows in pass order
        seq.clear();
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int p = 0; p < 4; ++p)
          for (int y = start[p]; y < f.H; y += step[p])
            seq.insert(seq.end(), f.Index.begin() + long(y) * f.W, f.Index.begin() + long(y + 1) * f.W);
      }
      o.push_back(uint8_t(m));
      const std::vector<uint8_t> blocks = GifSubBlocks(GifLzwEncode(seq, m, f.Lzw));
      o.insert(o.end(), blocks.begin(), blocks.end());
    }
    if (Trailer) o.push_back(0x3B);
    return o;
  }
};

// A table of N entries whose entry i is (i, 255 - i, i * 7 mod 256): every entry distinct.
inline std::vector<uint8_t> GifTestTable(int N) {
  std::vector<uint8_t> t;
  for (int i = 0; i < N; ++i) t.insert(t.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  return t;
}

// A small animation: a 2 x 1 screen, frame 0 paints both pixels with entry 1, frame 1 the right
// one with entry 2, frame 2 the left one with entry 3 (entries of GifTestTable); frame i is
// shown for 10 x (i + 1) hundredths of a second.
inline TGifFile GifThreeFrames() {
  TGifFile f;
  f.W = 2;
  f.H = 1;
  f.Global = GifTestTable(4);
  f.Frames.resize(3);
  f.Frames[0].W = 2;
  f.Frames[0].Index = {1, 1};
  f.Frames[1].X = 1;
  f.Frames[1].Index = {2};
  f.Frames[2].Index = {3};
  for (int i = 0; i < 3; ++i) f.Frames[size_t(i)].Delay = 10 * (i + 1);
  return f;
}

// ---- hostile files ----------------------------------------------------------------------------

// Image data (minimum code size M) whose codes end after the first pixel, followed by zero bytes
// up to DataBytes bytes of sub-blocks.
inline std::vector<uint8_t> GifOnePixelData(size_t DataBytes, int M = 2) {
  std::vector<uint8_t> codes = GifLzwEncode({0}, M);
  codes.resize(std::max(codes.size(), DataBytes), 0);
  std::vector<uint8_t> d = {uint8_t(M)};
  const std::vector<uint8_t> blocks = GifSubBlocks(codes);
  d.insert(d.end(), blocks.begin(), blocks.end());
  return d;
}

// A hostile file: one of the counts, lengths and sizes the format declares far beyond what the
// file's bytes hold, and what loading frame Frame (composed) must give.
struct TGifHostile {
  std::string Name;
  std::vector<uint8_t> File;
  int Frame = 0;
  std::string Reason;         // why the load fails; empty: it succeeds
  int Width = 0, Height = 0;  // of the image when it loads
};

// A 1 x 1 frame of index 1 at (X, Y), without a graphic control extension.
inline TGifFrame GifPixelFrame(int X, int Y, int Disposal = 0) {
  TGifFrame f;
  f.X = X;
  f.Y = Y;
  f.Index = {1};
  f.Control = Disposal != 0;
  f.Disposal = Disposal;
  return f;
}

inline std::vector<TGifHostile> GifHostileFiles() {
  std::vector<TGifHostile> h;
  const auto file = [](int W, int H, std::vector<TGifFrame> Frames) {
    TGifFile f;
    f.W = W;
    f.H = H;
    f.Global = GifTestTable(4);
    f.Frames = std::move(Frames);
    return f;
  };
  // The logical screen: the largest there is, with two frames of one pixel in its corner. The
  // canvas is what the frames reach.
  h.push_back({"screen_size", file(65535, 65535, {GifPixelFrame(0, 0), GifPixelFrame(0, 0)}).Bytes(), 1, "", 1, 1});
  // A frame at the far corner of that screen reaches all of it.
  h.push_back({"frame_at_far_corner", file(65535, 65535, {GifPixelFrame(0, 0), GifPixelFrame(65534, 65534)}).Bytes(), 0,
               "image size 65535 x 65535 exceeds the limit of 268435456 pixels"});
  // A frame off a small screen is clipped away.
  h.push_back({"frame_off_screen", file(1, 1, {GifPixelFrame(0, 0), GifPixelFrame(65535, 65535)}).Bytes(), 1, "", 1, 1});
  // Frames of one pixel, each a little further than the one before (the canvas grows 250 times).
  {
    std::vector<TGifFrame> frames;
    for (int i = 0; i < 250; ++i) frames.push_back(GifPixelFrame(8 * i, 8 * i));
    h.push_back({"frames_reaching_further", file(2048, 2048, frames).Bytes(), 249, "", 1993, 1993});
  }
  // "Restore previous" frames over a 2048 x 2048 canvas: each saves what lies under it.
  {
    std::vector<TGifFrame> frames = {GifPixelFrame(2047, 2047)};
    for (int i = 0; i < 150; ++i) frames.push_back(GifPixelFrame(i, 0, 3));
    h.push_back({"restore_previous_frames", file(2048, 2048, frames).Bytes(), 150, "", 2048, 2048});
  }
  // The frame count: 250 frames of one pixel, the last composed.
  h.push_back({"frame_count", file(1, 1, std::vector<TGifFrame>(250, GifPixelFrame(0, 0))).Bytes(), 249, "", 1, 1});
  // A 3000 x 3000 frame rectangle whose codes end after one pixel, in 2000 bytes of data.
  {
    TGifFrame f = GifPixelFrame(0, 0);
    f.W = f.H = 3000;
    f.RawData = GifOnePixelData(2000);
    h.push_back({"frame_rect", file(1, 1, {f}).Bytes(), 0,
                 "the file holds 2000 bytes of image data; a 3000 x 3000 image needs at least 3296"});
  }
  // The largest frame rectangle in a short file (the format's own rule).
  {
    TGifFrame f = GifPixelFrame(0, 0);
    f.W = f.H = 65535;
    f.RawData = GifOnePixelData(10);
    h.push_back({"largest_frame_rect", file(1, 1, {f}).Bytes(), 0,
                 "the GIF frame of 65535 x 65535 pixels is larger than the file's data can hold"});
  }
  // A minimum code size of 255 on a frame its data could fill.
  {
    TGifFrame f = GifPixelFrame(0, 0);
    f.W = f.H = 1000;
    f.RawData = GifOnePixelData(400);
    f.RawData[0] = 255;
    h.push_back({"lzw_code_size", file(1, 1, {f}).Bytes(), 0, "the GIF image data could not be decoded"});
  }
  // A sub-block declaring 255 bytes where the file ends after 3.
  {
    TGifFile g = file(1, 1, {GifPixelFrame(0, 0)});
    g.Frames[0].W = g.Frames[0].H = 3000;
    g.Frames[0].RawData = {2, 255, 0x04, 0x00, 0x00};
    g.Trailer = false;
    h.push_back({"sub_block_length", g.Bytes(), 0,
                 "the file holds 3 bytes of image data; a 3000 x 3000 image needs at least 3296"});
  }
  // Extensions: a graphic control block of 255 bytes, 300 one-byte comments, an application
  // extension of 200 sub-blocks, an unknown label and stray bytes, before one frame.
  {
    std::vector<uint8_t> f = file(1, 1, {}).Bytes();
    f.pop_back();  // the trailer
    f.insert(f.end(), {0x21, 0xF9, 255});
    f.insert(f.end(), 255, 0x0D);
    f.insert(f.end(), {0, 0x21, 0xFE});
    for (int i = 0; i < 300; ++i) f.insert(f.end(), {1, 'c'});
    f.insert(f.end(), {0, 0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'});
    for (int i = 0; i < 200; ++i) f.insert(f.end(), {3, 1, 0, 0});
    f.insert(f.end(), {0, 0x21, 0x42, 5, 1, 2, 3, 4, 5, 0, 0x00, 0x13, 0x37});
    TGifFile one = file(1, 1, {GifPixelFrame(0, 0)});
    const std::vector<uint8_t> frame = one.Bytes();
    f.insert(f.end(), frame.begin() + 13 + 12, frame.end());  // after the header and the table
    h.push_back({"extensions", f, 0, "", 1, 1});
  }
  return h;
}

}  // namespace vx::test
