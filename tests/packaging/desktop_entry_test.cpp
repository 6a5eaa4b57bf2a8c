// The desktop entry of Chromasplit Demo (packaging/chromasplit.desktop): file managers offer the
// demo for exactly the image types the library reads.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "io/file_formats.h"
#include "codecs/adapters/platform_codecs.h"
#include "settings/global_settings.h"
#include "tests/test_files.h"

using namespace vx;

namespace {

// The MIME types (as shared-mime-info names them) of each format the library has or may get a
// reader for. A format without a registered MIME type has an empty list.
const std::map<int32_t, std::vector<std::string>>& MimeTypesOfFormats() {
  static const std::map<int32_t, std::vector<std::string>> m = {
      {fftBMP, {"image/bmp"}},
      {fftICO, {"image/vnd.microsoft.icon"}},
      {fftCUR, {"image/x-win-bitmap"}},
      {fftPNG, {"image/png"}},
      {fftPXM, {"image/x-portable-bitmap", "image/x-portable-graymap", "image/x-portable-pixmap",
                "image/x-portable-anymap"}},
      {fftWBMP, {"image/vnd.wap.wbmp"}},
      {fftJPEG, {"image/jpeg"}},
      {fftTIFF, {"image/tiff"}},
      {fftGIF, {"image/gif"}},
      {fftPCX, {"image/vnd.zbrush.pcx"}},
      {fftDCX, {}},
      {fftTGA, {"image/x-tga"}},
      {fftPSD, {"image/vnd.adobe.photoshop"}},
      {fftDICOM, {"application/dicom"}},
      {fftJP2, {"image/jp2"}},
      {fftJ2K, {"image/x-jp2-codestream"}},
      {fftWEBP, {"image/webp"}},
      {fftHEIF, {"image/heif", "image/heic"}},
      {fftOtherWIC, {"image/avif", "image/jxl", "image/jpx"}},
      {fftHDP, {"image/jxr"}},
      {fftLayers, {}},
      // Camera raw: the generic type and the ones of every raw format it has a name for.
      {fftRAW, {"image/x-dcraw", "image/x-adobe-dng", "image/x-canon-cr2", "image/x-canon-cr3", "image/x-canon-crw",
                "image/x-fuji-raf", "image/x-kodak-dcr", "image/x-kodak-k25", "image/x-kodak-kdc",
                "image/x-minolta-mrw", "image/x-nikon-nef", "image/x-nikon-nrw", "image/x-olympus-orf",
                "image/x-panasonic-rw", "image/x-panasonic-rw2", "image/x-pentax-pef", "image/x-sigma-x3f",
                "image/x-sony-arw", "image/x-sony-sr2", "image/x-sony-srf"}},
  };
  return m;
}

// The entry's "Key=value" lines.
std::map<std::string, std::string> ReadDesktopEntry() {
  std::ifstream f(std::string(vx::test::TestDataDir()) + "/../../packaging/chromasplit.desktop");
  EXPECT_TRUE(f) << "packaging/chromasplit.desktop not found";
  std::map<std::string, std::string> keys;
  std::string line;
  while (std::getline(f, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos && line[0] != '#') keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

std::set<std::string> SplitList(const std::string& s) {
  std::set<std::string> items;
  std::istringstream in(s);
  std::string item;
  while (std::getline(in, item, ';'))
    if (!item.empty()) items.insert(item);
  return items;
}

}  // namespace

TEST(DesktopEntry, StartsTheDemoWithAFile) {
  auto keys = ReadDesktopEntry();
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["Name"], "Chromasplit Demo");
  EXPECT_EQ(keys["Exec"], "chromasplit %f");
  EXPECT_EQ(keys["Icon"], "chromasplit");
  EXPECT_TRUE(SplitList(keys["Categories"]).count("Graphics"));
}

// Each readable format's types are listed, and each listed type is that of a readable format.
TEST(DesktopEntry, MimeTypesAreTheReadableFormats) {
  // The registry as the library starts it (other suites rebuild it without the platform codecs).
  VXFinalizeFileFormats();
  VXGlobalSettings().SetWICFileTypes(VXPlatformCodecFileTypes());
  const std::set<std::string> listed = SplitList(ReadDesktopEntry()["MimeType"]);
  std::set<std::string> readable;
  for (int i = 0; i < VXFileFormatCount(); ++i) {
    const TVXFileFormatInfo* e = VXFileFormatAt(i);
    if (!VXHasReader(e) || e->Extensions().empty()) continue;  // no file of its own to open
    const auto row = MimeTypesOfFormats().find(e->FileType());
    if (row == MimeTypesOfFormats().end()) {
      ADD_FAILURE() << e->FullName() << " (" << e->FileType() << ") is read now: add its MIME types to the table "
                    << "above and to MimeType= in packaging/chromasplit.desktop";
      continue;
    }
    for (const std::string& type : row->second) {
      readable.insert(type);
      EXPECT_TRUE(listed.count(type)) << e->FullName() << " is read, but MimeType= lacks " << type;
    }
  }
  for (const std::string& type : listed)
    EXPECT_TRUE(readable.count(type)) << "MimeType= lists " << type << ", which no reader reads";
}
