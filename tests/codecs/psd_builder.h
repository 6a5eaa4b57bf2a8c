#pragma once
// Builds Photoshop documents for the reader's tests: header, colour mode data, image resources,
// layer records with their channel data, and the merged image, raw or PackBits-coded, PSD or PSB.
#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/codecs/jpeg_builder.h"

namespace vx::test {

struct TPsdChannelSpec {
  TPsdChannelSpec(int AId = 0, std::vector<uint8_t> ARows = {}, std::vector<uint8_t> AStored = {}, int64_t ALength = -1)
      : Id(AId), Rows(std::move(ARows)), Stored(std::move(AStored)), Length(ALength) {}
  int Id;                     // 0, 1, 2... colour; -1 transparency; -2 user mask
  std::vector<uint8_t> Rows;  // the uncoded rows, one after the other
  // Hostile channels: the data as stored (compression word first) written in place of the coded
  // rows when not empty, and the length the record declares when not -1.
  std::vector<uint8_t> Stored;
  int64_t Length;
};

struct TPsdLayerSpec {
  int Top = 0, Left = 0, Bottom = 0, Right = 0;
  std::vector<TPsdChannelSpec> Channels;
  std::string Key = "norm";
  uint8_t Opacity = 255, Clipping = 0, Flags = 0;
  std::string Name;
  bool HasMask = false;
  int MaskTop = 0, MaskLeft = 0, MaskBottom = 0, MaskRight = 0;
  int DeclaredChannels = -1;  // the channel count the record declares; -1: that of Channels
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
  int DeclaredLayers = 0;                    // the layer count declared; 0: that of Layers
  bool NoImageData = false;                  // the file ends after the layer section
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
    const int declared = s.DeclaredLayers ? s.DeclaredLayers : n;
    PutBE(info, uint16_t(s.NegativeLayerCount ? -declared : declared), 2);
    std::vector<std::vector<std::vector<uint8_t>>> data;
    for (const TPsdLayerSpec& l : s.Layers) {
      PutBE(info, uint32_t(l.Top), 4);
      PutBE(info, uint32_t(l.Left), 4);
      PutBE(info, uint32_t(l.Bottom), 4);
      PutBE(info, uint32_t(l.Right), 4);
      PutBE(info, l.DeclaredChannels >= 0 ? size_t(l.DeclaredChannels) : l.Channels.size(), 2);
      data.emplace_back();
      for (const TPsdChannelSpec& c : l.Channels) {
        const bool mask = c.Id == -2;
        const int64_t w = mask ? int64_t(l.MaskRight) - l.MaskLeft : int64_t(l.Right) - l.Left;
        const int64_t h = mask ? int64_t(l.MaskBottom) - l.MaskTop : int64_t(l.Bottom) - l.Top;
        data.back().push_back(c.Stored.empty() ? ChannelData(c.Rows, rowBytes(w), size_t(h), s.PackBits, psb) : c.Stored);
        PutBE(info, uint16_t(c.Id), 2);
        PutBE(info, c.Length >= 0 ? uint64_t(c.Length) : data.back().back().size(), psb ? 8 : 4);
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

  if (s.NoImageData) return f;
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

// ---- hostile files ----------------------------------------------------------------------------

// A 1 x 1 RGB document with its merged pixel.
inline TPsdSpec PsdPixelDocument() {
  TPsdSpec s;
  s.Merged = {{10}, {20}, {30}};
  return s;
}

// A thumbnail resource (id 1036): its 28-byte header, then the JFIF stream of a W x H picture
// whose frame header states Declared x Declared instead when Declared > 0.
inline std::vector<uint8_t> PsdThumbnailResource(int W, int H, int Declared = 0) {
  TJpegSpec j;
  j.Width = W;
  j.Height = H;
  std::vector<uint8_t> jpeg = EncodeJpeg(j);
  for (size_t i = 0; Declared > 0 && i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = jpeg[i + 7] = uint8_t(Declared >> 8);
      jpeg[i + 6] = jpeg[i + 8] = uint8_t(Declared);
      break;
    }
  std::vector<uint8_t> r;
  PutBE(r, 1, 4);  // JFIF
  PutBE(r, uint32_t(W), 4);
  PutBE(r, uint32_t(H), 4);
  PutBE(r, uint32_t((W * 24 + 31) / 32 * 4), 4);
  PutBE(r, uint32_t((W * 24 + 31) / 32 * 4 * H), 4);
  PutBE(r, jpeg.size(), 4);
  PutBE(r, 24, 2);
  PutBE(r, 1, 2);
  r.insert(r.end(), jpeg.begin(), jpeg.end());
  return r;
}

// A hostile file: one of the counts, lengths and sizes the format declares far beyond what the
// file's bytes hold, and what the registry's reader must give with the options named.
struct TPsdHostile {
  std::string Name;
  std::vector<uint8_t> File;
  bool LoadLayers = false, GetThumbnail = false;
  std::string Reason;         // why the load fails; empty: it succeeds
  int Width = 0, Height = 0;  // of the image when it loads
};

inline std::vector<TPsdHostile> PsdHostileFiles() {
  std::vector<TPsdHostile> h;
  // A layer of one pixel with its three colour channels.
  const auto pixelLayer = [] {
    TPsdLayerSpec l;
    l.Right = l.Bottom = 1;
    l.Channels = {{0, {1}}, {1, {2}}, {2, {3}}};
    return l;
  };
  // A 1 x 1 document whose thumbnail's stream states 12000 x 12000.
  {
    TPsdSpec s = PsdPixelDocument();
    s.Resources = {{1036, PsdThumbnailResource(16, 16, 12000)}};
    h.push_back({"thumbnail_size", PsdBuild(s), false, true, "", 1, 1});
  }
  // A resource declaring nearly 4 GB.
  {
    TPsdSpec s = PsdPixelDocument();
    s.Resources = {{1005, std::vector<uint8_t>(16, 1)}};
    std::vector<uint8_t> f = PsdBuild(s);
    const size_t size = 26 + 4 + 4 + 8;  // header, colour mode data, resources, "8BIM", id, name
    f[size] = f[size + 1] = f[size + 2] = 0xFF;
    h.push_back({"resource_length", f, false, false, "", 1, 1});
  }
  // The resources section and the colour mode data declaring 4 GB.
  for (const auto& [name, at, reason] : {std::tuple{"resources_length", 30, "the Photoshop image data is missing"},
                                         std::tuple{"color_mode_data_length", 26, "the Photoshop image resources are incomplete"}}) {
    std::vector<uint8_t> f = PsdBuild(PsdPixelDocument());
    std::fill_n(f.begin() + at, 4, 0xFF);
    h.push_back({name, f, false, false, reason});
  }
  // A layer of 10000 x 10000 whose four zlib-coded channels hold 8 bytes each.
  {
    TPsdSpec s = PsdPixelDocument();
    TPsdLayerSpec l;
    l.Right = l.Bottom = 10000;
    for (int id : {-1, 0, 1, 2}) l.Channels.push_back({id, {}, {0, 2, 0x78, 0x9C, 1, 2, 3, 4, 5, 6}});
    s.Layers = {l};
    h.push_back({"zip_layer_channels", PsdBuild(s), true, false, "", 1, 1});
  }
  // A 3000 x 3000 document without merged image data composed from one layer of one pixel.
  {
    TPsdSpec s = PsdPixelDocument();
    s.Rows = s.Columns = 3000;
    s.Resources = {{1057, {0, 0, 0, 1, 0}}};  // no real merged image
    s.Layers = {pixelLayer()};
    s.NoImageData = true;
    const std::vector<uint8_t> f = PsdBuild(s);
    const size_t layers = f.size() - (26 + 4 + 4 + 18);  // from the layer section on
    h.push_back({"layers_without_merged_image", f, false, false,
                 "the file holds " + std::to_string(layers) + " bytes of image data; a 3000 x 3000 image needs at least 26163"});
  }
  // A merged image of 3000 x 3000 without data.
  {
    TPsdSpec s = PsdPixelDocument();
    s.Rows = s.Columns = 3000;
    s.Merged.clear();
    h.push_back({"merged_image_size", PsdBuild(s), false, false,
                 "the file holds 0 bytes of image data; a 3000 x 3000 image needs at least 421875"});
  }
  // Merged row byte counts of 65535 each over 10 bytes of rows.
  {
    TPsdSpec s = PsdPixelDocument();
    s.Rows = s.Columns = 100;
    s.NoImageData = true;
    std::vector<uint8_t> f = PsdBuild(s);
    PutBE(f, 1, 2);
    for (int i = 0; i < 300; ++i) PutBE(f, 0xFFFF, 2);
    f.insert(f.end(), 10, 0x7F);
    h.push_back({"row_byte_counts", f, false, false, "", 100, 100});
  }
  // The layer count: 32767 declared, one record.
  {
    TPsdSpec s = PsdPixelDocument();
    s.Layers = {pixelLayer()};
    s.DeclaredLayers = 32767;
    h.push_back({"layer_count", PsdBuild(s), true, false, "", 1, 1});
  }
  // A record declaring 65535 channels.
  {
    TPsdSpec s = PsdPixelDocument();
    s.Layers = {pixelLayer()};
    s.Layers[0].DeclaredChannels = 65535;
    h.push_back({"channel_count", PsdBuild(s), true, false, "", 1, 1});
  }
  // A channel declaring 4 GB.
  {
    TPsdSpec s = PsdPixelDocument();
    s.Layers = {pixelLayer()};
    s.Layers[0].Channels[0].Length = 0xFFFFFFFF;
    h.push_back({"channel_length", PsdBuild(s), true, false, "", 1, 1});
  }
  // A layer rectangle 2^32 - 1 wide, and a layer mask rectangle of 100000 x 100000.
  {
    TPsdSpec s = PsdPixelDocument();
    s.Layers = {pixelLayer(), pixelLayer()};
    s.Layers[0].Left = INT32_MIN;
    s.Layers[0].Right = INT32_MAX;
    s.Layers[1].HasMask = true;
    s.Layers[1].MaskRight = s.Layers[1].MaskBottom = 100000;
    s.Layers[1].Channels.push_back({-2, {}, {0, 1}});
    h.push_back({"layer_rects", PsdBuild(s), true, false, "", 1, 1});
  }
  return h;
}

}  // namespace vx::test
