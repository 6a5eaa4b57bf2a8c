#include "io/probe_reader.h"

#include <algorithm>
#include <limits>

namespace vx {

// ---- TVXProbeReader ---------------------------------------------------------------------------

TVXProbeReader::TVXProbeReader(TVXStream& Stream) : fStream(Stream), fBase(Stream.Position()) {
  fAvailable = fBase < 0 ? 0 : std::max<int64_t>(Stream.Size() - fBase, 0);
}

TVXProbeReader::~TVXProbeReader() {
  if (fBase < 0) return;
  try {
    fStream.Seek(fBase, soBeginning);
  } catch (...) {
    // The caller restores the position it cares about; a destructor must not throw.
  }
}

int64_t TVXProbeReader::ReadSomeAt(uint64_t Offset, void* Buffer, int64_t Count) {
  if (fBase < 0 || Count <= 0) return 0;
  if (Offset >= static_cast<uint64_t>(fAvailable)) return 0;  // also keeps fBase + Offset in range
  int64_t at = fBase + static_cast<int64_t>(Offset);
  if (fStream.Seek(at, soBeginning) != at) return 0;
  int64_t got = fStream.Read(Buffer, std::min<int64_t>(Count, fAvailable - static_cast<int64_t>(Offset)));
  return std::max<int64_t>(got, 0);
}

bool TVXProbeReader::ReadAt(uint64_t Offset, void* Buffer, int64_t Count) {
  if (Count <= 0) return Count == 0;
  return ReadSomeAt(Offset, Buffer, Count) == Count;
}

bool TVXProbeReader::U8(uint64_t Offset, uint8_t& v) { return ReadAt(Offset, &v, 1); }

bool TVXProbeReader::U16(uint64_t Offset, bool LittleEndian, uint16_t& v) {
  uint8_t b[2];
  if (!ReadAt(Offset, b, 2)) return false;
  v = static_cast<uint16_t>(VXDecodeUInt(b, 2, LittleEndian));
  return true;
}

bool TVXProbeReader::U32(uint64_t Offset, bool LittleEndian, uint32_t& v) {
  uint8_t b[4];
  if (!ReadAt(Offset, b, 4)) return false;
  v = static_cast<uint32_t>(VXDecodeUInt(b, 4, LittleEndian));
  return true;
}

bool TVXProbeReader::U64(uint64_t Offset, bool LittleEndian, uint64_t& v) {
  uint8_t b[8];
  if (!ReadAt(Offset, b, 8)) return false;
  v = VXDecodeUInt(b, 8, LittleEndian);
  return true;
}

uint64_t VXDecodeUInt(const uint8_t* p, int Size, bool LittleEndian) {
  uint64_t v = 0;
  for (int i = 0; i < Size; ++i) {
    int k = LittleEndian ? Size - 1 - i : i;
    v = (v << 8) | p[k];
  }
  return v;
}

// ---- TVXIFDProbe ------------------------------------------------------------------------------

int TVXIFDProbe::TypeSize(uint16_t Type) {
  static const int kSizes[19] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 1, 1, 8, 8, 8};
  return Type < 19 ? kSizes[Type] : 0;
}

bool TVXIFDProbe::Load(TVXProbeReader& Reader, uint64_t Offset, bool LittleEndian, bool BigTIFF) {
  fEntries.clear();
  fLittleEndian = LittleEndian;
  fBigTIFF = BigTIFF;

  uint64_t count = 0;
  if (BigTIFF) {
    if (!Reader.U64(Offset, LittleEndian, count)) return false;
  } else {
    uint16_t c16 = 0;
    if (!Reader.U16(Offset, LittleEndian, c16)) return false;
    count = c16;
  }
  if (count == 0) return false;

  const uint64_t entrySize = BigTIFF ? 20 : 12;
  const uint64_t first = Offset + (BigTIFF ? 8 : 2);
  // Every entry must be there: refuse a count the rest of the stream cannot hold before
  // allocating anything for it.
  uint64_t avail = static_cast<uint64_t>(Reader.Available());
  if (first > avail || count > (avail - first) / entrySize) return false;

  fEntries.resize(static_cast<size_t>(count));
  uint8_t raw[20];
  for (uint64_t i = 0; i < count; ++i) {
    if (!Reader.ReadAt(first + i * entrySize, raw, static_cast<int64_t>(entrySize))) {
      fEntries.clear();
      return false;
    }
    TEntry& e = fEntries[static_cast<size_t>(i)];
    e.Tag = static_cast<uint16_t>(VXDecodeUInt(raw, 2, LittleEndian));
    e.Type = static_cast<uint16_t>(VXDecodeUInt(raw + 2, 2, LittleEndian));
    if (BigTIFF) {
      e.Count = VXDecodeUInt(raw + 4, 8, LittleEndian);
      std::copy(raw + 12, raw + 20, e.Value);
    } else {
      e.Count = VXDecodeUInt(raw + 4, 4, LittleEndian);
      std::copy(raw + 8, raw + 12, e.Value);
    }
  }
  return true;
}

const TVXIFDProbe::TEntry* TVXIFDProbe::Find(uint16_t Tag) const {
  for (const TEntry& e : fEntries)
    if (e.Tag == Tag) return &e;
  return nullptr;
}

bool TVXIFDProbe::Item(TVXProbeReader& Reader, const TEntry& Entry, uint64_t Index,
                       uint64_t& Value) const {
  const int size = TypeSize(Entry.Type);
  if (size == 0 || Index >= Entry.Count) return false;
  const int field = fBigTIFF ? 8 : 4;
  uint8_t item[8] = {};
  if (Entry.Count <= static_cast<uint64_t>(field / size)) {
    // Stored in the entry itself, left-aligned.
    std::copy(Entry.Value + Index * size, Entry.Value + (Index + 1) * size, item);
  } else {
    uint64_t at = VXDecodeUInt(Entry.Value, field, fLittleEndian);
    uint64_t rel = Index * static_cast<uint64_t>(size);
    if (at > std::numeric_limits<uint64_t>::max() - rel) return false;
    if (!Reader.ReadAt(at + rel, item, size)) return false;
  }
  if (Entry.Type == 5 || Entry.Type == 10) {  // RATIONAL, SRATIONAL: numerator div denominator
    uint32_t num = static_cast<uint32_t>(VXDecodeUInt(item, 4, fLittleEndian));
    uint32_t den = static_cast<uint32_t>(VXDecodeUInt(item + 4, 4, fLittleEndian));
    if (den == 0) den = 1;
    if (Entry.Type == 10) {
      int64_t q = static_cast<int64_t>(static_cast<int32_t>(num)) /
                  static_cast<int64_t>(static_cast<int32_t>(den) == 0 ? 1 : static_cast<int32_t>(den));
      Value = static_cast<uint64_t>(q);
    } else {
      Value = num / den;
    }
    return true;
  }
  Value = VXDecodeUInt(item, size, fLittleEndian);
  return true;
}

}  // namespace vx
