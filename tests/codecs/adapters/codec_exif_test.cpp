// One Exif block, whatever file carries it: the same TIFF structure in a JPEG APP1 segment, a HEIC
// item, a WebP chunk, a JPEG XL box (plain and compressed) and a JP2 box gives the same EXIF_ and
// GPS fields, orientation, thumbnail and resolution. Damaged blocks load as the JPEG reader loads them, and the
// image loads with them; a container's wrapping that points past its block, or a block larger
// than a JPEG segment holds, leaves the Exif out and the image in.
#include <gtest/gtest.h>
#include <jxl/encode.h>
#include <libheif/heif.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codecs/exif/exif_container.h"
#include "codecs/exif/exif_write.h"
#include "io/io_params_props.h"
#include "io/vantrix_io.h"
#include "tests/codecs/exif_builder.h"
#include "tests/codecs/hostile_test_util.h"
#include "tests/codecs/jpeg_builder.h"
#include "tests/codecs/adapters/hostile_load.h"
#include "tests/codecs/adapters/platform_codec_util.h"
#include "tests/codecs/adapters/webp_builder.h"

using namespace vx;
using namespace vx::test;
using namespace vxtest;

namespace {

using TBytes = std::vector<uint8_t>;

constexpr int kW = 64, kH = 48;
const TBytes kIdentifier = {'E', 'x', 'i', 'f', 0, 0};

TBytes Cat(TBytes A, const TBytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}
TBytes BigEndian32(uint32_t V) { return {uint8_t(V >> 24), uint8_t(V >> 16), uint8_t(V >> 8), uint8_t(V)}; }

// ---- the containers -------------------------------------------------------------------------

TBytes JpegWith(const TBytes& APP1) {
  TJpegSpec s;
  s.Width = kW;
  s.Height = kH;
  s.WriteJFIF = false;  // no resolution of its own: the Exif one serves, as in the other containers
  s.Markers = {{0xE1, APP1}};
  return EncodeJpeg(s);
}

// An extended WebP file: VP8X announcing Exif, a lossless picture, the EXIF chunk.
TBytes WebPWith(const TBytes& Chunk) {
  return WebPFile({VP8XChunk(0x08, kW, kH), WebPChunk("VP8L", VP8LFlat(kW, kH)), WebPChunk("EXIF", Chunk)});
}

struct THeifFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
  void operator()(heif_image* i) const { heif_image_release(i); }
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};

// A HEIF file coded by libheif's encoder for Format (HEVC: a HEIC file, AV1: an AVIF file) whose
// primary image carries Items as its Exif items, in this order, each stored as given.
TBytes HeifWith(const std::vector<TBytes>& Items, heif_compression_format Format = heif_compression_HEVC) {
  std::unique_ptr<heif_context, THeifFree> ctx(heif_context_alloc());
  heif_encoder* enc = nullptr;
  if (heif_context_get_encoder_for_format(ctx.get(), Format, &enc).code != heif_error_Ok) return {};
  std::unique_ptr<heif_encoder, THeifFree> encoder(enc);
  heif_encoder_set_lossy_quality(enc, 50);
  heif_image* raw = nullptr;
  if (heif_image_create(kW, kH, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw).code != heif_error_Ok) return {};
  std::unique_ptr<heif_image, THeifFree> image(raw);
  heif_image_add_plane(raw, heif_channel_interleaved, kW, kH, 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
  for (int y = 0; y < kH; ++y) std::memset(plane + size_t(y) * size_t(stride), 90 + y, size_t(kW) * 3);
  heif_image_handle* h = nullptr;
  if (heif_context_encode_image(ctx.get(), raw, enc, nullptr, &h).code != heif_error_Ok) return {};
  std::unique_ptr<heif_image_handle, THeifFree> handle(h);
  for (const TBytes& item : Items)
    if (heif_context_add_generic_metadata(ctx.get(), h, item.data(), int(item.size()), "Exif", nullptr).code !=
        heif_error_Ok)
      return {};
  TBytes out;
  heif_writer writer = {1, [](heif_context*, const void* Data, size_t Size, void* User) {
                          auto* o = static_cast<TBytes*>(User);
                          o->insert(o->end(), static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size);
                          return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                        }};
  if (heif_context_write(ctx.get(), &writer, &out).code != heif_error_Ok) return {};
  return out;
}

// A JPEG XL container whose Exif boxes hold Boxes, in this order, stored as they are or
// Brotli-compressed.
TBytes JxlWith(const std::vector<TBytes>& Boxes, bool Compressed) {
  std::unique_ptr<JxlEncoder, void (*)(JxlEncoder*)> enc(JxlEncoderCreate(nullptr), &JxlEncoderDestroy);
  if (!enc || JxlEncoderUseContainer(enc.get(), JXL_TRUE) != JXL_ENC_SUCCESS ||
      JxlEncoderUseBoxes(enc.get()) != JXL_ENC_SUCCESS)
    return {};
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = kW;
  info.ysize = kH;
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  info.uses_original_profile = JXL_TRUE;
  JxlColorEncoding colour;
  JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
  if (JxlEncoderSetBasicInfo(enc.get(), &info) != JXL_ENC_SUCCESS ||
      JxlEncoderSetColorEncoding(enc.get(), &colour) != JXL_ENC_SUCCESS)
    return {};
  for (const TBytes& box : Boxes)
    if (JxlEncoderAddBox(enc.get(), "Exif", box.data(), box.size(), Compressed ? JXL_TRUE : JXL_FALSE) != JXL_ENC_SUCCESS)
      return {};
  JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
  JxlEncoderSetFrameLossless(frame, JXL_TRUE);
  const TBytes pixels(size_t(kW) * kH * 3, 120);
  const JxlPixelFormat format = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderAddImageFrame(frame, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS) return {};
  JxlEncoderCloseInput(enc.get());
  TBytes out(4096);
  uint8_t* next = out.data();
  size_t avail = out.size();
  for (;;) {
    const JxlEncoderStatus s = JxlEncoderProcessOutput(enc.get(), &next, &avail);
    if (s == JXL_ENC_SUCCESS) break;
    if (s != JXL_ENC_NEED_MORE_OUTPUT) return {};
    const size_t used = size_t(next - out.data());
    out.resize(out.size() * 2);
    next = out.data() + used;
    avail = out.size() - used;
  }
  out.resize(size_t(next - out.data()));
  return out;
}

// A JP2 file (the test files' RGB picture) with a "uuid" box holding Contents as its Exif block,
// put before the code stream's box.
TBytes Jp2With(const TBytes& Contents) {
  TBytes f = CodecBytes("rgba.jp2");
  size_t pos = 0;
  while (f.size() - pos >= 8 && std::memcmp(f.data() + pos + 4, "jp2c", 4) != 0) {
    const size_t len = size_t(f[pos]) << 24 | size_t(f[pos + 1]) << 16 | size_t(f[pos + 2]) << 8 | f[pos + 3];
    if (len < 8 || len > f.size() - pos) return {};
    pos += len;
  }
  if (f.size() - pos < 8) return {};
  const TBytes uuid = {'J', 'p', 'g', 'T', 'i', 'f', 'f', 'E', 'x', 'i', 'f', '-', '>', 'J', 'P', '2'};
  const TBytes header = Cat(BigEndian32(uint32_t(8 + uuid.size() + Contents.size())), {'u', 'u', 'i', 'd'});
  const TBytes box = Cat(Cat(header, uuid), Contents);
  f.insert(f.begin() + std::ptrdiff_t(pos), box.begin(), box.end());
  return f;
}

// A JPEG XR file of rgb.jxr's picture whose directory holds Dir's tags and sub-directories beside
// the picture's own entries, laid out by the Exif builder (its header then given JPEG XR's mark).
// Tiff receives the same structure under TIFF's mark, as a JPEG file's Exif block holds it.
TBytes JxrWith(const TExifDir& Dir, TBytes* Tiff = nullptr) {
  const TBytes f = CodecBytes("rgb.jxr");
  auto le32 = [&](size_t At) { return At + 4 <= f.size() ? uint32_t(f[At] | f[At + 1] << 8 | f[At + 2] << 16 | uint32_t(f[At + 3]) << 24) : 0u; };
  const size_t dir = le32(4);
  if (dir + 2 > f.size()) return {};
  const size_t n = size_t(f[dir] | f[dir + 1] << 8);
  std::vector<TExifTag> picture;
  size_t codedAt = 0, codedBytes = 0;
  for (size_t i = 0; i < n && dir + 14 + 12 * i <= f.size(); ++i) {
    const size_t e = dir + 2 + 12 * i;
    const uint16_t tag = uint16_t(f[e] | f[e + 1] << 8), type = uint16_t(f[e + 2] | f[e + 3] << 8);
    const uint32_t count = le32(e + 4);
    if (tag == 0xBCC0) {  // the coded picture's place: written below
      codedAt = le32(e + 8);
      continue;
    }
    if (tag == 0xBCC1) codedBytes = le32(e + 8);
    const size_t valueAt = tag == 0xBC01 ? le32(e + 8) : e + 8;  // the pixel format's 16 bytes lie apart
    const size_t valueBytes = tag == 0xBC01 ? 16 : 4;
    if (valueAt + valueBytes > f.size()) return {};
    picture.push_back({tag, type, {}, TBytes(f.begin() + std::ptrdiff_t(valueAt), f.begin() + std::ptrdiff_t(valueAt + valueBytes)), count});
  }
  if (codedAt == 0 || codedAt + codedBytes > f.size()) return {};
  TBytes block;
  for (uint32_t offset = 0;;) {  // the coded picture follows the structure, whose size the offset does not change
    TExifDir d = Dir;
    d.Tags.insert(d.Tags.end(), picture.begin(), picture.end());
    d.Num(0xBCC0, xLONG, {offset});
    block = TExifWriter(false, true).Build(d);
    if (offset == block.size()) break;
    offset = uint32_t(block.size());
  }
  if (Tiff) *Tiff = block;
  block[2] = 0xBC;
  block[3] = 0x01;
  return Cat(block, TBytes(f.begin() + std::ptrdiff_t(codedAt), f.begin() + std::ptrdiff_t(codedAt + codedBytes)));
}

// One way of carrying a TIFF structure: the file it makes.
struct TCarrier {
  const char* Name;
  std::function<TBytes(const TBytes& Tiff)> File;
};

const std::vector<TCarrier>& Carriers() {
  static const std::vector<TCarrier> carriers = {
      {"HEIC item", [](const TBytes& t) { return HeifWith({Cat(BigEndian32(0), t)}); }},
      {"AVIF item", [](const TBytes& t) { return HeifWith({Cat(BigEndian32(0), t)}, heif_compression_AV1); }},
      {"HEIC item with identifier", [](const TBytes& t) { return HeifWith({Cat(BigEndian32(6), Cat(kIdentifier, t))}); }},
      {"WebP chunk", [](const TBytes& t) { return WebPWith(t); }},
      {"WebP chunk with identifier", [](const TBytes& t) { return WebPWith(Cat(kIdentifier, t)); }},
      {"JPEG XL box", [](const TBytes& t) { return JxlWith({Cat(BigEndian32(0), t)}, false); }},
      {"JPEG XL compressed box", [](const TBytes& t) { return JxlWith({Cat(BigEndian32(0), t)}, true); }},
      {"JP2 box", [](const TBytes& t) { return Jp2With(t); }},
      {"JP2 box with identifier", [](const TBytes& t) { return Jp2With(Cat(kIdentifier, t)); }},
  };
  return carriers;
}

// ---- loading and comparing ------------------------------------------------------------------

struct TLoad {
  std::unique_ptr<TVantrixIO> IO = std::make_unique<TVantrixIO>();
  bool Ok = false;
  TIOParams& Params() { return IO->Params(); }
};

TLoad Load(const TBytes& File) {
  TLoad l;
  l.Ok = !File.empty() && l.IO->LoadFromBuffer(File.data(), int64_t(File.size()), fftUnknown);
  return l;
}

// Every EXIF_ (GPS included) property as text, and the resolution.
std::map<std::string, std::string> ExifFields(const TIOParams& P) {
  std::map<std::string, std::string> f;
  for (const std::string& key : VXParamsDeclaredNames())
    if (key.rfind("EXIF_", 0) == 0) f[key] = P.GetProperty(key);
  f["DpiX"] = std::to_string(P.DpiX());
  f["DpiY"] = std::to_string(P.DpiY());
  return f;
}

// The fields of Got that differ from Want's, as "key: got (want)" lines.
std::string Differences(const std::map<std::string, std::string>& Got, const std::map<std::string, std::string>& Want) {
  std::string d;
  for (const auto& [key, value] : Want) {
    const auto it = Got.find(key);
    const std::string got = it == Got.end() ? "(missing)" : it->second;
    if (got != value) d += key + ": " + got + " (" + value + ")\n";
  }
  return d;
}

// The thumbnail's size and pixels as bytes, for comparison.
TBytes ThumbnailBytes(TIOParams& P) {
  TVXBitmap* t = P.EXIF_Bitmap();
  TBytes b = {uint8_t(t->Width()), uint8_t(t->Height())};
  for (int y = 0; y < t->Height(); ++y)
    for (int x = 0; x < t->Width(); ++x) {
      const TRGB v = t->Pixels_vx24RGB(x, y);
      b.insert(b.end(), {v.r, v.g, v.b});
    }
  return b;
}

// Loads the TIFF structure as a JPEG file carries it and through every other carrier: each file
// loads with its picture and the same Exif fields and thumbnail as the JPEG file.
void ExpectSameAsJpeg(const std::string& Block, const TBytes& Tiff) {
  TLoad jpeg = Load(JpegWith(Cat(kIdentifier, Tiff)));
  ASSERT_TRUE(jpeg.Ok) << Block << ": " << jpeg.IO->LoadError();
  const auto want = ExifFields(jpeg.Params());
  const TBytes thumb = ThumbnailBytes(jpeg.Params());
  for (const TCarrier& c : Carriers()) {
    TLoad l = Load(c.File(Tiff));
    ASSERT_TRUE(l.Ok) << Block << " in a " << c.Name << ": " << l.IO->LoadError();
    EXPECT_FALSE(l.IO->VXBitmap()->IsEmpty()) << Block << " in a " << c.Name;
    EXPECT_EQ(Differences(ExifFields(l.Params()), want), "") << Block << " in a " << c.Name;
    EXPECT_TRUE(ThumbnailBytes(l.Params()) == thumb) << Block << " in a " << c.Name << ": thumbnail";
  }
}

// A camera's block as the Exif writer makes it: texts, rationals (signed too), integers, arrays,
// the user comment, Windows texts, GPS position and time, Interoperability, the orientation, a
// resolution per centimetre and a JPEG thumbnail.
TBytes RichBlock() {
  TIOParams p;
  p.SetEXIF_Make("Vantrix Optics");
  p.SetEXIF_Model("VX-7 Mark II");
  p.SetEXIF_Software("chromasplit 1.0");
  p.SetEXIF_Artist("A. Photographer");
  p.SetEXIF_Copyright("(c) 2026 A. Photographer");
  p.SetEXIF_ImageDescription("harbour at dusk");
  p.SetEXIF_DateTime("2026:12:14 09:30:00");
  p.SetEXIF_DateTimeOriginal("2026:12:14 09:29:58");
  p.SetEXIF_DateTimeDigitized("2026:12:14 09:29:59");
  p.SetEXIF_SubsecTimeOriginal("042");
  p.SetEXIF_Orientation(6);
  p.SetEXIF_ResolutionUnit(3);
  p.SetEXIF_ExposureTime(1.0 / 250);
  p.SetEXIF_FNumber(2.8);
  p.SetEXIF_ExposureBiasValue(-0.7);
  p.SetEXIF_BrightnessValue(-1.25);
  p.SetEXIF_FocalLength(35);
  p.SetEXIF_ISOSpeedRatings({400, 0});
  p.SetEXIF_Flash(16);
  p.SetEXIF_MeteringMode(5);
  p.SetEXIF_ExposureProgram(2);
  p.SetEXIF_WhiteBalance(1);
  p.SetEXIF_FocalLengthIn35mmFilm(52);
  p.SetEXIF_SubjectArea({100, 80, 40, 30});
  p.SetEXIF_WhitePoint({0.3127, 0.329});
  p.SetEXIF_LensModel("VX 35mm f/1.4");
  p.SetEXIF_BodySerialNumber("SN-000123");
  p.SetEXIF_XPTitle("Harbour");
  p.SetEXIF_XPKeywords("sea;boats");
  p.SetEXIF_XPRating(4);
  p.SetEXIF_UserCommentCode(std::string("ASCII\0\0\0", 8));
  p.SetEXIF_UserComment("taken from the pier");
  p.SetEXIF_GPSVersionID("2.3.0.0");
  p.SetEXIF_GPSLatitudeRef("N");
  p.SetEXIF_GPSLatitudeDegrees(48);
  p.SetEXIF_GPSLatitudeMinutes(51);
  p.SetEXIF_GPSLatitudeSeconds(29.5);
  p.SetEXIF_GPSLongitudeRef("W");
  p.SetEXIF_GPSLongitudeDegrees(2);
  p.SetEXIF_GPSLongitudeMinutes(17);
  p.SetEXIF_GPSLongitudeSeconds(40.25);
  p.SetEXIF_GPSAltitudeRef("1");
  p.SetEXIF_GPSAltitude(12.5);
  p.SetEXIF_GPSTimeStampHour(9);
  p.SetEXIF_GPSTimeStampMinute(29);
  p.SetEXIF_GPSTimeStampSecond(58);
  p.SetEXIF_GPSDateStamp("2026:12:14");
  p.SetEXIF_GPSMapDatum("WGS-84");
  p.SetEXIF_InteropIndex("R98");
  TVXExifBlockInfo info;
  info.XResolution = 300;
  info.YResolution = 150;
  info.Width = kW;
  info.Height = kH;
  TJpegSpec thumb;
  thumb.Width = 16;
  thumb.Height = 12;
  info.Thumbnail = EncodeJpeg(thumb);
  TBytes app1;
  std::vector<std::string> warnings;
  if (!VXExifBuildBlock(p, info, app1, warnings) || app1.size() < kIdentifier.size()) return {};
  return TBytes(app1.begin() + std::ptrdiff_t(kIdentifier.size()), app1.end());
}

// ---- damaged blocks -------------------------------------------------------------------------

TExifDir CameraDir() {
  TExifDir gps;
  gps.Text(1, std::string("N\0", 2)).Num(2, xRATIONAL, {48, 1, 51, 1, 2950, 100});
  TExifDir exif;
  exif.Num(33434, xRATIONAL, {1, 250}).Text(36867, std::string("2026:12:14 09:29:58\0", 20));
  TExifDir d;
  d.Text(271, std::string("Vantrix\0", 8)).Num(274, xSHORT, {8}).Sub(34665, exif).Sub(34853, gps);
  return d;
}

uint32_t Le32(const TBytes& B, size_t At) {
  return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8 | uint32_t(B[At + 2]) << 16 | uint32_t(B[At + 3]) << 24;
}
void PutLe32(TBytes& B, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) B[At + size_t(i)] = uint8_t(V >> (8 * i));
}
// The place of Tag's entry in the little-endian directory at Dir; 0 when it has none.
size_t EntryOf(const TBytes& B, size_t Dir, uint16_t Tag) {
  const size_t n = size_t(B[Dir]) | size_t(B[Dir + 1]) << 8;
  for (size_t i = 0; i < n; ++i) {
    const size_t e = Dir + 2 + 12 * i;
    if ((B[e] | B[e + 1] << 8) == Tag) return e;
  }
  return 0;
}

// TIFF structures that declare more than they hold, each from the camera directory above.
std::vector<std::pair<std::string, TBytes>> DamagedBlocks() {
  const TBytes good = TExifWriter(false, true).Build(CameraDir());
  const size_t ifd0 = Le32(good, 4);
  std::vector<std::pair<std::string, TBytes>> blocks;
  TBytes b = good;
  PutLe32(b, 4, 0x7FFFFFF0);  // directory 0 far past the end
  blocks.emplace_back("ifd0_past_end", b);
  b = TBytes(good.begin(), good.begin() + std::ptrdiff_t(ifd0 + 2 + 12 + 6));  // cut in its second entry
  blocks.emplace_back("ifd0_truncated", b);
  b = good;
  PutLe32(b, EntryOf(b, ifd0, 271) + 4, 0x7FFFFFFF);  // the make's count past the block
  blocks.emplace_back("make_count_past_end", b);
  b = good;
  PutLe32(b, EntryOf(b, ifd0, 34853) + 8, uint32_t(b.size()) - 4);  // GPS directory at the last bytes
  blocks.emplace_back("gps_ifd_at_end", b);
  b = good;
  const size_t exifDir = Le32(b, EntryOf(b, ifd0, 34665) + 8);
  b[exifDir] = 0xFF;  // the Exif directory declares 65535 entries
  b[exifDir + 1] = 0xFF;
  blocks.emplace_back("exif_ifd_count_past_end", b);
  b = good;
  PutLe32(b, EntryOf(b, Le32(b, EntryOf(b, ifd0, 34853) + 8), 2) + 4, 0x40000000);  // latitude count
  blocks.emplace_back("gps_latitude_count_past_end", b);
  return blocks;
}

class PlatformCodecExif : public PlatformCodecTest {};

}  // namespace

TEST_F(PlatformCodecExif, HEVCEncoderIsThere) {
  // The HEIC files of these tests are coded by libheif's HEVC encoder (x265 in this system).
  EXPECT_TRUE(heif_have_encoder_for_format(heif_compression_HEVC));
}

TEST_F(PlatformCodecExif, OneBlockGivesTheSameFieldsInEveryContainer) {
  const TBytes tiff = RichBlock();
  ASSERT_FALSE(tiff.empty());
  // What the JPEG file gives is the block's content, not defaults.
  TLoad jpeg = Load(JpegWith(Cat(kIdentifier, tiff)));
  ASSERT_TRUE(jpeg.Ok) << jpeg.IO->LoadError();
  TIOParams& p = jpeg.Params();
  EXPECT_EQ(p.EXIF_Model(), "VX-7 Mark II");
  EXPECT_EQ(p.EXIF_Orientation(), 6);
  EXPECT_DOUBLE_EQ(p.EXIF_ExposureTime(), 1.0 / 250);
  EXPECT_DOUBLE_EQ(p.EXIF_ExposureBiasValue(), -0.7);
  EXPECT_EQ(p.EXIF_XPTitle(), "Harbour");
  EXPECT_EQ(p.EXIF_UserComment(), "taken from the pier");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeSeconds(), 29.5);
  EXPECT_EQ(p.EXIF_GPSLongitudeRef(), "W");
  EXPECT_EQ(p.EXIF_InteropIndex(), "R98");
  // Stored per centimetre, given per inch.
  EXPECT_EQ(p.EXIF_ResolutionUnit(), 3);
  EXPECT_EQ(p.DpiX(), 300);
  EXPECT_EQ(p.DpiY(), 150);
  // The thumbnail, turned upright by the block's orientation.
  EXPECT_EQ(p.EXIF_Bitmap()->Width(), 12);
  EXPECT_EQ(p.EXIF_Bitmap()->Height(), 16);
  ExpectSameAsJpeg("the camera block", tiff);
}

TEST_F(PlatformCodecExif, DamagedBlocksLoadAsTheJpegReaderLoadsThem) {
  for (const auto& [name, tiff] : DamagedBlocks()) ExpectSameAsJpeg(name, tiff);
}

// A wrapping that points past its block, an empty block, and a block larger than a JPEG segment
// holds: the image loads, without Exif data; the too large block is named in the warnings.
TEST_F(PlatformCodecExif, WrappingsThatHoldNoBlockLeaveTheExifOut) {
  const TBytes tiff = TExifWriter(false, true).Build(CameraDir());
  TBytes large = tiff;
  large.resize(kVXExifMaxContainerBytes + 1, 0);
  const char* const kTooLarge = "the file's Exif block is larger than the 64 KB an Exif block may have: it was left out";
  struct {
    const char* Name;
    TBytes File;
    const char* Warning;
  } cases[] = {
      {"HEIC offset past the end", HeifWith({Cat(BigEndian32(0xFFFFFFF0), tiff)}), nullptr},
      {"HEIC offset to the end", HeifWith({Cat(BigEndian32(uint32_t(tiff.size())), tiff)}), nullptr},
      {"HEIC item of the offset alone", HeifWith({BigEndian32(0)}), nullptr},
      {"HEIC item too large", HeifWith({Cat(BigEndian32(0), large)}), kTooLarge},
      {"JPEG XL offset past the end", JxlWith({Cat(BigEndian32(0x7FFFFFFF), tiff)}, false), nullptr},
      {"JPEG XL compressed offset past the end", JxlWith({Cat(BigEndian32(0x7FFFFFFF), tiff)}, true), nullptr},
      {"JPEG XL box too large", JxlWith({Cat(BigEndian32(0), large)}, false), kTooLarge},
      {"JPEG XL compressed box too large", JxlWith({Cat(BigEndian32(0), large)}, true), kTooLarge},
      {"WebP chunk of the identifier alone", WebPWith(kIdentifier), nullptr},
      {"WebP chunk too large", WebPWith(large), kTooLarge},
      {"JP2 box of the identifier alone", Jp2With(kIdentifier), nullptr},
      {"JP2 box too large", Jp2With(large), kTooLarge},
  };
  for (const auto& c : cases) {
    TLoad l = Load(c.File);
    ASSERT_TRUE(l.Ok) << c.Name << ": " << l.IO->LoadError();
    EXPECT_FALSE(l.IO->VXBitmap()->IsEmpty()) << c.Name;
    EXPECT_FALSE(l.Params().EXIF_HasEXIFData()) << c.Name;
    EXPECT_EQ(l.Params().EXIF_Make(), "") << c.Name;
    const auto& w = l.Params().Warnings();
    const bool warned = std::find(w.begin(), w.end(), std::string(c.Warning ? c.Warning : "")) != w.end();
    EXPECT_EQ(warned, c.Warning != nullptr) << c.Name;
  }
}

// Of several Exif blocks, the first that loads gives the fields (as the first APP1 segment the
// loader accepts does in a JPEG file): one whose wrapping holds no block, or that is too large,
// leaves the next to be read.
TEST_F(PlatformCodecExif, FirstBlockThatLoadsIsTaken) {
  const TBytes camera = TExifWriter(false, true).Build(CameraDir());
  TExifDir other;
  other.Text(271, std::string("Other\0", 6));
  const TBytes second = Cat(BigEndian32(0), TExifWriter(false, true).Build(other));
  TBytes large = camera;
  large.resize(kVXExifMaxContainerBytes + 1, 0);
  const TBytes pastEnd = Cat(BigEndian32(0xFFFFFFF0), camera);
  struct {
    const char* Name;
    TBytes File;
    const char* Make;
  } cases[] = {
      {"HEIC, both load", HeifWith({Cat(BigEndian32(0), camera), second}), "Vantrix"},
      {"HEIC, the first past its end", HeifWith({pastEnd, second}), "Other"},
      {"HEIC, the first too large", HeifWith({Cat(BigEndian32(0), large), second}), "Other"},
      {"JPEG XL, both load", JxlWith({Cat(BigEndian32(0), camera), second}, false), "Vantrix"},
      {"JPEG XL, the first past its end", JxlWith({pastEnd, second}, false), "Other"},
      {"JPEG XL compressed, the first past its end", JxlWith({pastEnd, second}, true), "Other"},
      {"JPEG XL, the first too large", JxlWith({Cat(BigEndian32(0), large), second}, false), "Other"},
  };
  for (const auto& c : cases) {
    TLoad l = Load(c.File);
    ASSERT_TRUE(l.Ok) << c.Name << ": " << l.IO->LoadError();
    EXPECT_EQ(l.Params().EXIF_Make(), c.Make) << c.Name;
  }
}

// A JPEG XR file's own directory holds the descriptive tags and points to the Exif and GPS
// directories: they give the same fields as the same structure in a JPEG file's Exif block. A file
// whose directory holds none of these tags has no Exif data.
TEST_F(PlatformCodecExif, JpegXRDirectoryGivesTheSameFieldsAsTheJpegBlock) {
  TExifDir d = CameraDir();
  d.Text(272, std::string("VX-7\0", 5)).Text(315, std::string("A. Photographer\0", 16)).Num(18246, xSHORT, {4});
  TBytes tiff;
  const TBytes file = JxrWith(d, &tiff);
  ASSERT_FALSE(file.empty());
  TLoad jpeg = Load(JpegWith(Cat(kIdentifier, tiff)));
  ASSERT_TRUE(jpeg.Ok) << jpeg.IO->LoadError();
  EXPECT_EQ(jpeg.Params().EXIF_Model(), "VX-7");
  EXPECT_EQ(jpeg.Params().EXIF_Orientation(), 8);
  EXPECT_DOUBLE_EQ(jpeg.Params().EXIF_GPSLatitudeSeconds(), 29.5);
  TLoad jxr = Load(file);
  ASSERT_TRUE(jxr.Ok) << jxr.IO->LoadError();
  EXPECT_EQ(jxr.IO->VXBitmap()->Width(), 24);
  EXPECT_EQ(Differences(ExifFields(jxr.Params()), ExifFields(jpeg.Params())), "");

  TLoad plain = Load(CodecBytes("rgb.jxr"));
  ASSERT_TRUE(plain.Ok) << plain.IO->LoadError();
  EXPECT_FALSE(plain.Params().EXIF_HasEXIFData());
}

// libjxr follows every Exif, GPS and Interoperability pointer of the directories the file's
// directory points to, without a bound: a directory pointing back at itself ran its stack out,
// ending the process. Such directories, one past the end of the data and a tag given twice (whose
// first copy the library leaked) are refused with a reason before the library reads them;
// well-formed ones and damaged values in them still load.
TEST_F(PlatformCodecExif, JpegXRExifDirectoriesTheLibraryLoopsOnAreRefused) {
  // The Exif directory is written first: the structure's first directory is at offset 8.
  auto withPointer = [](uint16_t Sub, uint16_t Inner, uint32_t Target) {
    TExifDir inner;
    inner.Num(Inner, xLONG, {Target});
    TExifDir d;
    d.Text(271, std::string("Vantrix\0", 8)).Sub(Sub, inner);
    return JxrWith(d);
  };
  TExifDir interop;
  interop.Text(1, std::string("R98\0", 4)).Num(0xA005, xLONG, {8});
  TExifDir exifToInterop;
  exifToInterop.Sub(0xA005, interop);
  TExifDir nested;
  nested.Sub(34665, exifToInterop);
  TExifDir pastEnd;
  pastEnd.Num(34665, xLONG, {0x7FFFFFF0});
  TExifDir damagedGps;
  damagedGps.Sub(34853, TExifDir().Num(2, xRATIONAL, {48, 1}));
  damagedGps.Subs.back().second->Tags.back().Count = 0x40000000;
  const TBytes damagedGpsFile = JxrWith(damagedGps);
  TExifDir makeTwice;  // the library copied both texts and kept one
  makeTwice.Text(271, std::string("Vantrix\0", 8)).Text(271, std::string("Vantrix\0", 8));
  TExifDir wellFormed;
  wellFormed.Sub(34665, TExifDir().Sub(0xA005, TExifDir().Text(1, std::string("R98\0", 4))));
  const char* const kPrefix = "libjxr could not read the header: ";
  const struct {
    const char* Name;
    TBytes File;
    const char* Reason;  // null: the file loads
  } cases[] = {
      {"exif_points_to_itself", withPointer(34665, 34665, 8), "damaged metadata entry (tag 0x8769)"},
      {"exif_points_to_gps_itself", withPointer(34665, 34853, 8), "damaged metadata entry (tag 0x8825)"},
      {"gps_points_to_itself", withPointer(34853, 34853, 8), "damaged metadata entry (tag 0x8825)"},
      {"exif_interop_points_to_itself", withPointer(34665, 0xA005, 8), "damaged metadata entry (tag 0xA005)"},
      {"interop_points_on", JxrWith(nested), "damaged metadata entry (tag 0xA005)"},
      {"exif_directory_past_end", JxrWith(pastEnd), "the directory of tag 0x8769 runs past the end of the data"},
      {"make_given_twice", JxrWith(makeTwice), "damaged metadata entry (tag 0x010F given twice)"},
      {"gps_count_past_end", damagedGpsFile, nullptr},
      {"exif_interop", JxrWith(wellFormed), nullptr},
  };
  std::vector<std::pair<std::string, TBytes>> seeds;
  for (const auto& c : cases) {
    ASSERT_FALSE(c.File.empty()) << c.Name;
    const THostileLoad l = LoadHostile(c.File);
    ASSERT_EQ(l.Failure, "") << c.Name;
    EXPECT_EQ(l.Ok, c.Reason == nullptr) << c.Name << ": " << l.Error;
    if (c.Reason) {
      EXPECT_EQ(l.Error, kPrefix + std::string(c.Reason)) << c.Name;
      seeds.emplace_back(c.Name, c.File);
    }
  }
  ExpectHostileSeeds("jxr", ".jxr", seeds);
  // The directory with a damaged GPS value is a seed of the Exif fuzzer, which reads it as JPEG XR.
  ExpectHostileSeeds("exif", ".bin", {{"jpegxr_gps_count_past_end", damagedGpsFile}});
}

// With metadata off, no container loads its Exif block (as the JPEG reader does not).
TEST_F(PlatformCodecExif, MetadataOffLeavesTheFieldsAlone) {
  const TBytes tiff = TExifWriter(false, true).Build(CameraDir());
  for (const TCarrier& c : Carriers()) {
    TLoad l;
    l.Params().SetGetMetaData(false);
    const TBytes file = c.File(tiff);
    ASSERT_TRUE(l.IO->LoadFromBuffer(file.data(), int64_t(file.size()), fftUnknown)) << c.Name;
    EXPECT_FALSE(l.Params().EXIF_HasEXIFData()) << c.Name;
  }
}

// The damaged blocks are seeds of the Exif fuzzer, in the form a HEIF item or JPEG XL box holds
// them (offset first: the fuzzer's check loads each input in every wrapping); a damaged block and
// a wrapping past its block, in each container, are seeds of the container's fuzzer.
TEST_F(PlatformCodecExif, DamagedBlocksAreFuzzSeeds) {
  std::vector<std::pair<std::string, TBytes>> seeds;
  TBytes damaged;
  for (const auto& [name, tiff] : DamagedBlocks()) {
    seeds.emplace_back(name, Cat(BigEndian32(0), tiff));
    if (name == "gps_latitude_count_past_end") damaged = tiff;
  }
  const TBytes camera = TExifWriter(false, true).Build(CameraDir());
  const TBytes pastEnd = Cat(BigEndian32(0xFFFFFFF0), camera);
  seeds.emplace_back("container_offset_past_end", pastEnd);
  seeds.emplace_back("container_identifier_after_offset", Cat(BigEndian32(6), Cat(kIdentifier, camera)));
  ExpectHostileSeeds("exif", ".bin", seeds);

  ASSERT_FALSE(damaged.empty());
  ExpectHostileSeeds("heif", ".heic",
                     {{"exif_gps_latitude_count", HeifWith({Cat(BigEndian32(0), damaged)})},
                      {"exif_offset_past_end", HeifWith({pastEnd})}});
  ExpectHostileSeeds("jxl", ".jxl",
                     {{"exif_gps_latitude_count", JxlWith({Cat(BigEndian32(0), damaged)}, false)},
                      {"exif_compressed_offset_past_end", JxlWith({pastEnd, Cat(BigEndian32(0), camera)}, true)}});
  ExpectHostileSeeds("webp", ".webp", {{"exif_gps_latitude_count", WebPWith(Cat(kIdentifier, damaged))}});
  ExpectHostileSeeds("jp2", ".jp2", {{"exif_gps_latitude_count", Jp2With(damaged)}});
}
