#pragma once
// Test helper: Exif blocks (and TIFF files with Exif, GPS and Interoperability sub-directories)
// built in memory. A directory is a list of tags, sub-directories hung on pointer tags (34665,
// 34853, 40965) and at most one strip; the builder lays them out in classic or BigTIFF form, in
// either byte order, writes every value in the block's byte order and sorts entries by tag.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxtest {

enum : uint16_t {
  xBYTE = 1, xASCII = 2, xSHORT = 3, xLONG = 4, xRATIONAL = 5, xUNDEFINED = 7, xSSHORT = 8,
  xSRATIONAL = 10, xLONG8 = 16
};

struct TExifTag {
  uint16_t Tag, Type;
  std::vector<int64_t> Values;  // one item each; RATIONAL and SRATIONAL as numerator, denominator
  std::vector<uint8_t> Raw;     // BYTE, ASCII, UNDEFINED given as bytes
  uint64_t Count = 0;           // 0: from Values or Raw; else the count written (data as given)
};

struct TExifDir {
  std::vector<TExifTag> Tags;
  std::vector<std::pair<uint16_t, std::shared_ptr<TExifDir>>> Subs;
  std::vector<uint8_t> Strip;  // adds 273 and 279 when not empty (513 and 514 with Interchange)
  bool Interchange = false;    // the strip is a JPEG datastream of an old-style JPEG thumbnail

  TExifDir& Num(uint16_t Tag, uint16_t Type, std::vector<int64_t> Values) {
    Tags.push_back({Tag, Type, std::move(Values), {}});
    return *this;
  }
  TExifDir& Text(uint16_t Tag, const std::string& Value, uint16_t Type = xASCII) {
    Tags.push_back({Tag, Type, {}, std::vector<uint8_t>(Value.begin(), Value.end())});
    return *this;
  }
  TExifDir& Bytes(uint16_t Tag, uint16_t Type, std::vector<uint8_t> Value) {
    Tags.push_back({Tag, Type, {}, std::move(Value)});
    return *this;
  }
  TExifDir& Sub(uint16_t Tag, TExifDir Dir) {
    Subs.emplace_back(Tag, std::make_shared<TExifDir>(std::move(Dir)));
    return *this;
  }
};

class TExifWriter {
public:
  TExifWriter(bool Big, bool Little) : fBig(Big), fLittle(Little) {}

  // IFD0 and, when Thumb is given, IFD1 chained after it.
  std::vector<uint8_t> Build(const TExifDir& IFD0, const TExifDir* Thumb = nullptr) {
    fOut.clear();
    Put(fLittle ? 0x4949 : 0x4D4D, 2);
    Put(fBig ? 43 : 42, 2);
    if (fBig) {
      Put(8, 2);
      Put(0, 2);
    }
    const size_t firstAt = fOut.size();
    Put(0, Field());
    size_t nextLink = 0;
    Patch(firstAt, Write(IFD0, nextLink), Field());
    if (Thumb) {
      size_t unused = 0;
      Patch(nextLink, Write(*Thumb, unused), Field());
    }
    return fOut;
  }

private:
  size_t Field() const { return fBig ? 8 : 4; }
  static int Size(uint16_t Type) {
    switch (Type) {
      case xSHORT: case xSSHORT: return 2;
      case xLONG: return 4;
      case xRATIONAL: case xSRATIONAL: return 4;  // per half
      case xLONG8: return 8;
      default: return 1;
    }
  }
  void PutTo(std::vector<uint8_t>& o, uint64_t v, size_t n) const {
    for (size_t i = 0; i < n; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * (fLittle ? i : n - 1 - i))));
  }
  void Put(uint64_t v, size_t n) { PutTo(fOut, v, n); }
  void Patch(size_t at, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) fOut[at + i] = static_cast<uint8_t>(v >> (8 * (fLittle ? i : n - 1 - i)));
  }
  void Align() {
    if (fOut.size() & 1) fOut.push_back(0);
  }

  // Writes the directory (sub-directories and data first) and returns its offset; NextLink
  // receives where its next-directory offset sits.
  uint64_t Write(const TExifDir& D, size_t& NextLink) {
    std::vector<TExifTag> tags = D.Tags;
    for (const auto& [tag, sub] : D.Subs) {
      size_t unused = 0;
      Align();
      const uint64_t at = Write(*sub, unused);
      tags.push_back({tag, fBig ? xLONG8 : xLONG, {int64_t(at)}, {}});
    }
    if (!D.Strip.empty()) {
      tags.push_back({uint16_t(D.Interchange ? 513 : 273), xLONG, {int64_t(fOut.size())}, {}});
      tags.push_back({uint16_t(D.Interchange ? 514 : 279), xLONG, {int64_t(D.Strip.size())}, {}});
      fOut.insert(fOut.end(), D.Strip.begin(), D.Strip.end());
    }
    std::stable_sort(tags.begin(), tags.end(), [](const TExifTag& a, const TExifTag& b) { return a.Tag < b.Tag; });
    std::vector<std::vector<uint8_t>> values;
    std::vector<uint64_t> valueAt;
    for (const TExifTag& t : tags) {
      std::vector<uint8_t> v = t.Raw;
      if (v.empty())
        for (int64_t x : t.Values) PutTo(v, uint64_t(x), size_t(Size(t.Type)));
      values.push_back(v);
      valueAt.push_back(0);
      if (v.size() > Field()) {
        Align();
        valueAt.back() = fOut.size();
        fOut.insert(fOut.end(), v.begin(), v.end());
      }
    }
    Align();
    const uint64_t at = fOut.size();
    Put(tags.size(), fBig ? 8 : 2);
    for (size_t i = 0; i < tags.size(); ++i) {
      const TExifTag& t = tags[i];
      Put(t.Tag, 2);
      Put(t.Type, 2);
      const uint64_t halves = (t.Type == xRATIONAL || t.Type == xSRATIONAL) ? 2 : 1;
      Put(t.Count ? t.Count : t.Raw.empty() ? t.Values.size() / halves : t.Raw.size(), Field());
      if (values[i].size() > Field()) {
        Put(valueAt[i], Field());
      } else {
        std::vector<uint8_t> v = values[i];
        v.resize(Field(), 0);
        fOut.insert(fOut.end(), v.begin(), v.end());
      }
    }
    NextLink = fOut.size();
    Put(0, Field());
    return at;
  }

  bool fBig, fLittle;
  std::vector<uint8_t> fOut;
};

// The APP1 payload of an Exif block: the identifier "Exif\0\0" and the TIFF bytes.
inline std::vector<uint8_t> WithAPP1Identifier(const std::vector<uint8_t>& Tiff) {
  std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
  out.insert(out.end(), Tiff.begin(), Tiff.end());
  return out;
}

// The payload of the first APP1 segment of a JPEG file that starts with "Exif\0"; empty when
// there is none. Walks the marker segments up to the first scan.
inline std::vector<uint8_t> JpegExifPayload(const std::vector<uint8_t>& Jpeg) {
  size_t p = 2;
  if (Jpeg.size() < 4 || Jpeg[0] != 0xFF || Jpeg[1] != 0xD8) return {};
  while (p + 4 <= Jpeg.size()) {
    if (Jpeg[p] != 0xFF) return {};
    const uint8_t marker = Jpeg[p + 1];
    if (marker == 0xFF) {
      ++p;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};
    const size_t length = (size_t(Jpeg[p + 2]) << 8) | Jpeg[p + 3];
    if (length < 2 || p + 2 + length > Jpeg.size()) return {};
    const uint8_t* data = Jpeg.data() + p + 4;
    if (marker == 0xE1 && length >= 8 && std::equal(data, data + 5, "Exif")) return {data, data + length - 2};
    p += 2 + length;
  }
  return {};
}

}  // namespace vxtest
