#pragma once
// Builds Photoshop documents for the reader's tests: header, colour mode data, image resources,
// layer records with their channel data, and the merged image, raw or PackBits-coded, PSD or PSB.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vx::test {

struct TPsdChannelSpec {
  int Id = 0;                 // 0, 1, 2... colour; -1 transparency; -2 user mask
  std::vector<uint8_t> Rows;  // the uncoded rows, one after the other
};

struct TPsdLayerSpec {
  int Top = 0, Left = 0, Bottom = 0, Right = 0;
  std::vector<TPsdChannelSpec> Channels;
  std::string Key = "norm";
  uint8_t Opacity = 255, Clipping = 0, Flags = 0;
  std::string Name;
  bool HasMask = false;
  int MaskTop = 0, MaskLeft = 0, MaskBottom = 0, MaskRight = 0;
};

struct TPsdSpec {
  int Version = 1;
  int Channels = 3, Rows = 1, Columns = 1, Depth = 8, Mode = 3;
  std::vector<uint8_t> ColorModeData;
  std::vector<std::pair<int, std::vector<uint8_t>>> Resources;
  std::vector<TPsdLayerSpec> Layers;
  bool NegativeLayerCount = false;
  std::vector<std::vector<uint8_t>> Merged;  // per channel, its uncoded rows
  bool PackBits = true;                      // merged and layer channels
};

inline void PutBE(std::vector<uint8_t>& f, uint64_t v, int Bytes) {
  for (int i = Bytes - 1; i >= 0; --i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// PackBits: runs of three or more equal bytes as repeat codes, the rest as literals of up to 128.
inline std::vector<uint8_t> PackBitsEncode(const uint8_t* p, size_t n) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && p[i + run] == p[i]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(p[i]);
      i += run;
      continue;
    }
    size_t lit = 0;
    while (i + lit < n && lit < 128) {
      if (i + lit + 2 < n && p[i + lit] == p[i + lit + 1] && p[i + lit] == p[i + lit + 2]) break;
      ++lit;
    }
    out.push_back(static_cast<uint8_t>(lit - 1));
    out.insert(out.end(), p + i, p + i + lit);
    i += lit;
  }
  return out;
}

// One channel's data as stored: compression, row counts when PackBits, the rows.
inline std::vector<uint8_t> ChannelData(const std::vector<uint8_t>& Rows, size_t RowBytes, size_t Height, bool PackBits,
                                        bool PSB, bool WithCompression = true) {
  std::vector<uint8_t> out;
  if (WithCompression) PutBE(out, PackBits ? 1 : 0, 2);
  if (!PackBits) {
    out.insert(out.end(), Rows.begin(), Rows.end());
    return out;
  }
  // Rows given shorter than the declared width (a hostile rectangle) are coded as given.
  RowBytes = Height ? std::min(RowBytes, Rows.size() / Height) : 0;
  std::vector<std::vector<uint8_t>> coded;
  for (size_t y = 0; y < Height; ++y) coded.push_back(PackBitsEncode(Rows.data() + y * RowBytes, RowBytes));
  for (const auto& c : coded) PutBE(out, c.size(), PSB ? 4 : 2);
  for (const auto& c : coded) out.insert(out.end(), c.begin(), c.end());
  return out;
}

inline std::vector<uint8_t> PsdBuild(const TPsdSpec& s) {
  const bool psb = s.Version == 2;
  std::vector<uint8_t> f = {'8', 'B', 'P', 'S'};
  PutBE(f, s.Version, 2);
  f.insert(f.end(), 6, 0);
  PutBE(f, s.Channels, 2);
  PutBE(f, s.Rows, 4);
  PutBE(f, s.Columns, 4);
  PutBE(f, s.Depth, 2);
  PutBE(f, s.Mode, 2);
  PutBE(f, s.ColorModeData.size(), 4);
  f.insert(f.end(), s.ColorModeData.begin(), s.ColorModeData.end());

  std::vector<uint8_t> res;
  for (const auto& [id, data] : s.Resources) {
    res.insert(res.end(), {'8', 'B', 'I', 'M'});
    PutBE(res, id, 2);
    res.insert(res.end(), {0, 0});  // empty name, padded
    PutBE(res, data.size(), 4);
    res.insert(res.end(), data.begin(), data.end());
    if (data.size() & 1) res.push_back(0);
  }
  PutBE(f, res.size(), 4);
  f.insert(f.end(), res.begin(), res.end());

  const auto rowBytes = [&s](int64_t w) { return (size_t(w) * size_t(s.Depth) + 7) / 8; };
  std::vector<uint8_t> info;
  if (!s.Layers.empty()) {
    const int n = static_cast<int>(s.Layers.size());
    PutBE(info, uint16_t(s.NegativeLayerCount ? -n : n), 2);
    std::vector<std::vector<std::vector<uint8_t>>> data;
    for (const TPsdLayerSpec& l : s.Layers) {
      PutBE(info, uint32_t(l.Top), 4);
      PutBE(info, uint32_t(l.Left), 4);
      PutBE(info, uint32_t(l.Bottom), 4);
      PutBE(info, uint32_t(l.Right), 4);
      PutBE(info, l.Channels.size(), 2);
      data.emplace_back();
      for (const TPsdChannelSpec& c : l.Channels) {
        const bool mask = c.Id == -2;
        const int64_t w = mask ? int64_t(l.MaskRight) - l.MaskLeft : int64_t(l.Right) - l.Left;
        const int64_t h = mask ? int64_t(l.MaskBottom) - l.MaskTop : int64_t(l.Bottom) - l.Top;
        data.back().push_back(ChannelData(c.Rows, rowBytes(w), size_t(h), s.PackBits, psb));
        PutBE(info, uint16_t(c.Id), 2);
        PutBE(info, data.back().back().size(), psb ? 8 : 4);
      }
      info.insert(info.end(), {'8', 'B', 'I', 'M'});
      info.insert(info.end(), l.Key.begin(), l.Key.begin() + 4);
      info.insert(info.end(), {l.Opacity, l.Clipping, l.Flags, 0});
      std::vector<uint8_t> extra;
      if (l.HasMask) {
        PutBE(extra, 20, 4);
        PutBE(extra, uint32_t(l.MaskTop), 4);
        PutBE(extra, uint32_t(l.MaskLeft), 4);
        PutBE(extra, uint32_t(l.MaskBottom), 4);
        PutBE(extra, uint32_t(l.MaskRight), 4);
        extra.insert(extra.end(), {0, 0, 0, 0});
      } else {
        PutBE(extra, 0, 4);
      }
      PutBE(extra, 0, 4);  // blending ranges
      extra.push_back(uint8_t(l.Name.size()));
      extra.insert(extra.end(), l.Name.begin(), l.Name.end());
      extra.insert(extra.end(), (4 - (1 + l.Name.size()) % 4) % 4, 0);  // the name field fills 4-byte units
      PutBE(info, extra.size(), 4);
      info.insert(info.end(), extra.begin(), extra.end());
    }
    for (const auto& layer : data)
      for (const auto& c : layer) info.insert(info.end(), c.begin(), c.end());
  }
  std::vector<uint8_t> section;
  if (!info.empty()) {
    PutBE(section, info.size(), psb ? 8 : 4);
    section.insert(section.end(), info.begin(), info.end());
    PutBE(section, 0, 4);  // global layer mask info
  }
  PutBE(f, section.size(), psb ? 8 : 4);
  f.insert(f.end(), section.begin(), section.end());

  // Merged image: one compression word, every channel's row counts, then every channel's rows.
  PutBE(f, s.PackBits ? 1 : 0, 2);
  const size_t rb = rowBytes(s.Columns);
  if (!s.PackBits) {
    for (const auto& c : s.Merged) f.insert(f.end(), c.begin(), c.end());
    return f;
  }
  std::vector<std::vector<uint8_t>> coded;
  for (const auto& c : s.Merged)
    for (int y = 0; y < s.Rows; ++y) coded.push_back(PackBitsEncode(c.data() + size_t(y) * rb, rb));
  for (const auto& c : coded) PutBE(f, c.size(), psb ? 4 : 2);
  for (const auto& c : coded) f.insert(f.end(), c.begin(), c.end());
  return f;
}

}  // namespace vx::test
