// The record's own stream form (SaveToStream / LoadFromStream and the file forms).
//
// Layout, all integers little-endian:
//   "VXIOPARAMS" (10 bytes), version (u32, 1)
//   properties: count (u32), then per property its name and its text (as GetProperty gives it)
//   colour map: count (u32), then blue, green, red bytes per entry
//   dictionary: count (u32), then per entry key, kind (u8: 0 text, 1 integer, 2 double, 3 boolean), value
//   IPTC list (its own stream form), JPEG markers, DICOM tags (nested)
//   input, output and default ICC profile: present (u8) [, sRGB (u8), applied (u8), bytes]
//   imaging annotations: present (u8) [, bytes]; the library's annotations: bytes
//   TIFF Photoshop image resources, image source data: bytes each
//   Exif maker note: bytes, little-endian (u8), stream position (i64)
//   Exif thumbnail: present (u8) [, width, height (i32), pixel format (u8), palette count (u32) and
//   entries, rows of the bitmap's row length]
// Texts and byte blocks are a u32 length followed by the bytes.
#include <cstring>
#include <exception>

#include "base/exception.h"
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/io_params_props.h"

namespace vx {

namespace {

// The ten signature bytes, with no terminator. LoadFromStream compares them with memcmp before
// reading anything else.
constexpr char kMagic[10] = {'V', 'X', 'I', 'O', 'P', 'A', 'R', 'A', 'M', 'S'};
// LoadFromStream accepts only this exact value.
constexpr uint32_t kVersion = 1;
// The single message used for every load failure, including exceptions from inner reads.
constexpr const char* kInvalidStream =
    "Invalid TIOParams stream. You cannot use TIOParams.LoadFromStream or LoadFromFile to load "
    "parameters from image files.";

// Writes fixed-width integers by shifting, so the byte order is little-endian whatever the host's
// is.
class TWriter {
public:
  explicit TWriter(TVXStream& s) : fS(s) {}
  void U8(uint8_t v) { fS.WriteBuffer(&v, 1); }
  void U16(uint16_t v) { Bytes(2, v); }
  void U32(uint32_t v) { Bytes(4, v); }
  void I64(int64_t v) { Bytes(8, static_cast<uint64_t>(v)); }
  // A double's bit pattern is copied into a u64 and written little-endian like any other 8-byte
  // integer.
  void F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    Bytes(8, bits);
  }
  // Writes a u32 length followed by the bytes. Empty blocks are just the four-byte zero.
  void Blob(const void* data, size_t size) {
    U32(static_cast<uint32_t>(size));
    if (size) fS.WriteBuffer(data, static_cast<int64_t>(size));
  }
  void Str(const std::string& s) { Blob(s.data(), s.size()); }
  void Vec(const std::vector<uint8_t>& v) { Blob(v.data(), v.size()); }
  TVXStream& Stream() { return fS; }

private:
  // Lowest byte first: writing 0x01020304 with n 4 gives the bytes 04 03 02 01.
  void Bytes(int n, uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    fS.WriteBuffer(b, n);
  }
  TVXStream& fS;
};

// Mirrors TWriter field for field; every read must match the write order exactly, or every later
// field shifts.
class TReader {
public:
  explicit TReader(TVXStream& s) : fS(s) {}
  uint8_t U8() {
    uint8_t v;
    fS.ReadBuffer(&v, 1);
    return v;
  }
  uint16_t U16() { return static_cast<uint16_t>(Bytes(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Bytes(4)); }
  int64_t I64() { return static_cast<int64_t>(Bytes(8)); }
  double F64() {
    const uint64_t bits = Bytes(8);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  // Need runs before the allocation, so a corrupt length such as 0xFFFFFFFF with only a few bytes
  // left throws instead of reserving 4 GiB.
  std::vector<uint8_t> Vec() {
    const uint32_t n = U32();
    Need(n);
    std::vector<uint8_t> v(n);
    if (n) fS.ReadBuffer(v.data(), n);
    return v;
  }
  std::string Str() {
    const auto v = Vec();
    return std::string(v.begin(), v.end());
  }
  // Fails when fewer than n bytes remain (guards allocations sized by the stream).
  void Need(uint64_t n) {
    // The number of bytes left, taken from the stream's size minus its position.
    const int64_t left = fS.Size() - fS.Position();
    if (left < 0 || n > static_cast<uint64_t>(left)) throw EVXException(kInvalidStream);
  }
  TVXStream& Stream() { return fS; }

private:
  uint64_t Bytes(int n) {
    uint8_t b[8];
    fS.ReadBuffer(b, n);
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(b[i]) << (8 * i);
    return v;
  }
  TVXStream& fS;
};

// Writes each tag as group, element, VR text, data block and item count, then each item's tag list
// recursively.
void WriteTags(TWriter& w, const TVXDICOMTags& tags) {
  w.U32(static_cast<uint32_t>(tags.Tags.size()));
  for (const TVXDICOMTag& t : tags.Tags) {
    w.U16(t.Group);
    w.U16(t.Element);
    w.Str(t.VR);
    w.Blob(t.Data.data(), t.Data.size());
    w.U32(static_cast<uint32_t>(t.Items.size()));
    for (const TVXDICOMTags& item : t.Items) WriteTags(w, item);
  }
}

// Nesting deeper than 64 levels is rejected, which bounds the recursion for crafted streams.
void ReadTags(TReader& r, TVXDICOMTags& tags, int depth) {
  if (depth > 64) throw EVXException(kInvalidStream);
  const uint32_t n = r.U32();
  // 16 is 2 (group) + 2 (element) + 4 (VR length) + 4 (data length) + 4 (item count), all with
  // empty contents.
  r.Need(uint64_t(n) * 16);  // the smallest tag takes 16 bytes
  tags.Tags.resize(n);
  for (TVXDICOMTag& t : tags.Tags) {
    t.Group = r.U16();
    t.Element = r.U16();
    t.VR = r.Str();
    t.Data = r.Vec();
    const uint32_t items = r.U32();
    // Each nested item holds at least its own u32 tag count, hence 4 bytes per item.
    r.Need(uint64_t(items) * 4);
    t.Items.resize(items);
    for (TVXDICOMTags& item : t.Items) ReadTags(r, item, depth + 1);
  }
}

// A presence byte, then the sRGB and applied flags and the raw profile bytes, which are written
// even for sRGB.
void WriteICC(TWriter& w, const TVXICC* icc) {
  w.U8(icc ? 1 : 0);
  if (!icc) return;
  w.U8(icc->IsSRGB() ? 1 : 0);
  w.U8(icc->IsApplied() ? 1 : 0);
  w.Vec(icc->Raw());
}

// All fields are read before the profile is touched, keeping the reader aligned. The raw bytes are
// ignored when the sRGB flag is set.
void ReadICC(TReader& r, TVXICC* (TIOParams::*get)(), TIOParams& p) {
  if (!r.U8()) return;
  const bool srgb = r.U8() != 0;
  const bool applied = r.U8() != 0;
  const auto raw = r.Vec();
  TVXICC* icc = (p.*get)();
  if (srgb)
    icc->LoadSRGB();
  else
    icc->LoadFromBuffer(raw.data(), raw.size());
  icc->SetApplied(applied);
}

}  // namespace

// Writes the sections in exactly the order LoadFromStream reads them.
void TIOParams::SaveToStream(TVXStream& Stream) const {
  TWriter w(Stream);
  Stream.WriteBuffer(kMagic, sizeof kMagic);
  w.U32(kVersion);

  // Only entries with Persist set and a setter are saved, which leaves out read-only keys, the
  // "Str" twins and the unpersisted Rule entries.
  std::vector<const TVXParamsProperty*> props;
  for (const TVXParamsProperty& p : VXParamsProperties())
    if (p.Persist && p.Set) props.push_back(&p);
  w.U32(static_cast<uint32_t>(props.size()));
  for (const TVXParamsProperty* p : props) {
    w.Str(p->Name);
    w.Str(p->Get(*this));
  }

  // The colour map is written blue, green, red per entry, three bytes each.
  w.U32(static_cast<uint32_t>(ColorMap().size()));
  for (const TRGB& c : ColorMap()) {
    w.U8(c.b);
    w.U8(c.g);
    w.U8(c.r);
  }

  const auto keys = Dict().Keys();
  w.U32(static_cast<uint32_t>(keys.size()));
  for (const std::string& k : keys) {
    const TVXDictValue& v = *Dict().Get(k);
    w.Str(k);
    // The kind byte is the variant's alternative index. The reader maps 0 to text, 1 to integer, 2
    // to double and 3 to boolean, so TVXDictValue's alternatives must keep that order.
    w.U8(static_cast<uint8_t>(v.index()));
    if (auto* s = std::get_if<std::string>(&v)) w.Str(*s);
    else if (auto* i = std::get_if<int64_t>(&v)) w.I64(*i);
    else if (auto* d = std::get_if<double>(&v)) w.F64(*d);
    else w.U8(std::get<bool>(v) ? 1 : 0);
  }

  // The IPTC list writes its own format directly onto the stream, between two TWriter sections.
  IPTC_Info().SaveToStream(Stream);

  w.U32(static_cast<uint32_t>(JPEG_MarkerList().Count()));
  for (int i = 0; i < JPEG_MarkerList().Count(); ++i) {
    w.U8(JPEG_MarkerList().MarkerType(i));
    w.Vec(JPEG_MarkerList().MarkerData(i));
  }

  WriteTags(w, DICOM_Tags());

  WriteICC(w, fInputICC.get());
  WriteICC(w, fOutputICC.get());
  WriteICC(w, fDefaultICC.get());

  w.U8(fImagingAnnot ? 1 : 0);
  if (fImagingAnnot) w.Vec(fImagingAnnot->Data());
  w.Vec(VantrixAnnot().Data());

  w.Vec(TIFF_PhotoshopImageResources());
  w.Vec(TIFF_PhotoshopImageSourceData());

  w.Vec(EXIF_MakerNote().Data);
  w.U8(EXIF_MakerNote().LittleEndian ? 1 : 0);
  w.I64(EXIF_MakerNote().DataPosition);

  // A present but empty thumbnail is written as 0 by 0 with no rows, though its format and palette
  // still follow.
  TVXBitmap* thumb = fEXIF_Bitmap.get();
  w.U8(thumb ? 1 : 0);
  if (thumb) {
    const int width = thumb->IsEmpty() ? 0 : thumb->Width();
    const int height = thumb->IsEmpty() ? 0 : thumb->Height();
    w.U32(static_cast<uint32_t>(width));
    w.U32(static_cast<uint32_t>(height));
    w.U8(static_cast<uint8_t>(thumb->PixelFormat()));
    const int pal = thumb->GetPaletteLength();
    w.U32(static_cast<uint32_t>(pal));
    for (int i = 0; i < pal; ++i) {
      const TRGB c = thumb->GetPalette(i);
      w.U8(c.b);
      w.U8(c.g);
      w.U8(c.r);
    }
    // Each row is written at its full Rowlen, padding included; the loader reads rows of the same
    // length.
    const int64_t rowlen = thumb->Rowlen();
    for (int y = 0; y < height; ++y) Stream.WriteBuffer(thumb->ScanLine(y), rowlen);
  }
}

// Any malformed or truncated stream ends in EVXException with kInvalidStream.
void TIOParams::LoadFromStream(TVXStream& Stream) {
  // Everything is read into a fresh record first, so a bad stream leaves this one unchanged.
  TIOParams tmp;
  try {
    TReader r(Stream);
    char magic[sizeof kMagic];
    // A short read or a different signature means the stream is not this format, e.g. an image
    // file.
    if (Stream.Read(magic, sizeof magic) != sizeof magic || std::memcmp(magic, kMagic, sizeof magic) != 0)
      throw EVXException(kInvalidStream);
    if (r.U32() != kVersion) throw EVXException(kInvalidStream);

    const uint32_t nprops = r.U32();
    // Every property needs at least its two u32 lengths, 8 bytes.
    r.Need(uint64_t(nprops) * 8);
    for (uint32_t i = 0; i < nprops; ++i) {
      const std::string name = r.Str();
      const std::string value = r.Str();
      // Names are matched exactly here, while SetProperty itself ignores case.
      bool known = false;
      for (const TVXParamsProperty& p : VXParamsProperties())
        if (p.Name == name) {
          known = true;
          break;
        }
      // Unknown names (from a later version) are skipped; a known one must take its value.
      if (known && !tmp.SetProperty(name, value)) throw EVXException(kInvalidStream);
    }

    const uint32_t ncolors = r.U32();
    // Three bytes per colour-map entry.
    r.Need(uint64_t(ncolors) * 3);
    tmp.ColorMap().resize(ncolors);
    for (TRGB& c : tmp.ColorMap()) {
      c.b = r.U8();
      c.g = r.U8();
      c.r = r.U8();
    }

    const uint32_t nkeys = r.U32();
    // Each dictionary entry needs at least a u32 key length and its kind byte, 5 bytes.
    r.Need(uint64_t(nkeys) * 5);
    for (uint32_t i = 0; i < nkeys; ++i) {
      const std::string key = r.Str();
      // Kinds other than 0 to 3 are rejected.
      switch (r.U8()) {
        case 0: tmp.Dict().Insert(key, r.Str()); break;
        case 1: tmp.Dict().Insert(key, r.I64()); break;
        case 2: tmp.Dict().Insert(key, r.F64()); break;
        case 3: tmp.Dict().Insert(key, r.U8() != 0); break;
        default: throw EVXException(kInvalidStream);
      }
    }

    tmp.IPTC_Info().LoadFromStream(Stream);
    // The list was filled by loading, so its user-changed flag is cleared.
    tmp.IPTC_Info().SetUserChanged(false);

    const uint32_t nmarkers = r.U32();
    // Each marker needs at least its type byte and u32 data length, 5 bytes.
    r.Need(uint64_t(nmarkers) * 5);
    for (uint32_t i = 0; i < nmarkers; ++i) {
      const uint8_t type = r.U8();
      const auto data = r.Vec();
      tmp.JPEG_MarkerList().AddMarker(type, data.data(), data.size());
    }

    ReadTags(r, tmp.DICOM_Tags(), 0);

    ReadICC(r, &TIOParams::InputICCProfile, tmp);
    ReadICC(r, &TIOParams::OutputICCProfile, tmp);
    ReadICC(r, &TIOParams::DefaultICCProfile, tmp);

    // The imaging annotation block is present only when the flag byte is non-zero, matching the
    // writer.
    if (r.U8()) {
      const auto data = r.Vec();
      tmp.ImagingAnnot()->LoadFromBuffer(data.data(), data.size());
    }
    {
      const auto data = r.Vec();
      tmp.VantrixAnnot().LoadFromBuffer(data.data(), data.size());
    }

    tmp.SetTIFF_PhotoshopImageResources(r.Vec());
    tmp.SetTIFF_PhotoshopImageSourceData(r.Vec());

    tmp.EXIF_MakerNote().Data = r.Vec();
    tmp.EXIF_MakerNote().LittleEndian = r.U8() != 0;
    tmp.EXIF_MakerNote().DataPosition = r.I64();

    if (r.U8()) {
      const auto width = static_cast<int32_t>(r.U32());
      const auto height = static_cast<int32_t>(r.U32());
      const auto pf = static_cast<TVXPixelFormat>(r.U8());
      // Sizes arrive as u32 and are cast to int32, so values above INT32_MAX turn negative and are
      // rejected here.
      if (width < 0 || height < 0 || pf >= VXPixelFormatCount) throw EVXException(kInvalidStream);
      const uint32_t pal = r.U32();
      r.Need(uint64_t(pal) * 3);
      std::vector<TRGB> palette(pal);
      for (TRGB& c : palette) {
        c.b = r.U8();
        c.g = r.U8();
        c.r = r.U8();
      }
      TVXBitmap* thumb = tmp.EXIF_Bitmap();
      // With a zero size or vxnull format no bitmap is allocated and no rows are read; the palette
      // has already been consumed.
      if (width > 0 && height > 0 && pf != vxnull) {
        // A first size check from the pixel bits, e.g. 100 by 50 at 24 bits needs 15000 bytes,
        // before allocation. The exact check with Rowlen follows.
        r.Need(uint64_t(width) * height * BitsOf(pf) / 8);
        if (!thumb->Allocate(width, height, pf)) throw EVXException(kInvalidStream);
        const int64_t rowlen = thumb->Rowlen();
        r.Need(uint64_t(rowlen) * height);
        for (int y = 0; y < height; ++y) Stream.ReadBuffer(thumb->ScanLine(y), rowlen);
        // Palette entries beyond the allocated bitmap's own palette length are dropped.
        for (uint32_t i = 0; i < pal && static_cast<int>(i) < thumb->GetPaletteLength(); ++i)
          thumb->SetPalette(static_cast<int>(i), palette[i]);
      }
    }
  } catch (const std::exception&) {
    // Every failure inside, including EVXException, is reported with the same message. tmp is
    // discarded and this record keeps its state.
    throw EVXException(kInvalidStream);
  }

  // The coder hooks belong to the process, not to the file: keep this record's.
  const auto tiffDecomp = TIFF_LZWDecompFunc();
  const auto tiffComp = TIFF_LZWCompFunc();
  const auto gifDecomp = GIF_LZWDecompFunc();
  const auto gifComp = GIF_LZWCompFunc();
  // Assign copies tmp's coder hooks along with everything else, so this record's hooks, saved just
  // above, are put back right after.
  Assign(tmp);
  SetTIFF_LZWDecompFunc(tiffDecomp);
  SetTIFF_LZWCompFunc(tiffComp);
  SetGIF_LZWDecompFunc(gifDecomp);
  SetGIF_LZWCompFunc(gifComp);
}

// fmCreate creates the file, or replaces an existing one, before the stream form is written.
void TIOParams::SaveToFile(const std::string& FileName) const {
  TVXFileStream f(FileName, fmCreate);
  SaveToStream(f);
}

// Opens the file read-only and loads through the same checks as any stream.
void TIOParams::LoadFromFile(const std::string& FileName) {
  TVXFileStream f(FileName, fmOpenRead);
  LoadFromStream(f);
}

}  // namespace vx
