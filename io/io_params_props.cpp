// Property access by name: GetProperty, SetProperty and PropertyNames of TIOParams, driven by one
// table that lists every named field once, in declaration order.
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "io/io_params.h"
#include "io/io_params_props.h"
#include "base/text.h"

namespace vx {

namespace {

using namespace text;

// ---- enumeration names ------------------------------------------------------------------------

struct TEnumItem {
  // Each enumerator's value as an int. Both EnumShortName and ParseEnum compare against this,
  // never against the enum type itself.
  int Value;
  // The enumerator's full source spelling, produced by stringizing. It must begin with the traits'
  // Prefix, because the short name is taken by skipping Prefix.size() characters.
  const char* Name;
};

// Per enumeration: the prefix its short names drop, the largest value accepted without a name
// (-1: only the listed values) and the listed values.
template <class E>
struct TEnumTraits;

// Turns an enumerator into its int value and its spelling, e.g. VX_EI(ioPCX_RLE) gives the value
// of ioPCX_RLE paired with "ioPCX_RLE".
#define VX_EI(x) TEnumItem{static_cast<int>(x), #x}
// Each use specialises TEnumTraits for one enumeration. Every name listed in Items has to start
// with PREFIX, since short names are cut at PREFIX's length.
#define VX_ENUM_TRAITS(E, PREFIX, MAXV, ...)                 \
  template <>                                                \
  struct TEnumTraits<E> {                                    \
    static constexpr std::string_view Prefix = PREFIX;       \
    static constexpr int MaxUnnamed = MAXV;                  \
    static constexpr TEnumItem Items[] = {__VA_ARGS__};      \
  };

// With the prefix "ioTIFF_", ioTIFF_LZW is shown as "LZW" and accepted either as "LZW" or as
// "ioTIFF_LZW". The photometric list below uses the same prefix.
VX_ENUM_TRAITS(TIOTIFFCompression, "ioTIFF_", -1, VX_EI(ioTIFF_UNCOMPRESSED), VX_EI(ioTIFF_CCITT1D),
               VX_EI(ioTIFF_G3FAX1D), VX_EI(ioTIFF_G3FAX2D), VX_EI(ioTIFF_G4FAX), VX_EI(ioTIFF_LZW),
               VX_EI(ioTIFF_OLDJPEG), VX_EI(ioTIFF_JPEG), VX_EI(ioTIFF_PACKBITS), VX_EI(ioTIFF_ZIP),
               VX_EI(ioTIFF_DEFLATE), VX_EI(ioTIFF_UNKNOWN))
VX_ENUM_TRAITS(TIOTIFFPhotometInterpret, "ioTIFF_", -1, VX_EI(ioTIFF_WHITEISZERO),
               VX_EI(ioTIFF_BLACKISZERO), VX_EI(ioTIFF_RGB), VX_EI(ioTIFF_RGBPALETTE),
               VX_EI(ioTIFF_TRANSPMASK), VX_EI(ioTIFF_CMYK), VX_EI(ioTIFF_YCBCR), VX_EI(ioTIFF_CIELAB))
VX_ENUM_TRAITS(TIOByteOrder, "io", -1, VX_EI(ioBigEndian), VX_EI(ioLittleEndian))
VX_ENUM_TRAITS(TIOJPEGColorspace, "ioJPEG_", -1, VX_EI(ioJPEG_RGB), VX_EI(ioJPEG_GRAYLEV),
               VX_EI(ioJPEG_YCbCr), VX_EI(ioJPEG_CMYK), VX_EI(ioJPEG_YCbCrK))
VX_ENUM_TRAITS(TIOJPEGCromaSubsampling, "ioJPEG_", -1, VX_EI(ioJPEG_LOW), VX_EI(ioJPEG_MEDIUM),
               VX_EI(ioJPEG_HIGH), VX_EI(ioJPEG_NONE))
VX_ENUM_TRAITS(TIOJPEGDctMethod, "ioJPEG_", -1, VX_EI(ioJPEG_ISLOW), VX_EI(ioJPEG_IFAST),
               VX_EI(ioJPEG_FLOAT))
VX_ENUM_TRAITS(TIOJPEGScale, "ioJPEG_", -1, VX_EI(ioJPEG_AUTOCALC), VX_EI(ioJPEG_FULLSIZE),
               VX_EI(ioJPEG_HALF), VX_EI(ioJPEG_QUARTER), VX_EI(ioJPEG_EIGHTH))
// A GIF frame's disposal method is 3 bits: 4 to 7 are kept as the file has them.
VX_ENUM_TRAITS(TVXGIFAction, "ioGIF_", 7, VX_EI(ioGIF_None), VX_EI(ioGIF_DontRemove),
               VX_EI(ioGIF_DrawBackground), VX_EI(ioGIF_RestorePrev))
VX_ENUM_TRAITS(TIOJ2000ColorSpace, "ioJ2000_", -1, VX_EI(ioJ2000_GRAYLEV), VX_EI(ioJ2000_RGB),
               VX_EI(ioJ2000_YCbCr))
VX_ENUM_TRAITS(TIOJ2000ScalableBy, "ioJ2000_", -1, VX_EI(ioJ2000_Rate), VX_EI(ioJ2000_Resolution),
               VX_EI(ioJ2000_Position))
VX_ENUM_TRAITS(TIOPCXCompression, "ioPCX_", -1, VX_EI(ioPCX_UNCOMPRESSED), VX_EI(ioPCX_RLE))
VX_ENUM_TRAITS(TIOBMPVersion, "ioBMP_", -1, VX_EI(ioBMP_BM), VX_EI(ioBMP_BM3), VX_EI(ioBMP_BMOS2V1),
               VX_EI(ioBMP_BMOS2V2), VX_EI(ioBMP_V4), VX_EI(ioBMP_V5))
VX_ENUM_TRAITS(TIOBMPCompression, "ioBMP_", -1, VX_EI(ioBMP_UNCOMPRESSED), VX_EI(ioBMP_RLE))
VX_ENUM_TRAITS(TIOICOFormat, "vxif", -1, VX_EI(vxifICO), VX_EI(vxifPNG))
VX_ENUM_TRAITS(TIOHEIFCodec, "ioHEIF_", -1, VX_EI(ioHEIF_Auto), VX_EI(ioHEIF_HEVC), VX_EI(ioHEIF_AV1))
VX_ENUM_TRAITS(TIOPNGFilter, "ioPNG_FILTER_", -1, VX_EI(ioPNG_FILTER_NONE), VX_EI(ioPNG_FILTER_SUB),
               VX_EI(ioPNG_FILTER_UP), VX_EI(ioPNG_FILTER_AVG), VX_EI(ioPNG_FILTER_PAETH),
               VX_EI(ioPNG_FILTER_ALL))
VX_ENUM_TRAITS(TIOPXMKind, "ioPXM_", -1, VX_EI(ioPXM_AUTO), VX_EI(ioPXM_PBM), VX_EI(ioPXM_PGM),
               VX_EI(ioPXM_PPM), VX_EI(ioPXM_PAM))
VX_ENUM_TRAITS(TVXDicomRange, "vxdr", -1, VX_EI(vxdrAdjust), VX_EI(vxdrSetBlackWhite))
VX_ENUM_TRAITS(TVXDicomCompression, "vxdc", -1, VX_EI(vxdcUncompressed), VX_EI(vxdcRLE),
               VX_EI(vxdcJPEG), VX_EI(vxdcJPEG2000))
VX_ENUM_TRAITS(TIOPSCompression, "ioPS_", -1, VX_EI(ioPS_RLE), VX_EI(ioPS_G4FAX), VX_EI(ioPS_G3FAX2D),
               VX_EI(ioPS_JPEG))
VX_ENUM_TRAITS(TIOPDFCompression, "ioPDF_", -1, VX_EI(ioPDF_UNCOMPRESSED), VX_EI(ioPDF_RLE),
               VX_EI(ioPDF_G4FAX), VX_EI(ioPDF_G3FAX2D), VX_EI(ioPDF_JPEG))
VX_ENUM_TRAITS(TVXRAWHighlight, "vxRAWHighlight", -1, VX_EI(vxRAWHighlightClip),
               VX_EI(vxRAWHighlightUnclip), VX_EI(vxRAWHighlightBlend), VX_EI(vxRAWHighlightRebuild))
VX_ENUM_TRAITS(TVXRAWOutputColorSpace, "vxrcs", -1, VX_EI(vxrcsRaw), VX_EI(vxrcsSRGB),
               VX_EI(vxrcsAdobe), VX_EI(vxrcsWide), VX_EI(vxrcsProPhoto), VX_EI(vxrcsXYZ))
VX_ENUM_TRAITS(TVXRAWInterpolation, "vxRAWInterpolation", -1, VX_EI(vxRAWInterpolationLinear),
               VX_EI(vxRAWInterpolationVNG), VX_EI(vxRAWInterpolationPPG), VX_EI(vxRAWInterpolationAHD))
VX_ENUM_TRAITS(TVXRAWEmbeddedJpegLoading, "vxrl", -1, VX_EI(vxrlDefault), VX_EI(vxrlAlways),
               VX_EI(vxrlNever))
VX_ENUM_TRAITS(TVXBMPRAWChannelOrder, "co", -1, VX_EI(coRGB), VX_EI(coBGR))
VX_ENUM_TRAITS(TVXBMPRAWPlanes, "pl", -1, VX_EI(plInterleaved), VX_EI(plPlanar))
VX_ENUM_TRAITS(TVXBMPRAWDataFormat, "df", -1, VX_EI(dfBinary), VX_EI(dfTextDecimal), VX_EI(dfTextHex))

#undef VX_ENUM_TRAITS
#undef VX_EI

template <class E>
std::string EnumShortName(E v) {
  using T = TEnumTraits<E>;
  // Linear search of the listed items; the first item with this value gives the name.
  for (const TEnumItem& it : T::Items)
    if (it.Value == static_cast<int>(v)) return std::string(it.Name + T::Prefix.size());
  // Unlisted values are shown as their decimal number, e.g. a GIF action read as 5 gives "5".
  // ParseEnum takes that back only while it lies within 0..MaxUnnamed.
  return std::to_string(static_cast<int>(v));
}

// A number (listed, or up to MaxUnnamed), or a name with or without its prefix.
template <class E>
std::optional<E> ParseEnum(std::string_view s) {
  using T = TEnumTraits<E>;
  // Surrounding spaces are dropped before both the numeric and the name checks.
  s = Trim(s);
  // Any text that parses as an integer takes only this numeric route; names are never tried for
  // it.
  if (auto n = ParseInt(s)) {
    for (const TEnumItem& it : T::Items)
      if (it.Value == *n) return static_cast<E>(*n);
    // With MaxUnnamed at -1 this test can never pass, so only listed numbers are taken. For
    // TVXGIFAction every number from 0 to 7 is accepted.
    if (*n >= 0 && *n <= T::MaxUnnamed) return static_cast<E>(*n);
    return std::nullopt;
  }
  // Each name is compared through SameText both in full and without its prefix, so "ioJPEG_HALF"
  // and "HALF" give the same value.
  for (const TEnumItem& it : T::Items)
    if (SameText(s, it.Name) || SameText(s, it.Name + T::Prefix.size())) return static_cast<E>(it.Value);
  return std::nullopt;
}

// ---- value texts ------------------------------------------------------------------------------

std::string ToText(int32_t v) { return std::to_string(v); }
// Booleans and doubles use the text module's formats; FromText reads them back through ParseBool
// and ParseDouble.
std::string ToText(bool v) { return FormatBool(v); }
std::string ToText(double v) { return FormatDouble(v); }
std::string ToText(const std::string& v) { return v; }
// A string list becomes one text with one item per line, the same separator FromText splits on.
std::string ToText(const TVXStringList& v) { return Join(v, "\n"); }

// Colours print as "#RRGGBB", e.g. r 255, g 128, b 0 give "#FF8000". The 8-byte buffer holds those
// seven characters plus the terminator.
std::string ToText(TRGB c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

// Prints "YYYY-MM-DD hh:mm:ss", the longer of the two forms FromText accepts, so saved dates load
// back with their time.
std::string ToText(const TVXDateTime& d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day, d.Hour,
                d.Minute, d.Second);
  return buf;
}

// Icon sizes print as width, "x", height, e.g. cx 48 and cy 32 give "48x32".
std::string ToText(const TIOICOSize& s) { return std::to_string(s.cx) + "x" + std::to_string(s.cy); }

// Array items are printed through their own ToText and joined by commas. FromText requires exactly
// N comma-separated parts back.
template <class T, size_t N>
std::string ToText(const std::array<T, N>& a) {
  std::vector<std::string> parts;
  for (const T& v : a) parts.push_back(ToText(v));
  return Join(parts, ",");
}

// Enum fields are stored as their number under the main key. The "Str" companion key shows the
// name instead.
template <class E>
  requires std::is_enum_v<E>
std::string ToText(E v) {
  return std::to_string(static_cast<int>(v));
}

// ParseInt's result is range-checked before narrowing, so "3000000000" fails instead of wrapping
// in the cast.
bool FromText(std::string_view s, int32_t& v) {
  auto n = ParseInt(s);
  if (!n || *n < INT32_MIN || *n > INT32_MAX) return false;
  v = static_cast<int32_t>(*n);
  return true;
}

bool FromText(std::string_view s, bool& v) {
  auto b = ParseBool(s);
  if (!b) return false;
  v = *b;
  return true;
}

bool FromText(std::string_view s, double& v) {
  auto d = ParseDouble(s);
  if (!d) return false;
  v = *d;
  return true;
}

// Any text is a valid string, so string properties never fail to set here.
bool FromText(std::string_view s, std::string& v) {
  v = std::string(s);
  return true;
}

// A trailing '\r' is removed from each line, so "a\r\nb" gives the two items "a" and "b".
bool FromText(std::string_view s, TVXStringList& v) {
  TVXStringList lines = Split(s, '\n');
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  v = std::move(lines);
  return true;
}

// Returns -1 for any character that isn't a hex digit; the colour parser treats that as failure.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// After trimming, only '#' followed by six hex digits in either case is accepted. "#ff8000" gives
// r 255, g 128, b 0, while a three-digit form like "#F80" fails the length test.
bool FromText(std::string_view s, TRGB& v) {
  s = Trim(s);
  if (s.size() != 7 || s[0] != '#') return false;
  uint8_t c[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = HexDigit(s[1 + 2 * i]), lo = HexDigit(s[2 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    c[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  v = CreateRGB(c[0], c[1], c[2]);
  return true;
}

// Parsing goes into the local d, so v is only written once every check has passed.
bool FromText(std::string_view s, TVXDateTime& v) {
  const std::string t(Trim(s));
  TVXDateTime d;
  int consumed = 0;
  // %n records how many characters sscanf consumed. Comparing it with the full length rejects any
  // trailing text after the seconds.
  if (std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d%n", &d.Year, &d.Month, &d.Day, &d.Hour, &d.Minute,
                  &d.Second, &consumed) == 6 && consumed == static_cast<int>(t.size())) {
  } else {
    // Falls back to a date with no time. d is reset first so nothing from the failed first attempt
    // survives, leaving the time at TVXDateTime's defaults.
    d = TVXDateTime{};
    consumed = 0;
    if (std::sscanf(t.c_str(), "%d-%d-%d%n", &d.Year, &d.Month, &d.Day, &consumed) != 3 ||
        consumed != static_cast<int>(t.size()))
      return false;
  }
  // Zero is allowed for year, month and day, so an all-zero value as ToText prints it parses back.
  if (d.Year < 0 || d.Year > 9999 || d.Month < 0 || d.Month > 12 || d.Day < 0 || d.Day > 31 ||
      d.Hour < 0 || d.Hour > 23 || d.Minute < 0 || d.Minute > 59 || d.Second < 0 || d.Second > 59)
    return false;
  v = d;
  return true;
}

// Splits on lower-case 'x' only. "32x32" gives 32 and 32, while "32X32" or "16x16x8" fail the
// two-part test.
bool FromText(std::string_view s, TIOICOSize& v) {
  const auto parts = Split(Trim(s), 'x');
  int32_t cx = 0, cy = 0;
  if (parts.size() != 2 || !FromText(parts[0], cx) || !FromText(parts[1], cy)) return false;
  v = TIOICOSize{cx, cy};
  return true;
}

// Items are parsed into a temporary array, so one bad item leaves a unchanged.
template <class T, size_t N>
bool FromText(std::string_view s, std::array<T, N>& a) {
  const auto parts = Split(s, ',');
  if (parts.size() != N) return false;
  std::array<T, N> r{};
  for (size_t i = 0; i < N; ++i)
    if (!FromText(parts[i], r[i])) return false;
  a = r;
  return true;
}

// Enums accept a listed number, a number up to MaxUnnamed, or a name with or without its prefix,
// all through ParseEnum.
template <class E>
  requires std::is_enum_v<E>
bool FromText(std::string_view s, E& v) {
  auto e = ParseEnum<E>(s);
  if (!e) return false;
  v = *e;
  return true;
}

// ---- the table --------------------------------------------------------------------------------

class TPropTable {
public:
  // Fills the table once, in the order of the registrations in the constructor.
  TPropTable();
  // The key is upper-cased before lookup, so "tiff_compression" and "TIFF_Compression" find the
  // same entry; unknown keys give null. The pointer stays valid because the table is not changed
  // after construction.
  const TVXParamsProperty* Find(const std::string& Key) const {
    auto it = fByKey.find(UpperCase(Key));
    return it == fByKey.end() ? nullptr : &fList[it->second];
  }
  const std::vector<TVXParamsProperty>& List() const { return fList; }

private:
  // The map stores an index rather than a pointer because fList may reallocate while the
  // constructor is still adding. If a name were added twice, emplace would keep the first index.
  void Add(std::string Name, TVXParamsProperty::TGetter Get, TVXParamsProperty::TSetter Set,
           bool Persist = true) {
    fByKey.emplace(UpperCase(Name), fList.size());
    fList.push_back(TVXParamsProperty{std::move(Name), std::move(Get), std::move(Set), Persist});
  }

  // A property read through its getter and written through its setter.
  template <class T, class Get, class Put>
  void Field(const char* Name, Get get, Put put) {
    // The text is parsed into a fresh T. On failure the record is not touched and the setter
    // reports false.
    auto set = [put](TIOParams& p, std::string_view s) {
      T v{};
      if (!FromText(s, v)) return false;
      put(p, std::move(v));
      return true;
    };
    // The main key reads the getter's value through ToText, so enums appear as numbers here.
    Add(Name, [get](const TIOParams& p) { return ToText(get(p)); }, set);
    // Enums get a second key "<Name>Str" that shows the short name. It shares the setter, so it
    // accepts numbers and names too. Persist is false so the stream stores the value only once,
    // under the main key.
    if constexpr (std::is_enum_v<T>)
      Add(std::string(Name) + "Str", [get](const TIOParams& p) { return EnumShortName(get(p)); }, set, false);
  }

  // An integer with a setter rule.
  void Rule(const char* Name, int32_t (TIOParams::*get)() const, void (TIOParams::*put)(int32_t),
            bool Persist = true) {
    // The parsed integer is handed to the record's own member setter, so any limit on the value is
    // applied there, not here.
    Add(Name, [get](const TIOParams& p) { return std::to_string((p.*get)()); },
        [put](TIOParams& p, std::string_view s) {
          int32_t v = 0;
          if (!FromText(s, v)) return false;
          (p.*put)(v);
          return true;
        },
        Persist);
  }

  // Every property in registration order. This is the order of PropertyNames and of SaveToStream's
  // property section, and so also the order in which setters run on load.
  std::vector<TVXParamsProperty> fList;
  // Maps each upper-cased name to its index in fList.
  std::unordered_map<std::string, size_t> fByKey;
};

// F(x) takes the property type from x()'s return type with reference and const removed, names the
// property "x", reads through p.x() and writes through p.Setx(). For example, F(JPEG_Quality)
// registers "JPEG_Quality" using JPEG_Quality() and SetJPEG_Quality().
#define F(field)                                                                              \
  Field<std::decay_t<decltype(std::declval<const TIOParams&>().field())>>(                   \
      #field, [](const TIOParams& p) -> decltype(auto) { return p.field(); },                \
      [](TIOParams& p, auto&& v) { p.Set##field(std::forward<decltype(v)>(v)); })

// Moving a line here changes the stream's property order and hence the order of setter calls when
// a stream is loaded.
TPropTable::TPropTable() {
  // common
  F(FileName);
  F(FileType);
  F(BitsPerSample);
  F(SamplesPerPixel);
  F(Width);
  F(Height);
  // Registered through Rule, so the text must parse as an int32 and is passed straight to
  // TIOParams' member setter.
  Rule("DpiX", &TIOParams::DpiX, &TIOParams::SetDpiX);
  Rule("DpiY", &TIOParams::DpiY, &TIOParams::SetDpiY);
  // Still readable and writable by name but not persisted; the colour map itself has its own
  // section in the stream form.
  Rule("ColorMapCount", &TIOParams::ColorMapCount, &TIOParams::SetColorMapCount, false);
  F(GetMetaData);
  F(NativePixelFormat);
  F(IsResource);
  Rule("ImageIndex", &TIOParams::ImageIndex, &TIOParams::SetImageIndex);
  Rule("ImageCount", &TIOParams::ImageCount, &TIOParams::SetImageCount);
  // Like ColorMapCount, ImageDelayTime is settable by name but is left out of the stream's
  // property section.
  Rule("ImageDelayTime", &TIOParams::ImageDelayTime, &TIOParams::SetImageDelayTime, false);
  F(GetThumbnail);
  F(EnableAdjustOrientation);
  F(OriginalWidth);
  F(OriginalHeight);
  // Read-only entries have no setter. SetProperty returns false for them, and SaveToStream skips
  // them.
  Add("FileTypeStr", [](const TIOParams& p) { return p.FileTypeStr(); }, nullptr, false);
  Add("ImageInfoStr", [](const TIOParams& p) { return p.ImageInfoStr(); }, nullptr, false);

  // TIFF
  F(TIFF_Compression);
  F(TIFF_ImageIndex);
  F(TIFF_SubIndex);
  F(TIFF_PhotometInterpret);
  F(TIFF_PlanarConf);
  F(TIFF_XPos);
  F(TIFF_YPos);
  F(TIFF_GetTile);
  F(TIFF_DocumentName);
  F(TIFF_ImageDescription);
  F(TIFF_PageName);
  F(TIFF_PageNumber);
  F(TIFF_PageCount);
  F(TIFF_Orientation);
  F(TIFF_EnableAdjustOrientation);
  F(TIFF_JPEGQuality);
  F(TIFF_JPEGColorSpace);
  F(TIFF_FillOrder);
  F(TIFF_ZIPCompression);
  F(TIFF_ImageCount);
  F(TIFF_ByteOrder);
  F(TIFF_BigTIFF);
  F(TIFF_NewSubfileType);
  F(TIFF_TileWidth);
  F(TIFF_TileHeight);
  F(TIFF_Normalize32fImages);
  // DCX
  F(DCX_ImageIndex);
  // GIF
  F(GIF_Version);
  F(GIF_ImageIndex);
  F(GIF_ImageCount);
  F(GIF_XPos);
  F(GIF_YPos);
  F(GIF_DelayTime);
  F(GIF_FlagTranspColor);
  F(GIF_TranspColor);
  F(GIF_Interlaced);
  F(GIF_WinWidth);
  F(GIF_WinHeight);
  F(GIF_Background);
  F(GIF_Ratio);
  F(GIF_Comments);
  F(GIF_Action);
  F(GIF_RAWLoad);
  F(GIF_LoopCount);
  F(GIF_Dithering);
  // JPEG
  F(JPEG_ColorSpace);
  F(JPEG_Quality);
  F(JPEG_DCTMethod);
  F(JPEG_CromaSubsampling);
  F(JPEG_Progressive);
  F(JPEG_OptimalHuffman);
  F(JPEG_Smooth);
  F(JPEG_RestartInterval);
  F(JPEG_Scale);
  F(JPEG_Scale_Used);
  F(JPEG_WarningTot);
  F(JPEG_WarningCode);
  F(JPEG_EnableAdjustOrientation);
  F(JPEG_GetExifThumbnail);
  // JPEG 2000
  F(J2000_ColorSpace);
  F(J2000_Rate);
  F(J2000_ScalableBy);
  F(J2000_SubSamplingH);
  F(J2000_SubSamplingV);
  F(J2000_Quality);
  // PCX
  F(PCX_Version);
  F(PCX_Compression);
  // BMP
  F(BMP_Version);
  F(BMP_Compression);
  F(BMP_HandleTransparency);
  // ICO, CUR
  F(ICO_ImageIndex);
  F(ICO_Background);
  F(ICO_Format);
  F(ICO_Sizes);
  F(ICO_BitCount);
  F(CUR_ImageIndex);
  F(CUR_XHotSpot);
  F(CUR_YHotSpot);
  F(CUR_Background);
  // PNG
  F(PNG_Interlaced);
  F(PNG_Background);
  F(PNG_Filter);
  F(PNG_Compression);
  F(PNG_TextKeys);
  F(PNG_TextValues);
  F(PNG_DelayTime);
  F(PNG_LoopCount);
  // DICOM
  F(DICOM_Range);
  F(DICOM_RescaleIntercept);
  F(DICOM_RescaleSlope);
  F(DICOM_WindowCenter);
  F(DICOM_WindowWidth);
  F(DICOM_WindowCenterOffset);
  F(DICOM_ContainsImage);
  F(DICOM_Compression);
  F(DICOM_JPEGQuality);
  F(DICOM_J2000Rate);
  F(DICOM_FrameTime);
  // PSD
  F(PSD_LoadLayers);
  F(PSD_ReplaceLayers);
  F(PSD_HasMergedImage);
  F(PSD_HasPremultipliedAlpha);
  F(PSD_SelectLayer);
  // HD Photo
  F(HDP_ImageQuality);
  // WebP
  F(WEBP_Quality);
  F(WEBP_Lossless);
  F(WEBP_Method);
  F(WEBP_DelayTime);
  F(WEBP_LoopCount);
  // HEIF, AVIF
  F(HEIF_Codec);
  F(HEIF_Quality);
  F(HEIF_Lossless);
  F(HEIF_BitDepth);
  // JPEG XL
  F(JXL_Distance);
  F(JXL_Lossless);
  F(JXL_Effort);
  // TGA
  F(TGA_XPos);
  F(TGA_YPos);
  F(TGA_Compressed);
  F(TGA_Descriptor);
  F(TGA_Author);
  F(TGA_ImageName);
  F(TGA_Date);
  F(TGA_Background);
  F(TGA_AspectRatio);
  F(TGA_Gamma);
  F(TGA_GrayLevel);
  // video
  F(AVI_FrameCount);
  F(AVI_FrameDelayTime);
  F(MEDIAFILE_FrameCount);
  F(MEDIAFILE_FrameDelayTime);
  // PBM, PGM, PPM
  F(PXM_Comments);
  F(PXM_Plain);
  F(PXM_Kind);
  // PostScript, PDF
  F(PS_PaperWidth);
  F(PS_PaperHeight);
  F(PS_Compression);
  F(PS_Title);
  F(PDF_PaperWidth);
  F(PDF_PaperHeight);
  F(PDF_Compression);
  F(PDF_Title);
  F(PDF_Author);
  F(PDF_Subject);
  F(PDF_Keywords);
  F(PDF_Creator);
  F(PDF_Producer);
  // Exif and GPS
  F(EXIF_HasEXIFData);
  F(EXIF_ImageDescription);
  F(EXIF_Make);
  F(EXIF_Model);
  F(EXIF_DateTime);
  F(EXIF_Software);
  F(EXIF_Artist);
  F(EXIF_Copyright);
  F(EXIF_Orientation);
  F(EXIF_XResolution);
  F(EXIF_YResolution);
  F(EXIF_ResolutionUnit);
  F(EXIF_XPRating);
  F(EXIF_XPTitle);
  F(EXIF_XPComment);
  F(EXIF_XPAuthor);
  F(EXIF_XPKeywords);
  F(EXIF_XPSubject);
  F(EXIF_WhitePoint);
  F(EXIF_YCbCrPositioning);
  F(EXIF_PrimaryChromaticities);
  F(EXIF_YCbCrCoefficients);
  F(EXIF_ReferenceBlackWhite);
  F(EXIF_ExposureTime);
  F(EXIF_FNumber);
  F(EXIF_CompressedBitsPerPixel);
  F(EXIF_ShutterSpeedValue);
  F(EXIF_ApertureValue);
  F(EXIF_BrightnessValue);
  F(EXIF_ExposureBiasValue);
  F(EXIF_MaxApertureValue);
  F(EXIF_SubjectDistance);
  F(EXIF_FocalLength);
  F(EXIF_FocalPlaneXResolution);
  F(EXIF_FocalPlaneYResolution);
  F(EXIF_ExposureIndex);
  F(EXIF_DigitalZoomRatio);
  F(EXIF_Gamma);
  F(EXIF_ExposureProgram);
  F(EXIF_ISOSpeedRatings);
  F(EXIF_MeteringMode);
  F(EXIF_LightSource);
  F(EXIF_Flash);
  F(EXIF_ColorSpace);
  F(EXIF_ExifImageWidth);
  F(EXIF_ExifImageHeight);
  F(EXIF_FocalPlaneResolutionUnit);
  F(EXIF_SensingMethod);
  F(EXIF_FileSource);
  F(EXIF_SceneType);
  F(EXIF_ExposureMode);
  F(EXIF_WhiteBalance);
  F(EXIF_FocalLengthIn35mmFilm);
  F(EXIF_SceneCaptureType);
  F(EXIF_GainControl);
  F(EXIF_Contrast);
  F(EXIF_Saturation);
  F(EXIF_Sharpness);
  F(EXIF_SubjectDistanceRange);
  F(EXIF_SubjectArea);
  F(EXIF_SubjectLocationX);
  F(EXIF_SubjectLocationY);
  F(EXIF_ExifVersion);
  F(EXIF_DateTimeOriginal);
  F(EXIF_DateTimeDigitized);
  F(EXIF_SubsecTime);
  F(EXIF_SubsecTimeOriginal);
  F(EXIF_SubsecTimeDigitized);
  F(EXIF_FlashPixVersion);
  F(EXIF_RelatedSoundFile);
  F(EXIF_ImageUniqueID);
  F(EXIF_CameraOwnerName);
  F(EXIF_BodySerialNumber);
  F(EXIF_LensMake);
  F(EXIF_LensModel);
  F(EXIF_LensSerialNumber);
  F(EXIF_UserCommentCode);
  F(EXIF_UserComment);
  F(EXIF_GPSVersionID);
  F(EXIF_GPSLatitudeRef);
  F(EXIF_GPSLatitudeDegrees);
  F(EXIF_GPSLatitudeMinutes);
  F(EXIF_GPSLatitudeSeconds);
  F(EXIF_GPSLongitudeRef);
  F(EXIF_GPSLongitudeDegrees);
  F(EXIF_GPSLongitudeMinutes);
  F(EXIF_GPSLongitudeSeconds);
  F(EXIF_GPSAltitudeRef);
  F(EXIF_GPSAltitude);
  F(EXIF_GPSTimeStampHour);
  F(EXIF_GPSTimeStampMinute);
  F(EXIF_GPSTimeStampSecond);
  F(EXIF_GPSSatellites);
  F(EXIF_GPSStatus);
  F(EXIF_GPSMeasureMode);
  F(EXIF_GPSDOP);
  F(EXIF_GPSSpeedRef);
  F(EXIF_GPSSpeed);
  F(EXIF_GPSTrackRef);
  F(EXIF_GPSTrack);
  F(EXIF_GPSImgDirectionRef);
  F(EXIF_GPSImgDirection);
  F(EXIF_GPSMapDatum);
  F(EXIF_GPSDestLatitudeRef);
  F(EXIF_GPSDestLatitudeDegrees);
  F(EXIF_GPSDestLatitudeMinutes);
  F(EXIF_GPSDestLatitudeSeconds);
  F(EXIF_GPSDestLongitudeRef);
  F(EXIF_GPSDestLongitudeDegrees);
  F(EXIF_GPSDestLongitudeMinutes);
  F(EXIF_GPSDestLongitudeSeconds);
  F(EXIF_GPSDestBearingRef);
  F(EXIF_GPSDestBearing);
  F(EXIF_GPSDestDistanceRef);
  F(EXIF_GPSDestDistance);
  F(EXIF_GPSDateStamp);
  F(EXIF_InteropIndex);
  F(EXIF_InteropVersion);
  // camera raw
  F(RAW_Gamma);
  F(RAW_GammaToeSlope);
  F(RAW_Bright);
  F(RAW_RedScale);
  F(RAW_BlueScale);
  F(RAW_AutoBright);
  F(RAW_Highlight);
  F(RAW_OutputColorSpace);
  F(RAW_QuickInterpolate);
  F(RAW_Interpolation);
  F(RAW_AutoAdjustColors);
  F(RAW_HalfSize);
  F(RAW_UseAutoWB);
  F(RAW_UseCameraWB);
  F(RAW_GetEmbeddedJpeg);
  F(RAW_EmbeddedJpegMinWidth);
  F(RAW_EmbeddedJpegMinHeight);
  F(RAW_EmbeddedJpegLoading);
  F(RAW_Camera);
  // raw bitmap
  F(BMPRAW_ChannelOrder);
  F(BMPRAW_Planes);
  F(BMPRAW_RowAlign);
  F(BMPRAW_DataFormat);
  // XMP
  F(XMP_Info);
  // layers file
  F(VXN_Compression);
  F(VXN_StoreBackground);
  F(VXN_Description);
  // SVG
  F(SVG_ImageCompression);
  // platform codecs
  F(WIC_CodecName);
  F(WIC_CodecAuthor);
  F(WIC_CodecVersion);
}

#undef F

// Built on the first call and shared by every function below.
const TPropTable& Table() {
  static const TPropTable table;
  return table;
}

}  // namespace

// Exposes the table's list, in registration order, to the stream code.
const std::vector<TVXParamsProperty>& VXParamsProperties() { return Table().List(); }

// Names in their declared spelling, unlike PropertyNames, which upper-cases them.
std::vector<std::string> VXParamsDeclaredNames() {
  std::vector<std::string> names;
  names.reserve(Table().List().size());
  for (const TVXParamsProperty& p : Table().List()) names.push_back(p.Name);
  return names;
}

// An unknown name gives an empty string, the same as a property whose value is empty.
std::string TIOParams::GetProperty(const std::string& Prop) const {
  const TVXParamsProperty* p = Table().Find(Prop);
  return p ? p->Get(*this) : std::string();
}

// False for an unknown name, a read-only entry (Set is empty, so it is tested before the call), or
// text its setter cannot parse.
bool TIOParams::SetProperty(const std::string& Prop, const std::string& Value) {
  const TVXParamsProperty* p = Table().Find(Prop);
  return p && p->Set && p->Set(*this, Value);
}

// The upper-cased form of each name, the same keys Find uses, in table order.
std::vector<std::string> TIOParams::PropertyNames() {
  std::vector<std::string> names;
  names.reserve(Table().List().size());
  for (const TVXParamsProperty& p : Table().List()) names.push_back(UpperCase(p.Name));
  return names;
}

}  // namespace vx
