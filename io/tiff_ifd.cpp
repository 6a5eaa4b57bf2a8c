/*
 * Reads the image file directories of a TIFF or BigTIFF stream and decodes their tag values.
 * ReadHeader, or UseHeader with a header already read, must come first: it sets the byte order
 * Decode uses and whether entries are 12-byte classic or 20-byte BigTIFF ones. ReadIFD then walks
 * the directory chain, counts it and loads one directory into fIFD or fBigIFD. The getters and
 * Read methods decode those entries, fetching values kept outside an entry through ReadAt. Offsets
 * are relative to fStreamBase, and ReadAt bounds each read by BytesAfterBase, whose stream size is
 * cached until SetStream.
 */
#include "io/tiff_ifd.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <limits>

#include "io/reader.h"

namespace vx {

namespace {
constexpr uint64_t kMax64 = std::numeric_limits<uint64_t>::max();

bool IsRational(int t) { return t == 5 || t == 10; }
bool IsSigned(int t) { return t == 6 || t == 8 || t == 9 || t == 10 || t == 17; }

int64_t SignExtend(uint64_t v, int Size) {
  // Size is in bytes: with Size 2 and v 0xFFFE the shift is 48 and the result is -2.
  const int shift = 64 - 8 * Size;
  return static_cast<int64_t>(v << shift) >> shift;
}

// Appends a code point as UTF-8.
void AppendUTF8(std::string& s, uint32_t c) {
  // One to four bytes by range; for example 0x20AC gives E2 82 AC.
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

int VXTIFFTypeSize(int DataType) {
  // Indexed by data type; a type outside the table gives 0, and the callers then treat the entry
  // as having no readable value.
  static const int kSizes[19] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 1, 1, 8, 8, 8};
  return DataType >= 0 && DataType < 19 ? kSizes[DataType] : 0;
}

void TVXTIFFIFDReader::SetStream(TVXStream* Value) {
  fStream = Value;
  fSize = -1;
}

void TVXTIFFIFDReader::SetIsBigTIFF(bool Value) {
  // Loaded entries live in the vector of the old kind, so changing kind drops them.
  if (Value != fIsBigTIFF) Clear();
  fIsBigTIFF = Value;
}

int64_t TVXTIFFIFDReader::BytesAfterBase() {
  if (!fStream) return 0;
  // The size is fetched once and cached; a negative size or a throwing Size counts as 0, and every
  // read then fails.
  if (fSize < 0) {
    try {
      fSize = std::max<int64_t>(fStream->Size(), 0);
    } catch (...) {
      fSize = 0;
    }
  }
  return std::max<int64_t>(fSize - fStreamBase, 0);
}

void TVXTIFFIFDReader::Clear() {
  fIFD.clear();
  fBigIFD.clear();
  fNumTags = 0;
}

bool TVXTIFFIFDReader::ReadAt(uint64_t Offset, void* Buffer, uint64_t Count) {
  if (Count == 0) return true;
  const uint64_t avail = static_cast<uint64_t>(BytesAfterBase());
  // Written so Offset + Count cannot overflow: with avail 100, Offset 90 and Count 20 the second
  // test refuses.
  if (Offset > avail || Count > avail - Offset) return false;
  try {
    const int64_t at = fStreamBase + static_cast<int64_t>(Offset);
    // A short seek or read fails, and any exception from the stream also becomes false.
    if (fStream->Seek(at, soBeginning) != at) return false;
    return fStream->Read(Buffer, static_cast<int64_t>(Count)) == static_cast<int64_t>(Count);
  } catch (...) {
    return false;
  }
}

uint64_t TVXTIFFIFDReader::Decode(const uint8_t* p, int Size) const {
  uint64_t v = 0;
  // Bytes 01 02 give 0x0102 in big-endian order and 0x0201 in little-endian order.
  for (int i = 0; i < Size; ++i) v = (v << 8) | p[fLittleEndian ? Size - 1 - i : i];
  return v;
}

// ---- header and chain ----

bool TVXTIFFIFDReader::ReadHeader(uint64_t& FirstIFD, bool AllowBigTIFF) {
  FirstIFD = 0;
  uint8_t h[16];
  // The classic header needs only 8 bytes; the 16-byte buffer leaves room for the BigTIFF offset
  // at 8.
  if (!ReadAt(0, h, 8)) return false;
  if (!((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M'))) return false;
  fLittleEndian = h[0] == 'I';
  Clear();
  if (AllowBigTIFF && Decode(h + 2, 2) == 43) {
    fIsBigTIFF = true;
    // A BigTIFF header must give offset size 8 and a zero at 6; otherwise false, with fIsBigTIFF
    // already set.
    if (Decode(h + 4, 2) != 8 || Decode(h + 6, 2) != 0) return false;
    if (!ReadAt(8, h + 8, 8)) return false;
    FirstIFD = Decode(h + 8, 8);
  } else {
    fIsBigTIFF = false;
    // Any version other than 43, or 43 without AllowBigTIFF, is read as classic with a 32-bit
    // offset at 4.
    FirstIFD = Decode(h + 4, 4);
  }
  return true;
}

uint64_t TVXTIFFIFDReader::UseHeader(const TTIFFHeader& Header) {
  Clear();
  fIsBigTIFF = false;
  uint8_t id[2];
  std::memcpy(id, &Header.Id, 2);
  // Only "MM" selects big-endian; any other id is taken as little-endian. PosIFD is returned as
  // stored in that case and byte-swapped for "MM".
  fLittleEndian = !(id[0] == 'M' && id[1] == 'M');
  return fLittleEndian ? Header.PosIFD : __builtin_bswap32(Header.PosIFD);
}

bool TVXTIFFIFDReader::ValidIFDOffset(uint64_t Offset) {
  // An offset below 8 would point into the header itself.
  return Offset >= 8 && Offset < static_cast<uint64_t>(BytesAfterBase());
}

bool TVXTIFFIFDReader::Probe(uint64_t Offset, uint64_t& Count, uint64_t& Next) {
  // Reads only the count and the next offset, not the entries, so the chain can be walked cheaply.
  const uint64_t entrySize = fIsBigTIFF ? 20 : 12;
  const int countSize = fIsBigTIFF ? 8 : 2;
  const int nextSize = fIsBigTIFF ? 8 : 4;
  uint8_t b[8];
  if (!ReadAt(Offset, b, countSize)) return false;
  Count = Decode(b, countSize);
  // A directory with no entries ends the chain like an unreadable one.
  if (Count == 0) return false;
  // The entries must lie inside the stream: this bounds the count (64-bit in BigTIFF) before
  // anything is allocated for it.
  const uint64_t first = Offset + countSize;
  const uint64_t avail = static_cast<uint64_t>(BytesAfterBase());
  // With 1000 bytes after the base and a classic directory at 100, first is 102 and at most 898 /
  // 12 = 74 entries are allowed.
  if (first > avail || Count > (avail - first) / entrySize) return false;
  Next = 0;
  // An unreadable or out-of-range next offset is not an error; the chain simply ends at this
  // directory.
  if (ReadAt(first + Count * entrySize, b, nextSize)) Next = Decode(b, nextSize);
  if (!ValidIFDOffset(Next)) Next = 0;
  return true;
}

bool TVXTIFFIFDReader::ReadIFD(int ImageIndex, int& ImageCount, uint64_t Offset) {
  Clear();
  ImageCount = 0;
  if (!fStream) return false;
  if (!ValidIFDOffset(Offset)) return false;
  const uint64_t entrySize = fIsBigTIFF ? 20 : 12;
  const int countSize = fIsBigTIFF ? 8 : 2;
  const auto load = [&](uint64_t At, uint64_t Count) {
    std::vector<uint8_t> raw(static_cast<size_t>(Count * entrySize));
    if (!ReadAt(At + countSize, raw.data(), raw.size())) return false;
    if (fIsBigTIFF) fBigIFD.resize(static_cast<size_t>(Count));
    else fIFD.resize(static_cast<size_t>(Count));
    for (uint64_t i = 0; i < Count; ++i) {
      const uint8_t* e = raw.data() + i * entrySize;
      const uint16_t tag = static_cast<uint16_t>(Decode(e, 2));
      const uint16_t type = static_cast<uint16_t>(Decode(e + 2, 2));
      if (fIsBigTIFF) {
        TBigTIFFTAG& t = fBigIFD[static_cast<size_t>(i)];
        t.IdTag = tag;
        t.DataType = type;
        t.DataNum = Decode(e + 4, 8);
        // The value field is copied byte for byte because a value small enough to fit is kept
        // there as stored.
        std::memcpy(&t.DataPos, e + 12, 8);
      } else {
        TTIFFTAG& t = fIFD[static_cast<size_t>(i)];
        t.IdTag = tag;
        t.DataType = type;
        t.DataNum = static_cast<uint32_t>(Decode(e + 4, 4));
        std::memcpy(&t.DataPos, e + 8, 4);
      }
    }
    // Set before the loop below because the getters check indices against fNumTags.
    fNumTags = static_cast<uint32_t>(Count);
    // Offsets become host integers; values stored in the field stay as stored.
    for (uint32_t i = 0; i < fNumTags; ++i) {
      if (DataInside(static_cast<int>(i))) continue;
      if (fIsBigTIFF) {
        uint8_t p[8];
        std::memcpy(p, &fBigIFD[i].DataPos, 8);
        fBigIFD[i].DataPos = Decode(p, 8);
      } else {
        uint8_t p[4];
        std::memcpy(p, &fIFD[i].DataPos, 4);
        fIFD[i].DataPos = static_cast<uint32_t>(Decode(p, 4));
      }
    }
    return true;
  };
  // The chain is walked with Brent's cycle detection: a directory offset kept at each power of
  // two steps is compared with the offsets that follow, so that a chain coming back to an
  // earlier directory is noticed within twice its length, with no set of the offsets seen.
  bool loaded = false;
  int64_t walked = 0, cycle = 0;
  uint64_t at = Offset, kept = Offset;
  int64_t power = 1, sinceKept = 0;
  while (at != 0) {
    uint64_t count = 0, next = 0;
    if (!Probe(at, count, next)) break;
    // The requested directory is loaded when it is first reached; the walk goes on to count the
    // rest.
    if (walked == ImageIndex && !loaded) {
      // A load failure stops the walk, so ImageCount then counts only the directories up to it.
      if (!load(at, count)) break;
      loaded = true;
    }
    ++walked;
    at = next;
    ++sinceKept;
    if (at == kept) {
      cycle = sinceKept;
      break;
    }
    if (sinceKept == power) {
      kept = at;
      power *= 2;
      sinceKept = 0;
    }
  }
  if (cycle > 0) {
    // The directories before the loop's first one, found by two walks Cycle steps apart: the
    // chain holds that many plus the loop's.
    uint64_t a = Offset, b = Offset, unused = 0;
    // Probe's result is ignored here: every offset on these paths was probed successfully during
    // the walk.
    for (int64_t k = 0; k < cycle; ++k) Probe(b, unused, b);
    int64_t before = 0;
    while (a != b) {
      Probe(a, unused, a);
      Probe(b, unused, b);
      ++before;
    }
    // For the chain A, B, C and back to B, cycle is 2; b starts at C, one step brings a and b
    // together at B, so before is 1 and walked becomes 3.
    walked = before + cycle;
    // A directory loaded past the walk's end was one seen before.
    if (loaded && ImageIndex >= walked) {
      Clear();
      loaded = false;
    }
  }
  ImageCount = static_cast<int>(std::min<int64_t>(walked, INT32_MAX));
  // True only when the directory at ImageIndex was found and loaded; ImageCount is set in every
  // case, clamped to the int range.
  return loaded;
}

// ---- entries ----

int TVXTIFFIFDReader::FindTAG(int tagID) const {
  // Linear search; when a tag appears twice, the first entry wins.
  for (uint32_t i = 0; i < fNumTags; ++i)
    if (GetIdTag(static_cast<int>(i)) == tagID) return static_cast<int>(i);
  return -1;
}

int TVXTIFFIFDReader::GetIdTag(int tagIndex) const {
  // Out-of-range indices, including -1 from FindTAG, give -1 here and 0 from the other getters.
  if (tagIndex < 0 || static_cast<uint32_t>(tagIndex) >= fNumTags) return -1;
  return fIsBigTIFF ? fBigIFD[size_t(tagIndex)].IdTag : fIFD[size_t(tagIndex)].IdTag;
}

int TVXTIFFIFDReader::GetDataType(int tagIndex) const {
  if (tagIndex < 0 || static_cast<uint32_t>(tagIndex) >= fNumTags) return 0;
  return fIsBigTIFF ? fBigIFD[size_t(tagIndex)].DataType : fIFD[size_t(tagIndex)].DataType;
}

uint64_t TVXTIFFIFDReader::GetDataNum(int tagIndex) const {
  if (tagIndex < 0 || static_cast<uint32_t>(tagIndex) >= fNumTags) return 0;
  return fIsBigTIFF ? fBigIFD[size_t(tagIndex)].DataNum : fIFD[size_t(tagIndex)].DataNum;
}

uint64_t TVXTIFFIFDReader::GetDataPos(int tagIndex) const {
  if (tagIndex < 0 || static_cast<uint32_t>(tagIndex) >= fNumTags) return 0;
  return fIsBigTIFF ? fBigIFD[size_t(tagIndex)].DataPos : fIFD[size_t(tagIndex)].DataPos;
}

uint64_t TVXTIFFIFDReader::GetDataLengthInBytes(int tagIndex) const {
  const uint64_t size = static_cast<uint64_t>(VXTIFFTypeSize(GetDataType(tagIndex)));
  const uint64_t num = GetDataNum(tagIndex);
  // Saturates: a type size of 8 with a count above kMax64 / 8 gives kMax64, which the bounds
  // checks then refuse.
  if (size != 0 && num > kMax64 / size) return kMax64;
  return size * num;
}

bool TVXTIFFIFDReader::EntryBytes(int tagIndex, uint64_t Offset, uint64_t Count, uint8_t* Out) {
  const uint64_t length = GetDataLengthInBytes(tagIndex);
  // The requested slice must lie inside the value; the subtraction form avoids overflow.
  if (Offset > length || Count > length - Offset) return false;
  // A value that fits in the entry is copied from the field bytes, which ReadIFD left in file
  // order.
  if (length <= uint64_t(DataPosSize())) {
    const uint8_t* field = fIsBigTIFF ? reinterpret_cast<const uint8_t*>(&fBigIFD[size_t(tagIndex)].DataPos)
                                      : reinterpret_cast<const uint8_t*>(&fIFD[size_t(tagIndex)].DataPos);
    std::memcpy(Out, field + Offset, static_cast<size_t>(Count));
    return true;
  }
  const uint64_t pos = GetDataPos(tagIndex);
  // Guards pos + Offset against wrapping before ReadAt bounds it by the stream.
  if (pos > kMax64 - Offset) return false;
  return ReadAt(pos + Offset, Out, Count);
}

uint64_t TVXTIFFIFDReader::Item(int tagIndex, const uint8_t* Bytes) const {
  const int type = GetDataType(tagIndex);
  // Rationals are packed with the numerator in the low 32 bits and the denominator in the high 32
  // bits, each decoded in the file's byte order.
  if (IsRational(type)) return Decode(Bytes, 4) | (Decode(Bytes + 4, 4) << 32);
  return Decode(Bytes, VXTIFFTypeSize(type));
}

uint64_t TVXTIFFIFDReader::GetItem(int tagIndex, uint64_t dataIndex) {
  const int size = VXTIFFTypeSize(GetDataType(tagIndex));
  // Gives 0 for an unknown type, an index past the count or unreadable bytes, which a caller
  // cannot tell from a stored 0.
  if (size == 0 || dataIndex >= GetDataNum(tagIndex)) return 0;
  uint8_t b[8];
  if (!EntryBytes(tagIndex, dataIndex * uint64_t(size), uint64_t(size), b)) return 0;
  return Item(tagIndex, b);
}

double TVXTIFFIFDReader::ItemAsDouble(int tagIndex, uint64_t Bits, bool Signed) const {
  const int type = GetDataType(tagIndex);
  if (IsRational(type)) {
    // Type 10 is signed whatever Signed says; Signed makes type 5 signed too.
    if (Signed || type == 10) {
      const int32_t num = static_cast<int32_t>(Bits & 0xFFFFFFFFu);
      int32_t den = static_cast<int32_t>(Bits >> 32);
      // A zero denominator is taken as 1, so 5/0 gives 5.0 and not an infinity.
      if (den == 0) den = 1;
      return static_cast<double>(num) / static_cast<double>(den);
    }
    const uint32_t num = static_cast<uint32_t>(Bits & 0xFFFFFFFFu);
    uint32_t den = static_cast<uint32_t>(Bits >> 32);
    if (den == 0) den = 1;
    return static_cast<double>(num) / static_cast<double>(den);
  }
  // Floating types reinterpret the raw bits: type 11 uses the low 32 bits and type 12 all 64.
  if (type == 11) return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(Bits)));
  if (type == 12) return std::bit_cast<double>(Bits);
  if (IsSigned(type)) return static_cast<double>(SignExtend(Bits, VXTIFFTypeSize(type)));
  return static_cast<double>(Bits);
}

int64_t TVXTIFFIFDReader::ReadInteger(int tagID, int64_t Default, uint64_t Index) {
  const int i = FindTAG(tagID);
  if (i < 0) return Default;
  const int type = GetDataType(i);
  const uint64_t bits = GetItem(i, Index);
  // Rational and floating values go through double and are truncated toward zero; other types
  // return the decoded bits unchanged.
  if (IsRational(type) || type == 11 || type == 12) {
    const double v = ItemAsDouble(i, bits, type == 10);
    // Outside roughly the int64 range the conversion would be undefined, so such values and NaN
    // give 0.
    if (!(v > -9.2e18 && v < 9.2e18)) return 0;  // also NaN
    return static_cast<int64_t>(v);
  }
  return static_cast<int64_t>(bits);
}

double TVXTIFFIFDReader::ReadRational(int tagID, uint64_t Index, double DefaultValue) {
  const int i = FindTAG(tagID);
  if (i < 0) return DefaultValue;
  // Signed is passed as true, so even an unsigned rational is read as signed here.
  return ItemAsDouble(i, GetItem(i, Index), true);
}

double TVXTIFFIFDReader::ReadURational(int tagID, uint64_t Index, double DefaultValue) {
  const int i = FindTAG(tagID);
  if (i < 0) return DefaultValue;
  return ItemAsDouble(i, GetItem(i, Index), false);
}

uint64_t TVXTIFFIFDReader::ValueLength(int tagIndex) {
  const uint64_t length = GetDataLengthInBytes(tagIndex);
  if (length == 0 || VXTIFFTypeSize(GetDataType(tagIndex)) == 0) return 0;
  if (DataInside(tagIndex)) return length;
  const uint64_t avail = static_cast<uint64_t>(BytesAfterBase());
  const uint64_t pos = GetDataPos(tagIndex);
  // Data outside the entry counts only if all of it lies in the stream; data inside the entry
  // always counts.
  return pos <= avail && length <= avail - pos ? length : 0;
}

bool TVXTIFFIFDReader::Claim(uint64_t Bytes, const char* What) {
  // With no budget every claim succeeds; byte counts beyond INT64_MAX are passed as -1.
  if (!fBudget) return true;
  return VXClaimMemory(*fBudget, Bytes > uint64_t(INT64_MAX) ? -1 : int64_t(Bytes), What);
}

uint64_t TVXTIFFIFDReader::ReadArrayIntegers(int tagID, std::vector<uint64_t>& Values, uint64_t MaxCount) {
  Values.clear();
  const int i = FindTAG(tagID);
  if (i < 0) return 0;
  // The whole array must be in the stream: the count is bounded by the bytes there.
  if (ValueLength(i) == 0) return 0;
  const uint64_t size = static_cast<uint64_t>(VXTIFFTypeSize(GetDataType(i)));
  const uint64_t num = std::min(GetDataNum(i), MaxCount);
  if (num == 0 || !Claim(num * sizeof(uint64_t), "the values of a TIFF tag")) return 0;
  Values.resize(static_cast<size_t>(num));
  uint8_t piece[4096];
  for (uint64_t k = 0; k < num;) {
    // Each piece fills at most the 4096-byte buffer: 2-byte values come 2048 at a time.
    const uint64_t n = std::min<uint64_t>(num - k, sizeof(piece) / size);
    if (!EntryBytes(i, k * size, n * size, piece)) {
      // A failed piece empties Values, so the caller never sees a partly filled array.
      Values.clear();
      return 0;
    }
    for (uint64_t j = 0; j < n; ++j) Values[size_t(k + j)] = Item(i, piece + j * size);
    k += n;
  }
  return num;
}

std::vector<uint8_t> TVXTIFFIFDReader::ReadRawData(int tagID) {
  const int i = FindTAG(tagID);
  if (i < 0) return {};
  const uint64_t length = ValueLength(i);
  if (length == 0 || !Claim(length, "the data of a TIFF tag")) return {};
  std::vector<uint8_t> raw(static_cast<size_t>(length));
  if (!EntryBytes(i, 0, length, raw.data())) return {};
  return raw;
}

std::string TVXTIFFIFDReader::ReadString(int tagID, bool truncToEZ) {
  const int i = FindTAG(tagID);
  if (i < 0) return {};
  const uint64_t length = ValueLength(i);
  if (length == 0 || !Claim(length, "the text of a TIFF tag")) return {};
  // Read straight into the text: no second copy of a long value.
  std::string s(static_cast<size_t>(length), '\0');
  if (!EntryBytes(i, 0, length, reinterpret_cast<uint8_t*>(s.data()))) return {};
  if (truncToEZ) {
    const size_t nul = s.find('\0');
    // With truncToEZ the text ends at the first NUL; otherwise embedded NULs are kept.
    if (nul != std::string::npos) s.resize(nul);
  }
  return s;
}

std::string TVXTIFFIFDReader::ReadWideString(int tagID) {
  const std::vector<uint8_t> raw = ReadRawData(tagID);
  if (raw.size() < 2) return {};
  // The final 2-byte unit is dropped and the rest read little-endian: 10 bytes give 4 units, and
  // an odd last byte is ignored.
  return VXUTF16ToUTF8(raw.data(), (raw.size() - 2) / 2, true);
}

std::string VXUTF16ToUTF8(const uint8_t* Bytes, size_t Units, bool LittleEndian) {
  auto unit = [&](size_t k) {
    const uint32_t lo = Bytes[2 * k + (LittleEndian ? 0 : 1)], hi = Bytes[2 * k + (LittleEndian ? 1 : 0)];
    return lo | (hi << 8);
  };
  std::string s;
  for (size_t k = 0; k < Units; ++k) {
    uint32_t c = unit(k);
    // A high surrogate is joined only with a following low one: D83D DE00 gives 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && k + 1 < Units) {
      const uint32_t d = unit(k + 1);
      if (d >= 0xDC00 && d < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        ++k;
      }
    }
    // Any surrogate left unpaired, including a high one in the last unit, becomes U+FFFD.
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // a lone surrogate
    AppendUTF8(s, c);
  }
  return s;
}

}  // namespace vx
