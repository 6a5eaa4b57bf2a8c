// Writing TIFF directories (see tiff_write_ifd.h).
#include "codecs/tiff/tiff_write_ifd.h"

#include <algorithm>
#include <cstring>

#include "codecs/exif/exif_write.h"

namespace vx {

// Keeps only the low 16 bits of x and writes them in the file's byte order. For example, 0x1234
// becomes 34 12 when Little and 12 34 otherwise.
void TVXTIFFFormat::Put16(std::vector<uint8_t>& v, uint32_t x) const {
  const uint8_t b[2] = {uint8_t(x), uint8_t(x >> 8)};
  v.push_back(Little ? b[0] : b[1]);
  v.push_back(Little ? b[1] : b[0]);
}
// The shift counts up from 0 for little-endian (0, 8, 16, 24) and down from 24 for big-endian, so
// the bytes come out least or most significant first.
void TVXTIFFFormat::Put32(std::vector<uint8_t>& v, uint32_t x) const {
  for (int k = 0; k < 4; ++k) v.push_back(uint8_t(x >> (Little ? 8 * k : 24 - 8 * k)));
}
void TVXTIFFFormat::Put64(std::vector<uint8_t>& v, uint64_t x) const {
  for (int k = 0; k < 8; ++k) v.push_back(uint8_t(x >> (Little ? 8 * k : 56 - 8 * k)));
}

std::vector<uint8_t> TVXTIFFFormat::Header(uint64_t FirstIFD) const {
  std::vector<uint8_t> h = {uint8_t(Little ? 'I' : 'M'), uint8_t(Little ? 'I' : 'M')};
  // The BigTIFF header is 16 bytes: the mark, 43, the offset size 8, a zero and a 64-bit offset.
  // The classic header is 8 bytes and keeps only the low 32 bits of FirstIFD.
  if (Big) {
    Put16(h, 43);
    Put16(h, 8);
    Put16(h, 0);
    Put64(h, FirstIFD);
  } else {
    Put16(h, 42);
    Put32(h, uint32_t(FirstIFD));
  }
  return h;
}

// A replaced entry keeps its place in fEntries. That place does not matter, because Write sorts
// the entries by tag.
void TVXTIFFDirectoryWriter::Add(uint16_t Tag, uint16_t Type, uint64_t Count, std::vector<uint8_t> Bytes) {
  for (TEntry& e : fEntries)
    if (e.Tag == Tag) {
      e = TEntry{Tag, Type, Count, std::move(Bytes)};
      return;
    }
  fEntries.push_back(TEntry{Tag, Type, Count, std::move(Bytes)});
}

void TVXTIFFDirectoryWriter::Short(const TVXTIFFTag& T, const std::vector<uint32_t>& Values) {
  std::vector<uint8_t> b;
  // Each value keeps only its low 16 bits. Up to two values (4 bytes) fit inside a classic entry,
  // and up to four fit inside a BigTIFF one.
  for (uint32_t v : Values) fF.Put16(b, v);
  Add(T.Id, tifftag::kShort, Values.size(), std::move(b));
}

void TVXTIFFDirectoryWriter::Long(const TVXTIFFTag& T, uint32_t Value) {
  std::vector<uint8_t> b;
  fF.Put32(b, Value);
  Add(T.Id, tifftag::kLong, 1, std::move(b));
}

void TVXTIFFDirectoryWriter::ShortOrLong(const TVXTIFFTag& T, uint32_t Value) {
  // 65535 is the largest value a SHORT holds. For example, 65535 is stored as SHORT and 65536 as
  // LONG.
  if (Value <= 65535) Short(T, {Value});
  else Long(T, Value);
}

void TVXTIFFDirectoryWriter::Offsets(const TVXTIFFTag& T, const std::vector<uint64_t>& Values) {
  std::vector<uint8_t> b;
  for (uint64_t v : Values) fF.PutOffset(b, v);
  Add(T.Id, fF.Big ? tifftag::kLong8 : tifftag::kLong, Values.size(), std::move(b));
}

void TVXTIFFDirectoryWriter::Pointer(const TVXTIFFTag& T, uint64_t Offset) {
  std::vector<uint8_t> b;
  fF.PutOffset(b, Offset);
  Add(T.Id, fF.Big ? tifftag::kIFD8 : tifftag::kLong, 1, std::move(b));
}

// A failed conversion or a negative numerator stores 0/1. The 8 bytes sit outside a classic entry
// but inside a BigTIFF one.
void TVXTIFFDirectoryWriter::Rational(const TVXTIFFTag& T, double Value) {
  int64_t num = 0, den = 1;
  if (!VXExifFraction(Value, num, den) || num < 0) num = 0, den = 1;
  std::vector<uint8_t> b;
  fF.Put32(b, uint32_t(num));
  fF.Put32(b, uint32_t(den));
  Add(T.Id, tifftag::kRational, 1, std::move(b));
}

void TVXTIFFDirectoryWriter::Ascii(const TVXTIFFTag& T, const std::string& Text) {
  if (Text.empty()) return;
  std::vector<uint8_t> b(Text.begin(), Text.end());
  b.push_back(0);
  // The count includes the NUL: "abc" is stored as 4 bytes with a count of 4.
  const uint64_t count = b.size();
  Add(T.Id, tifftag::kAscii, count, std::move(b));
}

void TVXTIFFDirectoryWriter::Bytes(const TVXTIFFTag& T, const std::vector<uint8_t>& Data) {
  if (Data.empty()) return;
  // The count is the number of bytes, and the type is whatever the tag itself declares.
  Add(T.Id, T.Type, Data.size(), Data);
}

bool TVXTIFFDirectoryWriter::Has(uint16_t Tag) const {
  return std::any_of(fEntries.begin(), fEntries.end(), [&](const TEntry& e) { return e.Tag == Tag; });
}

bool TVXTIFFDirectoryWriter::Write(TVXStream& S, int64_t Base, uint64_t Next, uint64_t& Offset, int64_t& NextField) const {
  std::vector<const TEntry*> order;
  for (const TEntry& e : fEntries) order.push_back(&e);
  // TIFF wants entries in ascending tag order. Add keeps tags unique, so the stable sort only
  // fixes the order.
  std::stable_sort(order.begin(), order.end(), [](const TEntry* a, const TEntry* b) { return a->Tag < b->Tag; });
  const int64_t pos = S.Position();
  // Directories must start on a word boundary. When the position relative to Base is odd, one zero
  // byte goes first and the directory starts one byte later.
  const bool pad = ((pos - Base) & 1) != 0;
  const uint64_t at = uint64_t(pos - Base) + (pad ? 1 : 0);
  const size_t inlineSize = size_t(fF.OffsetSize());
  const uint64_t entrySize = fF.Big ? 20 : 12;
  // The head is the entry count, the entries and the next-directory field. For example, a classic
  // directory with 3 entries has a head of 2 + 36 + 4 = 42 bytes.
  const uint64_t head = (fF.Big ? 8 : 2) + entrySize * order.size() + inlineSize;
  // The values that do not fit their entries, after the directory, each on an even offset.
  std::vector<uint64_t> valueAt(order.size(), 0);
  // Out-of-line values are laid out after the head, each rounded up to an even offset. For
  // example, with at 8 and head 42, values of 6 and 5 bytes land at 50 and 56, and end becomes 61.
  uint64_t end = at + head;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i]->Value.size() <= inlineSize) continue;
    end += end & 1;
    valueAt[i] = end;
    end += order[i]->Value.size();
  }
  // This check comes before anything is written, so a false return leaves the stream untouched.
  if (end > fF.MaxOffset()) return false;
  std::vector<uint8_t> out;
  out.reserve(size_t(end - at) + 1);
  if (pad) out.push_back(0);
  fF.Big ? fF.Put64(out, order.size()) : fF.Put16(out, uint32_t(order.size()));
  for (size_t i = 0; i < order.size(); ++i) {
    const TEntry& e = *order[i];
    fF.Put16(out, e.Tag);
    fF.Put16(out, e.Type);
    fF.PutOffset(out, e.Count);
    if (e.Value.size() <= inlineSize) {
      out.insert(out.end(), e.Value.begin(), e.Value.end());
      // An inline value is left-justified and zero-filled to the full field.
      out.resize(out.size() + inlineSize - e.Value.size(), 0);
    } else {
      fF.PutOffset(out, valueAt[i]);
    }
  }
  fF.PutOffset(out, Next);
  for (size_t i = 0; i < order.size(); ++i) {
    // A zero valueAt marks an inline value. An out-of-line value is never at 0, because it always
    // follows the head.
    if (valueAt[i] == 0) continue;
    // Growing out to the value's position, shifted by the pad byte, zero-fills the alignment gap
    // before the value.
    out.resize(size_t(valueAt[i] - at) + (pad ? 1 : 0), 0);
    out.insert(out.end(), order[i]->Value.begin(), order[i]->Value.end());
  }
  S.WriteBuffer(out.data(), int64_t(out.size()));
  Offset = at;
  // This is the stream position of the last inlineSize bytes of the head, so the caller can patch
  // the next-directory offset later. For example, with Base 0, at 8 and a classic head of 42, it
  // is 46.
  NextField = Base + int64_t(at + head - inlineSize);
  return true;
}

}  // namespace vx
