// Writing the EXIF_ fields: directory entries from the shared tag table and the Exif block of a
// JPEG APP1 segment (see exif_write.h).
#include "codecs/exif/exif_write.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <span>

#include "codecs/exif/exif_tags.h"

namespace vx {

namespace {

// Pointer tags to the sub-directories; Pointer() writes each as a one-item LONG holding 0, and
// Build patches in the directory's offset once it is known.
constexpr uint16_t kExifIFDTag = 34665, kGpsIFDTag = 34853, kInteropIFDTag = 40965;
constexpr uint16_t kUserCommentTag = 37510, kMakerNoteTag = 37500, kExifVersionTag = 36864, kGpsVersionTag = 0;
constexpr uint16_t kXResolutionTag = 282, kYResolutionTag = 283, kResolutionUnitTag = 296;
constexpr uint16_t kCompressionTag = 259, kJpegOffsetTag = 513, kJpegLengthTag = 514;
constexpr uint16_t kComponentsTag = 37121;
constexpr uint16_t kOrientationTag = 274, kExifWidthTag = 40962, kExifHeightTag = 40963;
// Precedes the TIFF header in the APP1 payload. Build inserts it only after every offset is set,
// so all offsets count from the TIFF header.
constexpr char kIdentifier[6] = {'E', 'x', 'i', 'f', 0, 0};
// Bound for both terms of a fraction, so a numerator and denominator fit the 32-bit fields of
// RATIONAL and SRATIONAL.
constexpr int64_t kMaxTerm = INT32_MAX;

// ---- values in the block's byte order ----

struct TOrder {
  // True writes and reads "II" (low byte first) order, false "MM" (high byte first).
  bool Little = true;
  void Put16(std::vector<uint8_t>& v, uint32_t x) const {
    const uint8_t b[2] = {uint8_t(x), uint8_t(x >> 8)};
    v.push_back(Little ? b[0] : b[1]);
    v.push_back(Little ? b[1] : b[0]);
  }
  // Little takes the shifts 0, 8, 16, 24; big takes 24, 16, 8, 0, so the top byte comes first.
  void Put32(std::vector<uint8_t>& v, uint32_t x) const {
    for (int k = 0; k < 4; ++k) v.push_back(uint8_t(x >> (Little ? 8 * k : 24 - 8 * k)));
  }
  void Set16(uint8_t* p, uint32_t x) const {
    p[Little ? 0 : 1] = uint8_t(x);
    p[Little ? 1 : 0] = uint8_t(x >> 8);
  }
  void Set32(uint8_t* p, uint32_t x) const {
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(x >> (Little ? 8 * k : 24 - 8 * k));
  }
  uint32_t Get16(const uint8_t* p) const { return Little ? p[0] | p[1] << 8 : p[1] | p[0] << 8; }
  uint32_t Get32(const uint8_t* p) const {
    return Little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                  : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
  }
};

// The fraction nearest v whose terms fit 31 bits: the last convergent of v's continued fraction
// within that bound (it stops at v itself when v is such a fraction). False for a value beyond it.
bool Fraction(double v, int64_t& Num, int64_t& Den) {
  // NaN, infinities and magnitudes over 2^31-1 fail here; TableEntry then drops the tag and
  // RationalEntry writes 0/1.
  if (!std::isfinite(v) || std::fabs(v) > double(kMaxTerm)) return false;
  const double a = std::fabs(v);
  // h and k hold the last two convergents' numerators and denominators, seeded as 0/1 and 1/0 for
  // the recurrence h2 = q*h1 + h0.
  int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
  double x = a;
  Num = int64_t(std::floor(a));
  Den = 1;
  // At most 64 terms, so a value that never matches exactly still ends.
  for (int i = 0; i < 64; ++i) {
    const double whole = std::floor(x);
    if (whole > double(kMaxTerm)) break;
    const auto q = int64_t(whole);
    // Example v = 2.5: q = 2 gives 2/1; the rest 0.5 gives x = 2, q = 2, h2 = 2*2+1 = 5, k2 =
    // 2*1+0 = 2, and 5/2 equals v, so the loop stops.
    const int64_t h2 = q * h1 + h0, k2 = q * k1 + k0;
    // Breaking before the assignment keeps the previous convergent, the last one whose terms are
    // within the bound.
    if (h2 > kMaxTerm || k2 > kMaxTerm) break;
    h0 = h1, h1 = h2, k0 = k1, k1 = k2;
    Num = h1;
    Den = k1;
    if (double(h1) / double(k1) == a) break;
    const double rest = x - whole;
    // A rest of zero means x was whole, so there is no further term to take.
    if (rest <= 0) break;
    x = 1.0 / rest;
  }
  // The work is done on the magnitude; the sign goes back on the numerator only, so Den stays
  // positive.
  if (v < 0) Num = -Num;
  return true;
}

// UTF-8 text as UTF-16 units in the given byte order (bytes that are not UTF-8 become U+FFFD).
std::vector<uint8_t> Utf16(const std::string& s, bool Little) {
  std::vector<uint8_t> out;
  auto unit = [&](uint32_t u) {
    out.push_back(uint8_t(Little ? u : u >> 8));
    out.push_back(uint8_t(Little ? u >> 8 : u));
  };
  for (size_t i = 0; i < s.size();) {
    const auto c = uint8_t(s[i]);
    // Sequence length from the lead byte: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
    // continuation or other byte gives 0 and fails below.
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    uint32_t cp = n == 1 ? c : n == 2 ? c & 31u : n == 3 ? c & 15u : c & 7u;
    // A sequence cut off by the end of the string also fails.
    bool ok = n > 0 && i + size_t(n) <= s.size();
    for (int k = 1; ok && k < n; ++k) {
      const auto t = uint8_t(s[i + size_t(k)]);
      ok = (t >> 6) == 2;
      cp = cp << 6 | (t & 63u);
    }
    // Failing sequences and surrogate code points give one U+FFFD for the lead byte and resume at
    // the next byte, so each stray continuation byte after it gets its own U+FFFD.
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
      unit(0xFFFD);
      ++i;
      continue;
    }
    // Example U+1F600: cp - 0x10000 = 0xF600, high unit 0xD800 + 0x3D = 0xD83D, low unit 0xDC00 +
    // 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
    i += size_t(n);
  }
  return out;
}

// The largest value an integer of the type holds.
int64_t TypeMax(uint16_t Type) {
  // Any type other than SHORT or LONG is treated as one byte.
  switch (Type) {
    case kVXTiffShort: return 65535;
    case kVXTiffLong: return UINT32_MAX;
    default: return 255;  // BYTE, UNDEFINED
  }
}

// The entry of one tag of the table: its fields T (one per item). False when it is not written:
// every item at its default; Dropped gets the tag when its value does not fit its type.
bool TableEntry(std::span<const TVXExifTag> T, const TIOEXIFParams& P, const TOrder& O, TVXExifEntry& E,
                std::vector<uint16_t>& Dropped) {
  // T is the run of table rows sharing one directory and tag; Kind, Type, Count and Trim are taken
  // from its first row for all of them.
  const TVXExifTag& first = T.front();
  E.Tag = first.Tag;
  E.Type = first.Type;
  E.Value.clear();
  switch (first.Kind) {
    case TVXExifKind::Text: {
      const std::string& s = first.GetText(P);
      if (s.empty()) return false;
      E.Value.assign(s.begin(), s.end());
      // Only ASCII gets a terminating NUL; UNDEFINED text is written as its bytes alone.
      if (first.Type == kVXTiffAscii) E.Value.push_back(0);
      E.Count = uint32_t(E.Value.size());
      return true;
    }
    case TVXExifKind::WideText: {
      const std::string& s = first.GetText(P);
      if (s.empty()) return false;
      E.Value = Utf16(s, true);  // the XP tags are little-endian in either byte order
      // The two zero bytes are the closing NUL unit, counted in Count.
      E.Value.push_back(0);
      E.Value.push_back(0);
      E.Count = uint32_t(E.Value.size());
      return true;
    }
    case TVXExifKind::IntegerText: {
      const std::string& s = first.GetText(P);
      if (s.empty()) return false;
      int v = -1;
      // The text must be a whole decimal number from 0 to 255: "1" writes byte 1, while "1a" or
      // "300" puts the tag in Dropped.
      const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
      if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < 0 || v > 255) {
        Dropped.push_back(first.Tag);
        return false;
      }
      E.Value.push_back(uint8_t(v));
      E.Count = 1;
      return true;
    }
    case TVXExifKind::Integer:
    case TVXExifKind::Real: break;
  }
  // Items start at 0.0, so an item with no field of its own is written as 0; rows whose Item is
  // beyond Count are ignored.
  std::vector<double> items(first.Count, 0.0);
  int last = -1;
  for (const TVXExifTag& t : T) {
    if (t.Item >= first.Count) continue;
    items[t.Item] = t.GetNumber(P);
    // last ends as the highest item that differs from its default, or -1.
    if (items[t.Item] != t.Default) last = std::max(last, int(t.Item));
  }
  // All items at their defaults: the tag is not written at all.
  if (last < 0) return false;
  // Trim example: Count 4 with only items 0 and 1 off their defaults gives n = 2 and Count 2;
  // without Trim all four are written.
  const size_t n = first.Trim ? size_t(last) + 1 : items.size();
  items.resize(n);
  E.Count = uint32_t(n);
  if (first.Kind == TVXExifKind::Integer) {
    for (double v : items) {
      // A negative, fractional or too large item (NaN too, failing every comparison) drops the
      // whole tag, not just that item.
      if (!(v >= 0 && v <= double(TypeMax(first.Type)) && v == std::floor(v))) {
        Dropped.push_back(first.Tag);
        return false;
      }
      const auto x = uint32_t(v);
      if (first.Type == kVXTiffShort) O.Put16(E.Value, x);
      else if (first.Type == kVXTiffLong) O.Put32(E.Value, x);
      else E.Value.push_back(uint8_t(x));
    }
    return true;
  }
  // One negative item turns a RATIONAL into SRATIONAL, since the unsigned type cannot hold it.
  if (E.Type == kVXTiffRational && std::any_of(items.begin(), items.end(), [](double v) { return v < 0; }))
    E.Type = kVXTiffSRational;
  for (double v : items) {
    int64_t num = 0, den = 1;
    if (!Fraction(v, num, den)) {
      Dropped.push_back(first.Tag);
      return false;
    }
    // The cast through int32_t writes a negative numerator as two's complement; Fraction keeps the
    // denominator positive.
    O.Put32(E.Value, uint32_t(int32_t(num)));
    O.Put32(E.Value, uint32_t(den));
  }
  return true;
}

// The user comment: the 8-byte character code and the text, UTF-16 in the block's byte order for
// "UNICODE", the bytes as they are for the others. Without a code, ASCII text is stated as ASCII
// and other text as Unicode.
bool UserComment(const TIOEXIFParams& P, const TOrder& O, TVXExifEntry& E) {
  const std::string& text = P.EXIF_UserComment();
  std::string code = P.EXIF_UserCommentCode();
  if (code.empty() && text.empty()) return false;
  // With every byte below 0x80 the code is ASCII, otherwise UNICODE.
  if (code.empty())
    code = std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; }) ? std::string("ASCII\0\0\0", 8)
                                                                                           : std::string("UNICODE\0", 8);
  // A shorter code is padded with NULs to 8 bytes, a longer one cut to 8.
  code.resize(8, '\0');
  E.Tag = kUserCommentTag;
  E.Type = kVXTiffUndefined;
  E.Value.assign(code.begin(), code.end());
  // Unlike the XP tags, this text follows the block's own byte order.
  if (code == std::string("UNICODE\0", 8)) {
    const std::vector<uint8_t> units = Utf16(text, O.Little);
    E.Value.insert(E.Value.end(), units.begin(), units.end());
  } else {
    E.Value.insert(E.Value.end(), text.begin(), text.end());
  }
  E.Count = uint32_t(E.Value.size());
  return true;
}

// The GPS version's bytes from its text "2.2.0.0"; 2.2.0.0 when empty or not such a text.
std::vector<uint8_t> GpsVersion(const std::string& s, bool& Bad) {
  std::vector<uint8_t> out;
  Bad = false;
  const char* p = s.data();
  const char* end = p + s.size();
  while (!s.empty() && p < end && out.size() < 16) {
    int v = -1;
    const auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc() || v < 0 || v > 255 || (r.ptr != end && *r.ptr != '.')) {
      out.clear();
      Bad = true;
      break;
    }
    out.push_back(uint8_t(v));
    // Steps over the dot, or stops at the end.
    p = r.ptr == end ? end : r.ptr + 1;
  }
  if (out.empty()) out = {2, 2, 0, 0};
  return out;
}

bool ByTag(const TVXExifEntry& a, const TVXExifEntry& b) { return a.Tag < b.Tag; }

TVXExifDirectories Entries(const TIOEXIFParams& P, const TOrder& O, std::vector<uint16_t>& Dropped) {
  TVXExifDirectories d;
  const std::span<const TVXExifTag> table = VXExifTags();
  for (size_t i = 0; i < table.size();) {
    size_t j = i + 1;
    while (j < table.size() && table[j].Dir == table[i].Dir && table[j].Tag == table[i].Tag) ++j;
    TVXExifEntry e;
    if (TableEntry(table.subspan(i, j - i), P, O, e, Dropped)) {
      switch (table[i].Dir) {
        case TVXExifDir::Main: d.Main.push_back(std::move(e)); break;
        case TVXExifDir::Exif: d.Exif.push_back(std::move(e)); break;
        case TVXExifDir::Gps: d.Gps.push_back(std::move(e)); break;
        case TVXExifDir::Interop: d.Interop.push_back(std::move(e)); break;
      }
    }
    i = j;
  }
  TVXExifEntry e;
  // These are appended after the table entries and put in tag order by the sort at the end.
  if (UserComment(P, O, e)) d.Exif.push_back(std::move(e));
  if (!P.EXIF_MakerNote().IsEmpty()) {
    const TVXEXIFMakerNote& note = P.EXIF_MakerNote();
    d.Exif.push_back(TVXExifEntry{kMakerNoteTag, kVXTiffUndefined, uint32_t(note.Data.size()), note.Data});
    // The offset the note was read from, which PutDirectory tries to place it at again.
    d.MakerNotePosition = note.DataPosition;
  }
  // A version of 0232 is added whenever the table gives none.
  if (std::none_of(d.Exif.begin(), d.Exif.end(), [](const TVXExifEntry& x) { return x.Tag == kExifVersionTag; }))
    d.Exif.push_back(TVXExifEntry{kExifVersionTag, kVXTiffUndefined, 4, {'0', '2', '3', '2'}});
  // The GPS version goes in only with other GPS entries; bad text reports tag 0 in Dropped yet
  // still writes 2.2.0.0.
  if (!d.Gps.empty()) {
    bool bad = false;
    std::vector<uint8_t> v = GpsVersion(P.EXIF_GPSVersionID(), bad);
    if (bad) Dropped.push_back(kGpsVersionTag);
    d.Gps.push_back(TVXExifEntry{kGpsVersionTag, kVXTiffByte, uint32_t(v.size()), std::move(v)});
  }
  // Each directory must be in ascending tag order; stable_sort keeps table order among equal tags.
  for (auto* dir : {&d.Main, &d.Exif, &d.Gps, &d.Interop}) std::stable_sort(dir->begin(), dir->end(), ByTag);
  return d;
}

// ---- the block ----

TVXExifEntry Pointer(uint16_t Tag, const TOrder& O) {
  // The 0 is a placeholder that Build overwrites with a directory offset.
  TVXExifEntry e{Tag, kVXTiffLong, 1, {}};
  O.Put32(e.Value, 0);
  return e;
}

TVXExifEntry RationalEntry(uint16_t Tag, double v, const TOrder& O) {
  TVXExifEntry e{Tag, kVXTiffRational, 1, {}};
  int64_t num = 0, den = 1;
  // An unrepresentable or negative value is written as 0/1.
  if (!Fraction(v, num, den) || num < 0) num = 0, den = 1;
  O.Put32(e.Value, uint32_t(num));
  O.Put32(e.Value, uint32_t(den));
  return e;
}

TVXExifEntry ShortEntry(uint16_t Tag, uint32_t v, const TOrder& O) {
  TVXExifEntry e{Tag, kVXTiffShort, 1, {}};
  O.Put16(e.Value, v);
  return e;
}

struct TBlock {
  TOrder O;
  std::vector<uint8_t> B;  // the TIFF block, its header at 0
  // Pads to an even length, so the next directory or value starts on a word boundary.
  void Align() {
    if (B.size() & 1) B.push_back(0);
  }
};

// Appends a directory of the entries (in tag order) and its values at the end of the block:
// values of more than 4 bytes follow the directory, word-aligned, the entry with tag Last (0: none)
// after all others, at offset LastAt when the block then stays within Limit. Slots gets the
// offset of each entry's value field, NextSlot that of the next-directory offset. Returns the
// directory's offset.
uint32_t PutDirectory(TBlock& K, const std::vector<TVXExifEntry>& E, std::map<uint16_t, size_t>& Slots, size_t& NextSlot,
                      uint16_t Last = 0, int64_t LastAt = 0, size_t Limit = 0) {
  K.Align();
  Slots.clear();
  const auto at = uint32_t(K.B.size());
  // Layout: a 2-byte count, 12 bytes per entry, then the 4-byte offset of the next directory.
  K.O.Put16(K.B, uint32_t(E.size()));
  for (const TVXExifEntry& e : E) {
    K.O.Put16(K.B, e.Tag);
    K.O.Put16(K.B, e.Type);
    K.O.Put32(K.B, e.Count);
    // Slots is keyed by tag, so two entries with one tag would share a slot.
    Slots[e.Tag] = K.B.size();
    uint8_t inline4[4] = {};
    // A value of up to 4 bytes sits in the entry, zero-padded; a longer one gets its offset
    // written here later.
    if (e.Value.size() <= 4) std::memcpy(inline4, e.Value.data(), e.Value.size());
    K.B.insert(K.B.end(), inline4, inline4 + 4);
  }
  NextSlot = K.B.size();
  K.O.Put32(K.B, 0);
  auto place = [&](const TVXExifEntry& e) {
    K.Align();
    // The slot is taken by offset rather than by pointer, because insert may reallocate B.
    K.O.Set32(K.B.data() + Slots[e.Tag], uint32_t(K.B.size()));
    K.B.insert(K.B.end(), e.Value.begin(), e.Value.end());
  };
  const TVXExifEntry* last = nullptr;
  for (const TVXExifEntry& e : E) {
    if (e.Value.size() <= 4) continue;
    // The Last entry is held back until every other value is placed.
    if (Last != 0 && e.Tag == Last) last = &e;
    else place(e);
  }
  if (last) {
    K.Align();
    // Zeros pad the block up to LastAt only when that is past the current end and the note then
    // ends within Limit. Example: block at 900, LastAt 1200, 300-byte note, Limit 65000: it is
    // placed at 1200; otherwise it follows directly.
    if (LastAt > int64_t(K.B.size()) && size_t(LastAt) + last->Value.size() <= Limit) K.B.resize(size_t(LastAt), 0);
    K.O.Set32(K.B.data() + Slots[last->Tag], uint32_t(K.B.size()));
    K.B.insert(K.B.end(), last->Value.begin(), last->Value.end());
  }
  return at;
}

// The block with or without the thumbnail and the maker note.
std::vector<uint8_t> Build(const TVXExifDirectories& D0, const TOrder& O, const TIOEXIFParams& P, double XRes, double YRes,
                           const std::vector<uint8_t>* Thumbnail, bool MakerNote) {
  // A copy, so each retry of Build starts from the same directories.
  TVXExifDirectories d = D0;
  if (!MakerNote)
    d.Exif.erase(std::remove_if(d.Exif.begin(), d.Exif.end(), [](const TVXExifEntry& e) { return e.Tag == kMakerNoteTag; }),
                 d.Exif.end());
  // The identifier is inserted in front later, so the limit for the TIFF block is 6 bytes less.
  const size_t limit = kVXJpegMaxSegment - sizeof kIdentifier;
  if (XRes > 0 && YRes > 0) {
    // Unit 3 (centimetres) only when the parameters ask for it, otherwise 2 (inches); with 3, 300
    // becomes 300/2.54, about 118.11.
    const int unit = P.EXIF_ResolutionUnit() == 3 ? 3 : 2;
    const double per = unit == 3 ? 2.54 : 1.0;
    d.Main.push_back(RationalEntry(kXResolutionTag, XRes / per, O));
    d.Main.push_back(RationalEntry(kYResolutionTag, YRes / per, O));
    d.Main.push_back(ShortEntry(kResolutionUnitTag, uint32_t(unit), O));
  }
  d.Main.push_back(Pointer(kExifIFDTag, O));
  if (!d.Gps.empty()) d.Main.push_back(Pointer(kGpsIFDTag, O));
  if (!d.Interop.empty()) d.Exif.push_back(Pointer(kInteropIFDTag, O));
  std::stable_sort(d.Main.begin(), d.Main.end(), ByTag);
  std::stable_sort(d.Exif.begin(), d.Exif.end(), ByTag);

  TBlock k;
  k.O = O;
  // Header: byte-order mark, 42, and offset 8 for IFD0, which follows the 8-byte header at once.
  k.B = {uint8_t(O.Little ? 'I' : 'M'), uint8_t(O.Little ? 'I' : 'M')};
  O.Put16(k.B, 42);
  O.Put32(k.B, 8);
  std::map<uint16_t, size_t> mainSlots, slots;
  size_t mainNext = 0, next = 0;
  PutDirectory(k, d.Main, mainSlots, mainNext);
  if (!d.Gps.empty()) {
    // The directory first: writing it may move the block.
    const uint32_t at = PutDirectory(k, d.Gps, slots, next);
    O.Set32(k.B.data() + mainSlots[kGpsIFDTag], at);
  }
  uint32_t interop = 0;
  // Written before the Exif directory; its offset is patched into the Exif directory's pointer
  // slot at the end.
  if (!d.Interop.empty()) interop = PutDirectory(k, d.Interop, slots, next);
  if (Thumbnail && !Thumbnail->empty()) {
    // IFD1 for the thumbnail: compression 6 (JPEG), 72 per inch, with offset and length
    // placeholders; it is linked from IFD0's next-directory slot.
    const std::vector<TVXExifEntry> one = {ShortEntry(kCompressionTag, 6, O), RationalEntry(kXResolutionTag, 72, O),
                                           RationalEntry(kYResolutionTag, 72, O), ShortEntry(kResolutionUnitTag, 2, O),
                                           Pointer(kJpegOffsetTag, O), Pointer(kJpegLengthTag, O)};
    std::map<uint16_t, size_t> thumbSlots;
    {
      // The directory first: writing it may move the block.
      const uint32_t at = PutDirectory(k, one, thumbSlots, next);
      O.Set32(k.B.data() + mainNext, at);
    }
    k.Align();
    // The thumbnail's bytes start at this aligned offset, and their size goes into the length
    // slot.
    O.Set32(k.B.data() + thumbSlots[kJpegOffsetTag], uint32_t(k.B.size()));
    O.Set32(k.B.data() + thumbSlots[kJpegLengthTag], uint32_t(Thumbnail->size()));
    k.B.insert(k.B.end(), Thumbnail->begin(), Thumbnail->end());
  }
  // The Exif directory last, so that its maker note can go to the offset it was read from.
  std::map<uint16_t, size_t> exifSlots;
  const uint32_t exif = PutDirectory(k, d.Exif, exifSlots, next, kMakerNoteTag, d.MakerNotePosition, limit);
  O.Set32(k.B.data() + mainSlots[kExifIFDTag], exif);
  if (interop) O.Set32(k.B.data() + exifSlots[kInteropIFDTag], interop);
  // Inserting at the front shifts the bytes but no offset, as they count from the TIFF header.
  k.B.insert(k.B.begin(), std::begin(kIdentifier), std::end(kIdentifier));
  return std::move(k.B);
}

}  // namespace

// Exposes Fraction outside this file.
bool VXExifFraction(double v, int64_t& Num, int64_t& Den) { return Fraction(v, Num, Den); }

TVXExifDirectories VXExifEntries(const TIOEXIFParams& P, bool LittleEndian, std::vector<uint16_t>& Dropped) {
  TOrder o;
  o.Little = LittleEndian;
  return Entries(P, o, Dropped);
}

bool VXExifHasData(const TIOEXIFParams& P) {
  if (P.EXIF_HasEXIFData() || !P.EXIF_MakerNote().IsEmpty() || !P.EXIF_UserComment().empty() ||
      !P.EXIF_UserCommentCode().empty())
    return true;
  for (const TVXExifTag& t : VXExifTags()) {
    // A row with a text getter counts when its text is not empty; any other row counts when its
    // number differs from the default.
    if (t.GetText ? !t.GetText(P).empty() : t.GetNumber(P) != t.Default) return true;
  }
  return false;
}

bool VXExifBuildBlock(const TIOEXIFParams& P, const TVXExifBlockInfo& Info, std::vector<uint8_t>& Out,
                      std::vector<std::string>& Warnings) {
  TOrder o;
  // Little-endian unless there is a maker note, in which case the block takes the note's byte
  // order.
  o.Little = P.EXIF_MakerNote().IsEmpty() || P.EXIF_MakerNote().LittleEndian;
  TIOEXIFParams q = P;
  // Without Exif data from a read file, defaults are filled in on the copy q; P is left as it is.
  // Size comes from Info only when both sides are 0; color space is 65535 with an ICC profile,
  // else 1.
  if (!P.EXIF_HasEXIFData()) {
    if (q.EXIF_ExifImageWidth() == 0 && q.EXIF_ExifImageHeight() == 0) {
      q.SetEXIF_ExifImageWidth(int32_t(Info.Width));
      q.SetEXIF_ExifImageHeight(int32_t(Info.Height));
    }
    if (q.EXIF_ColorSpace() == -1) q.SetEXIF_ColorSpace(Info.HasICCProfile ? 65535 : 1);
    if (q.EXIF_FlashPixVersion().empty()) q.SetEXIF_FlashPixVersion("0100");
    if (q.EXIF_YCbCrPositioning() == -1) q.SetEXIF_YCbCrPositioning(1);
  }
  std::vector<uint16_t> dropped;
  TVXExifDirectories d = Entries(q, o, dropped);
  const std::vector<uint8_t> components =
      Info.Components == 3 ? std::vector<uint8_t>{1, 2, 3, 0} : std::vector<uint8_t>{1, 0, 0, 0};
  d.Exif.push_back(TVXExifEntry{kComponentsTag, kVXTiffUndefined, 4, components});
  // Sorted again since the components entry was appended after Entries sorted.
  std::stable_sort(d.Exif.begin(), d.Exif.end(), ByTag);
  if (!dropped.empty()) {
    std::string tags;
    // Joined with commas, e.g. "tags 37377, 0".
    for (uint16_t t : dropped) tags += (tags.empty() ? "" : ", ") + std::to_string(t);
    Warnings.push_back("Exif tags whose values their type cannot hold were left out (tags " + tags + ")");
  }
  const bool note = !P.EXIF_MakerNote().IsEmpty();
  const double x = Info.XResolution, y = Info.YResolution;
  // Up to three builds: everything, then without the thumbnail, then also without the maker note;
  // each retry only while the block is still over kVXJpegMaxSegment.
  Out = Build(d, o, q, x, y, &Info.Thumbnail, true);
  if (Out.size() > kVXJpegMaxSegment && !Info.Thumbnail.empty()) {
    Warnings.push_back("the Exif thumbnail was left out: the Exif block would pass 64 KB");
    Out = Build(d, o, q, x, y, nullptr, true);
  }
  if (Out.size() > kVXJpegMaxSegment && note) {
    Warnings.push_back("the Exif maker note was left out: the Exif block would pass 64 KB");
    Out = Build(d, o, q, x, y, nullptr, false);
  }
  // False when even the smallest build is too large; Out still holds that build.
  return Out.size() <= kVXJpegMaxSegment;
}

bool VXExifPatchOrientation(std::vector<uint8_t>& Payload, int Orientation, uint32_t Width, uint32_t Height) {
  constexpr size_t base = sizeof kIdentifier;
  // The payload needs the 6-byte identifier and the 8-byte TIFF header. Values are rewritten in
  // place, so its size never changes.
  if (Payload.size() < base + 8 || std::memcmp(Payload.data(), kIdentifier, base) != 0) return false;
  uint8_t* t = Payload.data() + base;
  const size_t size = Payload.size() - base;
  TOrder o;
  if (t[0] == 'I' && t[1] == 'I') o.Little = true;
  else if (t[0] == 'M' && t[1] == 'M') o.Little = false;
  else return false;
  // The entry of Tag in the directory at Offset, or null.
  auto find = [&](uint32_t Offset, uint16_t Tag) -> uint8_t* {
    // Offsets below 8 would point into the header; size is at least 8 here, so size - 2 cannot
    // wrap.
    if (Offset < 8 || Offset > size - 2) return nullptr;
    const uint32_t n = o.Get16(t + Offset);
    // Computed in 64 bits so a large count cannot wrap past the bound.
    if (uint64_t(Offset) + 2 + uint64_t(n) * 12 > size) return nullptr;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t* e = t + Offset + 2 + 12 * i;
      if (o.Get16(e) == Tag) return e;
    }
    return nullptr;
  };
  // Sets a one-item SHORT or LONG entry held in the entry itself.
  auto set = [&](uint8_t* e, uint32_t v) {
    // Only one-item entries change; another type, or a SHORT given more than 65535, is left as it
    // was.
    if (!e || o.Get32(e + 4) != 1) return;
    const uint32_t type = o.Get16(e + 2);
    if (type == kVXTiffShort && v <= 65535) o.Set16(e + 8, v);
    else if (type == kVXTiffLong) o.Set32(e + 8, v);
  };
  const uint32_t ifd0 = o.Get32(t + 4);
  set(find(ifd0, kOrientationTag), uint32_t(Orientation));
  // Width and height change only when the Exif pointer is found; a missing tag is never added.
  if (const uint8_t* p = find(ifd0, kExifIFDTag)) {
    const uint32_t exif = o.Get32(p + 8);
    set(find(exif, kExifWidthTag), Width);
    set(find(exif, kExifHeightTag), Height);
  }
  // True once the header checks pass, whether or not any tag was found.
  return true;
}

}  // namespace vx
