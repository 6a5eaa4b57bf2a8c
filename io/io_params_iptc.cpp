/*
 * Keeps an image's IPTC items, each a record number, a data-set number and raw bytes, and converts
 * the list between three forms: the edited list itself, the standard IIM byte run (optionally
 * inside a Photoshop resource block), and the list's own little-endian stream form. The editing
 * methods that change the list set fUserChanged; out-of-range indexes are ignored by the setters,
 * and the getters answer empty, zero or null for them. LoadFromStandardBuffer clears the flag and
 * LoadFromStream sets it, so only a standard load counts as unchanged.
 */
#include "io/io_params_iptc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/exception.h"
#include "base/stream.h"

namespace vx {

namespace {
// Characters are copied byte for byte with no encoding conversion; an empty string gives an item
// with empty data that is still added.
std::vector<uint8_t> TextBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

void WriteLE32(TVXStream& s, uint32_t v) {
  // Low byte first whatever the host order, so the stream form is the same everywhere: 0x01020304
  // is written as 04 03 02 01.
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  s.WriteBuffer(b, 4);
}
uint32_t ReadLE32(TVXStream& s) {
  uint8_t b[4];
  s.ReadBuffer(b, 4);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
}  // namespace

void TVXIPTCInfoList::Clear() {
  fItems.clear();
  fUserChanged = true;
}

void TVXIPTCInfoList::Assign(const TVXIPTCInfoList* Source) {
  // Null or self assignment returns before anything changes, so fUserChanged is not touched then.
  if (!Source || Source == this) return;
  fItems = Source->fItems;
  fUserChanged = true;
}

int TVXIPTCInfoList::AddStringItem(int ARecordNumber, int ADataSet, const std::string& Value) {
  fItems.push_back(TItem{ARecordNumber, ADataSet, TextBytes(Value)});
  fUserChanged = true;
  // The new item is always last, so its index is the old count.
  return Count() - 1;
}

void TVXIPTCInfoList::InsertStringItem(int Index, int ARecordNumber, int ADataSet, const std::string& Value) {
  // Out-of-range indexes are clamped rather than rejected: with 2 items, -3 inserts at 0 and 99
  // appends at 2.
  Index = std::clamp(Index, 0, Count());
  fItems.insert(fItems.begin() + Index, TItem{ARecordNumber, ADataSet, TextBytes(Value)});
  fUserChanged = true;
}

int TVXIPTCInfoList::AddBufferItem(int ARecordNumber, int ADataSet, int BufferLength, const void* Buffer) {
  TItem item{ARecordNumber, ADataSet, {}};
  // A null buffer or a length of zero or less still adds the item, with empty data.
  if (Buffer && BufferLength > 0) {
    const auto* p = static_cast<const uint8_t*>(Buffer);
    item.Data.assign(p, p + BufferLength);
  }
  fItems.push_back(std::move(item));
  fUserChanged = true;
  return Count() - 1;
}

// Only the first match is found; later items with the same numbers, such as further keywords, must
// be reached by walking the indexes.
int TVXIPTCInfoList::IndexOf(int ARecordNumber, int ADataSet) const {
  for (int i = 0; i < Count(); ++i) {
    const TItem& it = fItems[static_cast<size_t>(i)];
    if (it.RecordNumber == ARecordNumber && it.DataSet == ADataSet) return i;
  }
  return -1;
}

void TVXIPTCInfoList::DeleteItem(int Index) {
  // An invalid index changes nothing and leaves fUserChanged as it was.
  if (!Valid(Index)) return;
  fItems.erase(fItems.begin() + Index);
  fUserChanged = true;
}

std::string TVXIPTCInfoList::GetStrings(int Index) const {
  if (!Valid(Index)) return {};
  const auto& d = fItems[static_cast<size_t>(Index)].Data;
  return std::string(d.begin(), d.end());
}

void TVXIPTCInfoList::SetStrings(int Index, const std::string& Value) {
  if (!Valid(Index)) return;
  fItems[static_cast<size_t>(Index)].Data = TextBytes(Value);
  fUserChanged = true;
}

const uint8_t* TVXIPTCInfoList::GetItemData(int Index) const {
  if (!Valid(Index)) return nullptr;
  return fItems[static_cast<size_t>(Index)].Data.data();
}

int TVXIPTCInfoList::GetItemLength(int Index) const {
  return Valid(Index) ? static_cast<int>(fItems[static_cast<size_t>(Index)].Data.size()) : 0;
}

int TVXIPTCInfoList::GetRecordNumber(int Index) const {
  return Valid(Index) ? fItems[static_cast<size_t>(Index)].RecordNumber : 0;
}

void TVXIPTCInfoList::SetRecordNumber(int Index, int Value) {
  if (!Valid(Index)) return;
  fItems[static_cast<size_t>(Index)].RecordNumber = Value;
  fUserChanged = true;
}

int TVXIPTCInfoList::GetDataSet(int Index) const {
  return Valid(Index) ? fItems[static_cast<size_t>(Index)].DataSet : 0;
}

void TVXIPTCInfoList::SetDataSet(int Index, int Value) {
  if (!Valid(Index)) return;
  fItems[static_cast<size_t>(Index)].DataSet = Value;
  fUserChanged = true;
}

bool TVXIPTCInfoList::LoadFromStandardBuffer(const void* Buffer, int BufferLength) {
  // The list is emptied before parsing, so a buffer holding no data sets leaves it empty and
  // returns false.
  fItems.clear();
  bool loaded = false;
  const auto* buf = static_cast<const uint8_t*>(Buffer);
  // A null buffer or a length of zero or less is parsed as zero bytes.
  const size_t len = (buf && BufferLength > 0) ? static_cast<size_t>(BufferLength) : 0;
  size_t p = 0;
  static const char kPhotoshop[] = "Photoshop 3.0";
  static const uint8_t kResource[] = {'8', 'B', 'I', 'M', 0x04, 0x04};
  // With the Photoshop prefix, p starts at the end, so nothing is parsed unless the 8BIM 04 04
  // signature is found; parsing then resumes right after it, and the scan below skips the resource
  // bytes up to the first marker.
  if (len >= 13 && std::memcmp(buf, kPhotoshop, 13) == 0) {
    p = len;
    for (size_t i = 0; i + sizeof kResource <= len; ++i)
      if (std::memcmp(buf + i, kResource, sizeof kResource) == 0) {
        p = i + sizeof kResource;
        break;
      }
  }
  while (p < len && buf[p] != 0x1C) ++p;
  while (p + 1 < len && buf[p + 1] == 0x1C) ++p;
  while (p < len && buf[p] == 0x1C) {
    if (len - p - 1 < 5) break;  // marker, record, data set and two length bytes at least
    const int record = buf[p + 1];
    const int dataset = buf[p + 2];
    size_t q = p + 5;
    // Big-endian 16-bit length: 1C 02 78 00 0B gives record 2, data set 120 and 11 data bytes.
    int64_t length = (int64_t(buf[p + 3]) << 8) | buf[p + 4];
    if (buf[p + 3] & 0x80) {  // extended data set: the 32-bit length follows
      if (q + 4 > len) break;
      length = (int64_t(buf[q]) << 24) | (int64_t(buf[q + 1]) << 16) | (int64_t(buf[q + 2]) << 8) | buf[q + 3];
      length = static_cast<int32_t>(static_cast<uint32_t>(length));
      q += 4;
    }
    length = std::llabs(length);
    // A data set whose data runs past the buffer ends parsing; items already read are kept and the
    // result stays true.
    if (static_cast<uint64_t>(length) > len - q) break;
    TItem item{record, dataset, std::vector<uint8_t>(buf + q, buf + q + length)};
    fItems.push_back(std::move(item));
    loaded = true;
    // The next data set must start right after this one's data; any byte other than 0x1C there
    // ends the loop.
    p = q + static_cast<size_t>(length);
  }
  // Cleared so a freshly parsed list counts as unchanged until it is edited.
  fUserChanged = false;
  return loaded;
}

std::vector<uint8_t> TVXIPTCInfoList::SaveToStandardBuffer() const {
  std::vector<uint8_t> out;
  for (const TItem& it : fItems) {
    if (it.RecordNumber < 0 || it.RecordNumber > 255 || it.DataSet < 0 || it.DataSet > 255) continue;
    const size_t n = it.Data.size();
    out.insert(out.end(), {0x1C, static_cast<uint8_t>(it.RecordNumber), static_cast<uint8_t>(it.DataSet)});
    // 32767 (7F FF) is the largest plain length, because the loader reads a set high bit as an
    // extended length.
    if (n <= 0x7FFF) {
      out.insert(out.end(), {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    } else {  // extended data set: the length of the length (4), then the length
      // For 40000 bytes this writes 80 04 00 00 9C 40, and the loader reads exactly those four
      // length bytes.
      out.insert(out.end(), {0x80, 0x04, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    }
    out.insert(out.end(), it.Data.begin(), it.Data.end());
  }
  return out;
}

void TVXIPTCInfoList::SaveToStream(TVXStream& Stream) const {
  WriteLE32(Stream, 0);
  WriteLE32(Stream, static_cast<uint32_t>(fItems.size()));
  for (const TItem& it : fItems) {
    WriteLE32(Stream, static_cast<uint32_t>(it.RecordNumber));
    WriteLE32(Stream, static_cast<uint32_t>(it.DataSet));
    WriteLE32(Stream, static_cast<uint32_t>(it.Data.size()));
    if (!it.Data.empty()) Stream.WriteBuffer(it.Data.data(), static_cast<int64_t>(it.Data.size()));
  }
}

void TVXIPTCInfoList::LoadFromStream(TVXStream& Stream) {
  fItems.clear();
  // Read only to move past it; its value is not checked.
  ReadLE32(Stream);  // reserved, 0
  const uint32_t count = ReadLE32(Stream);
  for (uint32_t i = 0; i < count; ++i) {
    TItem it;
    it.RecordNumber = static_cast<int32_t>(ReadLE32(Stream));
    it.DataSet = static_cast<int32_t>(ReadLE32(Stream));
    const uint32_t length = ReadLE32(Stream);
    // The length is checked against the bytes left in the stream before resizing, so a corrupt
    // count throws instead of allocating a huge buffer.
    if (length > static_cast<uint64_t>(std::max<int64_t>(Stream.Size() - Stream.Position(), 0)))
      throw EVXException("Stream read error");
    it.Data.resize(length);
    if (length) Stream.ReadBuffer(it.Data.data(), length);
    fItems.push_back(std::move(it));
  }
  // Unlike a standard load, a stream load marks the list as changed.
  fUserChanged = true;
}

}  // namespace vx
