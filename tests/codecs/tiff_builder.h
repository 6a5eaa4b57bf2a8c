#pragma once
// Test helper: TIFF files built in memory. A page is a list of tags and the blocks of its strips
// (or tiles); the builder lays out header, blocks, out-of-entry tag data and directories in
// classic or BigTIFF form, in either byte order, and adds the offset and byte-count tags of the
// blocks itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

enum : uint16_t {
  tBYTE = 1, tASCII = 2, tSHORT = 3, tLONG = 4, tRATIONAL = 5, tUNDEFINED = 7, tFLOAT = 11, tDOUBLE = 12, tLONG8 = 16
};

struct TTiffTag {
  uint16_t Tag;
  uint16_t Type;
  std::vector<uint64_t> Values;  // one item each (RATIONAL: numerator, denominator pairs)
  std::vector<uint8_t> Raw;      // BYTE, ASCII, UNDEFINED: the bytes themselves
  uint64_t Count = 0, At = 0;    // At != 0: the entry says Count items at offset At, written by no one
};

struct TTiffPage {
  std::vector<TTiffTag> Tags;
  std::vector<std::vector<uint8_t>> Blocks;  // strips, or tiles when Tiled
  bool Tiled = false;
  bool WithByteCounts = true;

  TTiffPage& Add(uint16_t Tag, uint16_t Type, std::vector<uint64_t> Values) {
    Tags.push_back({Tag, Type, std::move(Values), {}});
    return *this;
  }
  TTiffPage& Bytes(uint16_t Tag, uint16_t Type, const std::string& Text) {
    Tags.push_back({Tag, Type, {}, std::vector<uint8_t>(Text.begin(), Text.end())});
    return *this;
  }
  TTiffPage& Bytes(uint16_t Tag, uint16_t Type, const std::vector<uint8_t>& Data) {
    Tags.push_back({Tag, Type, {}, Data});
    return *this;
  }
  // An entry stating Count items at offset At, whatever lies there (hostile files).
  TTiffPage& Pointing(uint16_t Tag, uint16_t Type, uint64_t Count, uint64_t At) {
    Tags.push_back({Tag, Type, {}, {}, Count, At});
    return *this;
  }
};

class TTiffWriter {
public:
  TTiffWriter(bool Big, bool Little) : fBig(Big), fLittle(Little) {}

  std::vector<uint8_t> Build(std::vector<TTiffPage> Pages) {
    fOut.clear();
    Put(fLittle ? 0x4949 : 0x4D4D, 2);
    Put(fBig ? 43 : 42, 2);
    if (fBig) {
      Put(8, 2);
      Put(0, 2);
    }
    const size_t firstAt = fOut.size();
    Put(0, fBig ? 8 : 4);
    size_t linkAt = firstAt;
    for (TTiffPage& p : Pages) {
      std::vector<uint64_t> offsets, counts;
      for (const auto& b : p.Blocks) {
        offsets.push_back(fOut.size());
        counts.push_back(b.size());
        fOut.insert(fOut.end(), b.begin(), b.end());
      }
      if (!p.Blocks.empty()) {
        p.Add(p.Tiled ? 324 : 273, tLONG, offsets);
        if (p.WithByteCounts) p.Add(p.Tiled ? 325 : 279, tLONG, counts);
      }
      // Values that do not fit their entry go before the directory.
      std::vector<std::vector<uint8_t>> values;
      std::vector<uint64_t> valueAt;
      for (const TTiffTag& t : p.Tags) {
        values.push_back(Encode(t));
        valueAt.push_back(t.At);
        if (t.At == 0 && values.back().size() > Field()) {
          if (fOut.size() & 1) fOut.push_back(0);
          valueAt.back() = fOut.size();
          fOut.insert(fOut.end(), values.back().begin(), values.back().end());
        }
      }
      if (fOut.size() & 1) fOut.push_back(0);
      const uint64_t ifdAt = fOut.size();
      Patch(linkAt, ifdAt, fBig ? 8 : 4);
      Put(p.Tags.size(), fBig ? 8 : 2);
      for (size_t i = 0; i < p.Tags.size(); ++i) {
        const TTiffTag& t = p.Tags[i];
        Put(t.Tag, 2);
        Put(t.Type, 2);
        Put(t.At != 0 ? t.Count : t.Raw.empty() ? (t.Type == tRATIONAL ? t.Values.size() / 2 : t.Values.size()) : t.Raw.size(),
            fBig ? 8 : 4);
        if (t.At != 0 || values[i].size() > Field()) {
          Put(valueAt[i], Field());
        } else {
          std::vector<uint8_t> v = values[i];
          v.resize(Field(), 0);
          fOut.insert(fOut.end(), v.begin(), v.end());
        }
      }
      linkAt = fOut.size();
      Put(0, fBig ? 8 : 4);
    }
    return fOut;
  }

private:
  size_t Field() const { return fBig ? 8 : 4; }
  void PutTo(std::vector<uint8_t>& o, uint64_t v, int n) const {
    for (int i = 0; i < n; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * (fLittle ? i : n - 1 - i))));
  }
  void Put(uint64_t v, int n) { PutTo(fOut, v, n); }
  void Patch(size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) fOut[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * (fLittle ? i : n - 1 - i)));
  }
  std::vector<uint8_t> Encode(const TTiffTag& t) const {
    if (!t.Raw.empty()) return t.Raw;
    std::vector<uint8_t> o;
    const int size = t.Type == tSHORT ? 2 : t.Type == tLONG8 || t.Type == tDOUBLE ? 8 : t.Type == tBYTE ? 1 : 4;
    for (uint64_t v : t.Values) PutTo(o, v, size);
    return o;
  }
  bool fBig, fLittle;
  std::vector<uint8_t> fOut;
};

// A stripped page: Width x Height pixels stored as Data (rows of the layout's row bytes), split
// into strips of RowsPerStrip rows (0: one strip).
inline TTiffPage StripPage(uint32_t Width, uint32_t Height, int Samples, int Bits, int Photometric,
                           const std::vector<uint8_t>& Data, uint32_t RowsPerStrip = 0) {
  TTiffPage p;
  p.Add(256, tLONG, {Width}).Add(257, tLONG, {Height}).Add(277, tSHORT, {uint64_t(Samples)});
  const std::vector<uint64_t> bits(static_cast<size_t>(Samples), static_cast<uint64_t>(Bits));
  p.Add(258, tSHORT, bits).Add(262, tSHORT, {uint64_t(Photometric)});
  if (RowsPerStrip == 0) RowsPerStrip = Height;
  p.Add(278, tLONG, {RowsPerStrip});
  const size_t row = (size_t(Bits) * size_t(Samples) * Width + 7) / 8;
  for (uint32_t y = 0; y < Height; y += RowsPerStrip) {
    const size_t from = y * row, to = std::min<size_t>(Data.size(), (y + RowsPerStrip) * row);
    p.Blocks.emplace_back(Data.begin() + std::ptrdiff_t(std::min(from, Data.size())), Data.begin() + std::ptrdiff_t(to));
  }
  return p;
}

inline std::vector<uint8_t> BuildTiff(TTiffPage Page, bool Big = false, bool Little = true) {
  return TTiffWriter(Big, Little).Build({std::move(Page)});
}

}  // namespace vxtest
