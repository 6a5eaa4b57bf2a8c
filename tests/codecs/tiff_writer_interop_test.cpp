// What other TIFF readers make of the files the writer makes: libtiff's tiffinfo reads every
// directory without a warning, tiffcp's copy compares equal under tiffcmp, Pillow and ImageMagick
// show the same pixels, exiftool reads the metadata fields written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "io/vantrix_io.h"
#include "tests/codecs/writer_test_util.h"

using namespace vx;

namespace {

using TBytes = std::vector<uint8_t>;

// The result of one shell command: status stays -1 when popen fails or the child does not exit
// normally (for example, killed by a signal), so such runs never pass a check for 0.
struct TRun {
  int status = -1;
  std::string out;  // stdout and stderr
};

// Runs Command under /bin/sh through popen and collects its output in 4096-byte reads until fread
// returns 0. pclose then waits for the child, and the exit code is kept only when the child exited
// normally.
TRun Shell(const std::string& Command) {
  TRun r;
  // Appending 2>&1 sends the tool's stderr into the same pipe, so warnings and errors a tool
  // prints there land in out, where the tests search for them.
  FILE* p = ::popen((Command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The ofstream is a temporary, so it is flushed and closed at the end of this statement. The file
// is complete on disk before the next Shell call reads it.
void WriteFile(const std::string& Path, const TBytes& B) {
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(B.data()), std::streamsize(B.size()));
}

std::string Lower(std::string s) {
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
  // which is undefined. Lowercasing lets a single search catch "Warning", "WARNING" and "warning".
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One writer configuration: pixel format, alpha, compression, byte order, BigTIFF (big) and tile
// size.
struct TFileCase {
  const char* name;
  TVXPixelFormat pf;
  bool alpha;
  TIOTIFFCompression c;
  TIOByteOrder order;
  bool big;
  int tile;  // tiles of tile x tile pixels, or 0: strips
};

// A table of files over the pixel formats, compressions, byte orders, forms and tiles.
const TFileCase kFiles[] = {
    {"bilevel_none", vx1g, false, ioTIFF_UNCOMPRESSED, ioLittleEndian, false, 0},
    {"bilevel_packbits_mm", vx1g, false, ioTIFF_PACKBITS, ioBigEndian, false, 0},
    {"bilevel_alpha_lzw", vx1g, true, ioTIFF_LZW, ioLittleEndian, false, 0},
    {"palette4_lzw", vx8p, false, ioTIFF_LZW, ioLittleEndian, false, 0},
    {"palette8_deflate_mm", vx8p, false, ioTIFF_DEFLATE, ioBigEndian, false, 0},
    {"grey_lzw", vx8g, false, ioTIFF_LZW, ioLittleEndian, false, 0},
    {"grey_alpha_zip_big", vx8g, true, ioTIFF_ZIP, ioLittleEndian, true, 0},
    {"grey16_lzw_mm", vx16g, false, ioTIFF_LZW, ioBigEndian, false, 0},
    {"grey16_alpha_deflate", vx16g, true, ioTIFF_DEFLATE, ioLittleEndian, false, 0},
    {"rgb_none", vx24RGB, false, ioTIFF_UNCOMPRESSED, ioLittleEndian, false, 0},
    {"rgb_alpha_lzw_mm_big", vx24RGB, true, ioTIFF_LZW, ioBigEndian, true, 0},
    {"rgb_packbits", vx24RGB, false, ioTIFF_PACKBITS, ioLittleEndian, false, 0},
    {"rgb48_deflate", vx48RGB, false, ioTIFF_DEFLATE, ioLittleEndian, false, 0},
    {"rgb48_alpha_lzw_mm", vx48RGB, true, ioTIFF_LZW, ioBigEndian, false, 0},
    {"cmyk_lzw", vxCMYK, false, ioTIFF_LZW, ioLittleEndian, false, 0},
    {"cmyk_alpha_none_mm", vxCMYK, true, ioTIFF_UNCOMPRESSED, ioBigEndian, false, 0},
    {"lab_deflate", vxCIELab, false, ioTIFF_DEFLATE, ioLittleEndian, false, 0},
    {"float_none_mm", vx32f, false, ioTIFF_UNCOMPRESSED, ioBigEndian, false, 0},
    {"float_deflate", vx32f, false, ioTIFF_DEFLATE, ioLittleEndian, false, 0},
    {"rgb_jpeg", vx24RGB, false, ioTIFF_JPEG, ioLittleEndian, false, 0},
    {"grey_jpeg_mm", vx8g, false, ioTIFF_JPEG, ioBigEndian, false, 0},
    {"fax_huffman", vx1g, false, ioTIFF_CCITT1D, ioLittleEndian, false, 0},
    {"fax_g3", vx1g, false, ioTIFF_G3FAX1D, ioLittleEndian, false, 0},
    {"fax_g3_2d_mm", vx1g, false, ioTIFF_G3FAX2D, ioBigEndian, false, 0},
    {"fax_g4", vx1g, false, ioTIFF_G4FAX, ioLittleEndian, false, 0},
    {"rgb_lzw_tiles", vx24RGB, false, ioTIFF_LZW, ioLittleEndian, false, 64},
    {"rgba_deflate_tiles_mm", vx24RGB, true, ioTIFF_DEFLATE, ioBigEndian, false, 48},
    {"grey16_none_tiles", vx16g, false, ioTIFF_UNCOMPRESSED, ioLittleEndian, false, 32},
    {"palette4_packbits_tiles_big", vx8p, false, ioTIFF_PACKBITS, ioLittleEndian, true, 64},
    {"bilevel_g4_tiles", vx1g, false, ioTIFF_G4FAX, ioLittleEndian, false, 128},
    {"rgb_jpeg_tiles", vx24RGB, false, ioTIFF_JPEG, ioLittleEndian, false, 64},
};

// Builds a w×h test image and saves it as TIFF with the case's options at 200 dpi. The palette
// size is 16 when the name starts with "palette4" (find returns 0), else 256. For example,
// "palette4_lzw" gets 16 entries and "palette8_deflate_mm" gets 256. Tile 0 goes to both tile
// setters for strip cases.
TBytes Make(const TFileCase& c, int w = 300, int h = 250) {
  TVXBitmap b;
  test::FillTestImage(b, c.pf, w, h, c.alpha, std::string(c.name).find("palette4") == 0 ? 16 : 256);
  const test::TSaved s = test::SaveAs(b, fftTIFF, [&](TIOParams& p) {
    p.SetTIFF_Compression(c.c);
    p.SetTIFF_ByteOrder(c.order);
    p.SetTIFF_BigTIFF(c.big);
    p.SetTIFF_TileWidth(c.tile);
    p.SetTIFF_TileHeight(c.tile);
    p.SetDpiX(200);
    p.SetDpiY(200);
  });
  // EXPECT rather than ASSERT, since gtest's ASSERT needs a void function. A failed save is
  // recorded and its bytes are still returned, so the loop goes on to the next case.
  EXPECT_TRUE(s.ok) << c.name << ": " << s.error;
  return s.bytes;
}

}  // namespace

// Each file is written to the temp folder and read by tiffinfo with -D, which also reads the image
// data, so damaged strips or tiles show up as well as bad tags.
TEST(TiffWriterInterop, LibtiffReadsEveryFileWithoutAWarning) {
  test::TTempDir dir;
  for (const TFileCase& c : kFiles) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".tif");
    WriteFile(path, Make(c));
    const TRun info = Shell("tiffinfo -D '" + path + "'");
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_EQ(Lower(info.out).find("warning"), std::string::npos) << info.out;
    EXPECT_EQ(Lower(info.out).find("error"), std::string::npos) << info.out;
    // 300 and 250 are Make's default size, so every file must report exactly these dimensions.
    EXPECT_NE(info.out.find("Image Width: 300 Image Length: 250"), std::string::npos) << info.out;
    if (c.tile > 0) {
      // For a tile of 64 the expected text is "Tile Width: 64 Tile Length: 64".
      const std::string tiles = "Tile Width: " + std::to_string(c.tile) + " Tile Length: " + std::to_string(c.tile);
      EXPECT_NE(info.out.find(tiles), std::string::npos) << info.out;
    }
  }
}

// (tiffcp codes JPEG data anew: its copy of a JPEG file is not the same image.)
TEST(TiffWriterInterop, TiffcpCopyComparesEqual) {
  test::TTempDir dir;
  for (const TFileCase& c : kFiles) {
    if (c.c == ioTIFF_JPEG) continue;
    SCOPED_TRACE(c.name);
    const std::string a = dir.File(std::string(c.name) + ".tif"), b = dir.File(std::string(c.name) + "_copy.tif");
    WriteFile(a, Make(c));
    // tiffcmp reads rows, which tiled files do not have: a tiled file's copy in strips of 16 rows
    // is compared with the same image written in strips, copied to strips of 16 rows.
    const TRun cp = Shell("tiffcp" + std::string(c.tile > 0 ? " -s -r 16 " : " ") + "'" + a + "' '" + b + "'");
    // The same image is written in strips under a + ".strips", then tiffcp rewrites it over a in
    // 16-row strips. Both files then have the same strip layout from two different sources. An
    // ASSERT failure here stops the whole test, not just this case.
    if (c.tile > 0) {
      TFileCase strips = c;
      strips.tile = 0;
      WriteFile(a + ".strips", Make(strips));
      ASSERT_EQ(Shell("tiffcp -s -r 16 '" + a + ".strips' '" + a + "'").status, 0);
    }
    // Checked only after the rewrite, but cp still holds the result of the copy made from the
    // tiled file.
    ASSERT_EQ(cp.status, 0) << cp.out;
    const TRun cmp = Shell("tiffcmp '" + a + "' '" + b + "'");
    // tiffcmp reports differences on stdout, so both a zero status and empty output are required.
    EXPECT_EQ(cmp.status, 0) << cmp.out;
    EXPECT_EQ(cmp.out, "");
  }
}

// Small 61×43 images over formats and compressions. Entries sets the palette size per case (3, 12,
// 40 or 256), so small palettes are covered along with full ones.
TEST(TiffWriterInterop, PillowShowsThePixels) {
  struct TCase {
    const char* name;
    TVXPixelFormat pf;
    bool alpha;
    int entries;
    TIOTIFFCompression c;
  };
  const TCase cases[] = {
      {"bilevel", vx1g, false, 256, ioTIFF_UNCOMPRESSED}, {"bilevel_lzw", vx1g, false, 256, ioTIFF_LZW},
      {"palette2", vx8p, false, 3, ioTIFF_PACKBITS},      {"palette4", vx8p, false, 12, ioTIFF_LZW},
      {"palette8", vx8p, false, 256, ioTIFF_DEFLATE},     {"grey", vx8g, false, 256, ioTIFF_LZW},
      {"grey_alpha", vx8g, true, 256, ioTIFF_DEFLATE},    {"rgb", vx24RGB, false, 256, ioTIFF_UNCOMPRESSED},
      {"rgb_lzw", vx24RGB, false, 256, ioTIFF_LZW},       {"rgba_lzw", vx24RGB, true, 256, ioTIFF_LZW},
      {"rgba_zip", vx24RGB, true, 256, ioTIFF_ZIP},       {"rgb_packbits", vx24RGB, false, 256, ioTIFF_PACKBITS},
      {"palette_alpha", vx8p, true, 40, ioTIFF_LZW},      {"fax_g4", vx1g, false, 256, ioTIFF_G4FAX},
      {"fax_g3_2d", vx1g, false, 256, ioTIFF_G3FAX2D},
  };
  // Files and source bitmaps share the same key, the file name, so each decoded result can be
  // matched with its source after the single batch decode below.
  std::map<std::string, TBytes> files;
  std::map<std::string, std::unique_ptr<TVXBitmap>> images;
  for (const TCase& c : cases) {
    auto b = std::make_unique<TVXBitmap>();
    test::FillTestImage(*b, c.pf, 61, 43, c.alpha, c.entries);
    const test::TSaved s = test::SaveAs(*b, fftTIFF, [&](TIOParams& p) { p.SetTIFF_Compression(c.c); });
    ASSERT_TRUE(s.ok) << c.name << ": " << s.error;
    files[std::string(c.name) + ".tif"] = s.bytes;
    images[std::string(c.name) + ".tif"] = std::move(b);
  }
  // One call decodes every file. The count check comes first because at() throws on a missing
  // name.
  const auto decoded = test::PillowDecode(files);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string n = std::string(c.name) + ".tif";
    ASSERT_TRUE(decoded.count(n));
    TVXBitmap& b = *images[n];
    // For alpha cases the source bitmap is passed a second time as the alpha reference; otherwise
    // nullptr means no alpha is compared.
    test::ExpectPillowShows(decoded.at(n), b, c.alpha ? &b : nullptr);
  }
}

// ImageMagick (through its own build of libtiff, and its own conversion to 8-bit RGBA) shows the
// pixels of 8-bit, bilevel and palette files, in strips and in tiles.
TEST(TiffWriterInterop, ImageMagickShowsThePixels) {
  struct TCase {
    const char* name;
    TVXPixelFormat pf;
    bool alpha;
    TIOTIFFCompression c;
    int tile;
  };
  // Tile 0 means strips; the last three cases use 32- and 16-pixel tiles, which do not divide
  // 61×43 evenly.
  const TCase cases[] = {
      {"bilevel_g4", vx1g, false, ioTIFF_G4FAX, 0},        {"palette_lzw", vx8p, false, ioTIFF_LZW, 0},
      {"grey_deflate", vx8g, false, ioTIFF_DEFLATE, 0},    {"rgb_packbits", vx24RGB, false, ioTIFF_PACKBITS, 0},
      {"rgba_lzw", vx24RGB, true, ioTIFF_LZW, 0},          {"rgb_lzw_tiles", vx24RGB, false, ioTIFF_LZW, 32},
      {"grey_alpha_tiles", vx8g, true, ioTIFF_ZIP, 16},    {"bilevel_none_tiles", vx1g, false, ioTIFF_UNCOMPRESSED, 16},
  };
  test::TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVXBitmap b;
    // The 200 is the palette entry count, used only by the palette case.
    test::FillTestImage(b, c.pf, 61, 43, c.alpha, 200);
    const test::TSaved s = test::SaveAs(b, fftTIFF, [&](TIOParams& p) {
      p.SetTIFF_Compression(c.c);
      p.SetTIFF_TileWidth(c.tile);
      p.SetTIFF_TileHeight(c.tile);
    });
    ASSERT_TRUE(s.ok) << s.error;
    const std::string path = dir.File(std::string(c.name) + ".tif");
    WriteFile(path, s.bytes);
    // convert writes raw 8-bit RGBA pixels to stdout. The inner 2>/dev/null inside the subshell
    // drops convert's messages, because Shell's own 2>&1 would otherwise mix them into the pixel
    // bytes.
    const TRun run = Shell("( convert '" + path + "' -depth 8 rgba:- 2>/dev/null )");
    ASSERT_EQ(run.status, 0);
    // The raw output is taken as a 61×43 RGBA image, so 61·43·4 = 10492 bytes are expected.
    test::TPillowImage got{"RGBA", 61, 43, TBytes(run.out.begin(), run.out.end())};
    test::ExpectPillowShows(got, b, c.alpha ? &b : nullptr);
  }
}

// Runs once for each of the four combinations of byte order and classic or BigTIFF, each with the
// same metadata.
TEST(TiffWriterInterop, ExiftoolReadsTheMetadata) {
  test::TTempDir dir;
  for (TIOByteOrder order : {ioLittleEndian, ioBigEndian})
    for (bool big : {false, true}) {
      SCOPED_TRACE(std::to_string(int(order)) + (big ? " big" : ""));
      TVXBitmap b;
      test::FillTestImage(b, vx24RGB, 32, 24);
      const test::TSaved s = test::SaveAs(b, fftTIFF, [&](TIOParams& p) {
        p.SetTIFF_ByteOrder(order);
        p.SetTIFF_BigTIFF(big);
        p.SetDpiX(300);
        p.SetDpiY(300);
        p.SetTIFF_DocumentName("Doc name");
        p.SetTIFF_ImageDescription("A description");
        p.SetTIFF_PageName("Page A");
        p.SetTIFF_PageNumber(2);
        p.SetTIFF_PageCount(5);
        p.SetTIFF_Orientation(3);
        p.SetEXIF_Make("Maker");
        p.SetEXIF_Model("Model X");
        p.SetEXIF_Artist("Someone");
        p.SetEXIF_Software("writer test");
        p.SetEXIF_DateTime("2026:12:14 10:11:12");
        p.SetEXIF_ExposureTime(1.0 / 250);
        p.SetEXIF_FNumber(2.8);
        p.SetEXIF_GPSLatitudeRef("N");
        p.SetEXIF_GPSLatitudeDegrees(48);
        p.SetEXIF_GPSLatitudeMinutes(30);
        p.SetEXIF_GPSLatitudeSeconds(0);
        p.SetXMP_Info("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                      "xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='image/tiff'/></rdf:RDF></x:xmpmeta>"
                      "<?xpacket end='w'?>");
        p.IPTC_Info().AddStringItem(2, 120, "the caption");
      });
      ASSERT_TRUE(s.ok) << s.error;
      // The same file name is reused and overwritten in each of the four passes.
      const std::string path = dir.File("meta.tif");
      WriteFile(path, s.bytes);
      // -S prints "Tag: value" lines that the parser below splits on, and -n prints raw numbers
      // instead of formatted text, so Orientation reads as 3 and the latitude as a decimal.
      const TRun r = Shell("exiftool -S -n -DocumentName -ImageDescription -PageName -PageNumber -Orientation -Make "
                         "-Model -Artist -Software -ModifyDate -ExposureTime -FNumber -GPSLatitude -GPSLatitudeRef "
                         "-XResolution -ResolutionUnit -Caption-Abstract -XMP-dc:Format '" + path + "'");
      ASSERT_EQ(r.status, 0) << r.out;
      std::map<std::string, std::string> got;
      std::istringstream lines(r.out);
      for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": ");
        // The split is at the first ": ", so a value that itself contains ": " stays whole.
        if (colon != std::string::npos) got[line.substr(0, colon)] = line.substr(colon + 2);
      }
      // Worked values: ExposureTime 1/250 = 0.004, and GPSLatitude 48° 30′ 0″ = 48 + 30/60 = 48.5.
      // PageNumber shows the page and the page count as "2 5". ResolutionUnit 2 is the TIFF code
      // for inches, which goes with the dpi setters. The XMP dc:format shows under the name
      // Format.
      const std::map<std::string, std::string> want = {
          {"DocumentName", "Doc name"}, {"ImageDescription", "A description"}, {"PageName", "Page A"},
          {"PageNumber", "2 5"},        {"Orientation", "3"},                  {"Make", "Maker"},
          {"Model", "Model X"},         {"Artist", "Someone"},                 {"Software", "writer test"},
          {"ModifyDate", "2026:12:14 10:11:12"}, {"ExposureTime", "0.004"},   {"FNumber", "2.8"},
          {"GPSLatitude", "48.5"},      {"GPSLatitudeRef", "N"},               {"XResolution", "300"},
          {"ResolutionUnit", "2"},      {"Caption-Abstract", "the caption"},   {"Format", "image/tiff"},
      };
      for (const auto& [k, v] : want) {
        // exiftool reads the GPS directory of a BigTIFF file with the Exif directory's tag names
        // (GPSLatitudeRef shows as InteropIndex): its values are there, under other names.
        if (big && k.rfind("GPS", 0) == 0) continue;
        // got[k] inserts an empty string for a tag exiftool did not print, so a missing tag fails
        // with an empty value, shown next to the full output.
        EXPECT_EQ(got[k], v) << k << "\n" << r.out;
      }
      // Lowercased so that exiftool's "Warning" lines are caught however they are capitalised.
      EXPECT_EQ(Lower(r.out).find("warning"), std::string::npos) << r.out;
    }
}
