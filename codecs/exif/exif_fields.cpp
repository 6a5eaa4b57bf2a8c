// The EXIF_ fields of the parameters record from the main, Exif, GPS and Interoperability
// directories, by the shared tag table (exif_tags.h) and the few tags it leaves out.
#include "codecs/exif/exif_fields.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "codecs/exif/exif_tags.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

constexpr int kExifIFDTag = 34665, kGpsIFDTag = 34853, kInteropIFDTag = 40965;
constexpr int kUserCommentTag = 37510, kMakerNoteTag = 37500, kGpsVersionTag = 0;

int32_t ClampInt(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Whether item Index of the tag is stored (an item past the count reads as the field's default).
bool HasItem(const TVXTIFFIFDReader& d, int Tag, uint64_t Index) {
  const int i = d.FindTAG(Tag);
  return i >= 0 && Index < d.GetDataNum(i);
}

int32_t Integer(TVXTIFFIFDReader& d, int Tag, int32_t Default, uint64_t Index = 0) {
  return HasItem(d, Tag, Index) ? ClampInt(d.ReadInteger(Tag, Default, Index)) : Default;
}

double Rational(TVXTIFFIFDReader& d, int Tag, double Default, uint64_t Index = 0) {
  return HasItem(d, Tag, Index) ? d.ReadRational(Tag, Index, Default) : Default;
}

double URational(TVXTIFFIFDReader& d, int Tag, double Default, uint64_t Index = 0) {
  return HasItem(d, Tag, Index) ? d.ReadURational(Tag, Index, Default) : Default;
}

// Sets up Sub, empty, to read directories of Main's stream exactly as Main does.
void SetUpLike(const TVXTIFFIFDReader& Main, TVXTIFFIFDReader& Sub) {
  Sub.SetStream(Main.Stream());
  Sub.SetLittleEndian(Main.LittleEndian());
  Sub.SetStreamBase(Main.StreamBase());
  Sub.SetIsBigTIFF(Main.IsBigTIFF());
  Sub.Clear();
}

// Loads into Sub the directory at the offset stored in Main's tag; false when the tag is absent
// or 0 or no directory is there.
bool LoadSubIFD(TVXTIFFIFDReader& Main, int Tag, TVXTIFFIFDReader& Sub) {
  SetUpLike(Main, Sub);
  const int i = Main.FindTAG(Tag);
  if (i < 0) return false;
  const uint64_t at = Main.GetItem(i, 0);
  if (at == 0) return false;
  int count = 0;
  return Sub.ReadIFD(0, count, at);
}

// Fills the fields of directory Dir from d: every tag of the shared table.
void ReadTableFields(TVXExifDir Dir, TVXTIFFIFDReader& d, TIOParams& P) {
  for (const TVXExifTag& t : VXExifTags()) {
    if (t.Dir != Dir) continue;
    const auto def = static_cast<int32_t>(t.Default);
    switch (t.Kind) {
      case TVXExifKind::Text: t.SetText(P, d.ReadString(t.Tag)); break;
      case TVXExifKind::WideText: t.SetText(P, d.ReadWideString(t.Tag)); break;
      case TVXExifKind::Integer: t.SetNumber(P, Integer(d, t.Tag, def, t.Item)); break;
      case TVXExifKind::Real:
        t.SetNumber(P, t.Unsigned ? URational(d, t.Tag, t.Default, t.Item) : Rational(d, t.Tag, t.Default, t.Item));
        break;
      case TVXExifKind::IntegerText: t.SetText(P, std::to_string(Integer(d, t.Tag, def, t.Item))); break;
    }
  }
}

void ReadMakerNote(TVXTIFFIFDReader& d, TIOParams& P) {
  TVXEXIFMakerNote& note = P.EXIF_MakerNote();
  note.Clear();
  if (VXGlobalSettings().EXIFMakerNotesHandling() == vxmhDiscard) return;
  const int i = d.FindTAG(kMakerNoteTag);
  if (i < 0 || d.GetDataNum(i) == 0) return;
  // Data that does not lie wholly inside the stream reads as absent.
  std::vector<uint8_t> data = d.ReadRawData(kMakerNoteTag);
  if (data.empty()) return;
  if (data.size() > d.GetDataNum(i)) data.resize(static_cast<size_t>(d.GetDataNum(i)));
  note.Data = std::move(data);
  note.LittleEndian = d.LittleEndian();
  // Where the bytes lie in the stream: after the base at the entry's offset (a note of up to
  // four bytes sits in the entry itself and has no offset of its own).
  note.DataPosition = d.DataInside(i) ? 0 : d.StreamBase() + static_cast<int64_t>(d.GetDataPos(i));
}

void ReadExifFields(TVXTIFFIFDReader& d, TIOParams& P) {
  ReadTableFields(TVXExifDir::Exif, d, P);
  std::string code, text;
  if (d.FindTAG(kUserCommentTag) >= 0) {
    std::vector<uint8_t> value = d.ReadRawData(kUserCommentTag);
    const int i = d.FindTAG(kUserCommentTag);
    if (value.size() > d.GetDataNum(i)) value.resize(static_cast<size_t>(d.GetDataNum(i)));
    VXExifUserComment(value, d.LittleEndian(), code, text);
  }
  P.SetEXIF_UserCommentCode(code);
  P.SetEXIF_UserComment(text);
  ReadMakerNote(d, P);
}

void ReadGpsFields(TVXTIFFIFDReader& d, TIOParams& P) {
  std::vector<uint8_t> version = d.ReadRawData(kGpsVersionTag);
  if (version.empty()) version = {2, 2, 0, 0};
  std::string v;
  for (size_t k = 0; k < version.size(); ++k) v += (k ? "." : "") + std::to_string(version[k]);
  P.SetEXIF_GPSVersionID(v);
  ReadTableFields(TVXExifDir::Gps, d, P);
  P.AdjustGPSCoordinates();
}

}  // namespace

void VXExifLocateIFDs(TVXTIFFIFDReader& Main, bool IsExifBlock, TVXTIFFIFDReader& Exif, TVXTIFFIFDReader& Gps,
                      TVXTIFFIFDReader& Interop, TIOParams& P) {
  const bool exifLoaded = LoadSubIFD(Main, kExifIFDTag, Exif);
  if (exifLoaded) P.SetEXIF_HasEXIFData(true);
  if (!exifLoaded && IsExifBlock) Exif.Assign(Main);
  LoadSubIFD(Main, kGpsIFDTag, Gps);
  // From the Exif directory, or from directory 0 standing in for it.
  LoadSubIFD(Exif, kInteropIFDTag, Interop);
}

void VXExifReadFields(TVXTIFFIFDReader& Main, TVXTIFFIFDReader& Exif, TVXTIFFIFDReader& Gps, TVXTIFFIFDReader& Interop,
                      TIOParams& P) {
  ReadTableFields(TVXExifDir::Main, Main, P);
  ReadExifFields(Exif, P);
  if (Gps.NumTags() > 0) ReadGpsFields(Gps, P);
  ReadTableFields(TVXExifDir::Interop, Interop, P);
}

void VXExifUserComment(const std::vector<uint8_t>& Value, bool LittleEndian, std::string& Code, std::string& Text) {
  static const char kUnicode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
  static const char kAscii[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
  static const char kJis[8] = {'J', 'I', 'S', 0, 0, 0, 0, 0};
  static const char kUndefined[8] = {};
  Text.clear();
  if (Value.size() <= 8) {
    Code.assign(kUnicode, 8);
    return;
  }
  Code.assign(reinterpret_cast<const char*>(Value.data()), 8);
  const uint8_t* rest = Value.data() + 8;
  const size_t n = Value.size() - 8;
  auto is = [&](const char* c) { return std::memcmp(Value.data(), c, 8) == 0; };
  if (is(kUnicode)) {
    std::vector<uint8_t> units(rest, rest + n);
    // A byte order mark says how the text was written; otherwise the block's byte order does.
    bool little = LittleEndian;
    size_t skip = 0;
    if (n >= 2 && ((rest[0] == 0xFF && rest[1] == 0xFE) || (rest[0] == 0xFE && rest[1] == 0xFF))) {
      little = rest[0] == 0xFF;
      skip = 1;
    }
    // An odd last byte is a unit of its own, its low byte.
    if (units.size() & 1) units.insert(little ? units.end() : units.end() - 1, 0);
    Text = VXUTF16ToUTF8(units.data() + 2 * skip, units.size() / 2 - skip, little);
  } else if (is(kAscii) || is(kJis) || is(kUndefined)) {
    Text.assign(reinterpret_cast<const char*>(rest), n);
  } else {
    Code.assign(kUndefined, 8);
    Text.assign(reinterpret_cast<const char*>(Value.data()), Value.size());
  }
}

}  // namespace vx
