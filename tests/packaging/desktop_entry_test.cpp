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
#include "io/format_descriptor.h"
#include "settings/global_settings.h"
#include "tests/test_files.h"

using namespace vx;

namespace {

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

// The types listed are exactly those the format descriptors give for the formats read: a format
// gained or lost, or a descriptor's types changed, shows here until MimeType= follows.
TEST(DesktopEntry, MimeTypesAreTheReadableFormats) {
  // The registry as the library starts it (other suites rebuild it without the platform codecs).
  VXFinalizeFileFormats();
  VXGlobalSettings().SetWICFileTypes(VXDefaultWICFileTypes());
  const std::set<std::string> listed = SplitList(ReadDesktopEntry()["MimeType"]);
  std::set<std::string> readable;
  for (const TVXFormatDescriptor* d : VXFormatDescriptors()) {
    // A descriptor without a row of its own is read through the row of its id.
    const TVXFileFormatInfo* e = VXFileFormatByType(d->FileType);
    if (!VXHasReader(e) || e->Extensions().empty()) continue;  // no file of its own to open
    for (const std::string& type : SplitList(d->MimeTypes)) {
      readable.insert(type);
      EXPECT_TRUE(listed.count(type)) << e->FullName() << " is read, but MimeType= lacks " << type;
    }
  }
  for (const std::string& type : listed)
    EXPECT_TRUE(readable.count(type)) << "MimeType= lists " << type << ", which no reader reads";
}
