// The DCX reader: pages chosen by index, the page table's checks, pages bounded by their size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/stream.h"
#include "codecs/pcx/dcx_reader.h"
#include "io/signatures.h"
#include "io/vantrix_io.h"
#include "tests/codecs/pcx_builder.h"

using namespace vx;

namespace {

using TBytes = std::vector<uint8_t>;

void Put32(TBytes& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// A 24-bit page of Width x 1 pixels, every sample Value.
TBytes Page(int Width, uint8_t Value) {
  test::TPcxSpec s;
  s.width = Width;
  s.planes = 3;
  s.lines = TBytes(size_t(3 * Width), Value);
  return test::PcxBuild(s);
}

// The magic, the table of the pages' offsets ended by 0, then the pages.
TBytes Dcx(const std::vector<TBytes>& Pages) {
  TBytes f;
  Put32(f, kVXDCXMagic);
  uint32_t at = uint32_t(4 + 4 * (Pages.size() + 1));
  for (const TBytes& p : Pages) {
    Put32(f, at);
    at += uint32_t(p.size());
  }
  Put32(f, 0);
  for (const TBytes& p : Pages) f.insert(f.end(), p.begin(), p.end());
  return f;
}

struct TDcxLoad {
  bool ok;
  std::string error;
  int width, count, index;
  uint8_t red;
};

TDcxLoad LoadPage(const TBytes& File, int Index) {
  TVantrixIO io;
  io.Params().SetImageIndex(Index);
  TDcxLoad r{};
  r.ok = io.LoadFromBuffer(File.data(), int64_t(File.size()), fftDCX);
  r.error = io.LoadError();
  r.width = io.VXBitmap()->Width();
  r.count = io.Params().ImageCount();
  r.index = io.Params().DCX_ImageIndex();
  if (r.ok) r.red = io.VXBitmap()->Pixels(0, 0).r;
  return r;
}

}  // namespace

TEST(CodecDcx, LoadsThePageAskedForClampedToThePages) {
  const TBytes f = Dcx({Page(1, 10), Page(2, 20), Page(3, 30)});
  struct Case {
    int asked, page;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, 2}, Case{-3, 0}}) {
    SCOPED_TRACE(c.asked);
    const TDcxLoad l = LoadPage(f, c.asked);
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.width, c.page + 1);
    EXPECT_EQ(l.red, 10 * (c.page + 1));
    EXPECT_EQ(l.count, 3);
    EXPECT_EQ(l.index, c.page);
  }
  TVXMemoryStream s(f.data(), f.size());
  EXPECT_EQ(VXDCXPageCount(s), 3);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_TRUE(VXTestDCX(s, int64_t(f.size())));
}

TEST(CodecDcx, BrokenFilesFailWithTheirReason) {
  TBytes beyond = Dcx({Page(1, 10), Page(1, 20)});
  beyond[11] = 0x7F;  // the second offset: far past the end
  TBytes noMagic = Dcx({Page(1, 10)});
  noMagic[0] ^= 1;
  // A first page whose run-length data is cut: its size ends where the second page begins, so
  // the second page's bytes are not read as the rest of the first.
  TBytes first = Page(4, 10);
  first.resize(first.size() - 2);
  const TBytes cutPage = Dcx({first, Page(4, 20)});
  struct Case {
    const char* name;
    TBytes file;
    const char* reason;
  };
  const Case cases[] = {
      {"offset beyond the file", beyond, "not a DCX file: the magic number or the page table is invalid"},
      {"no magic", noMagic, "not a DCX file"},
      {"no pages", Dcx({}), "the DCX file has no pages"},
      {"page cut before the next page", cutPage, "the PCX image data ends at row 0 of 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TDcxLoad l = LoadPage(c.file, 0);
    EXPECT_FALSE(l.ok);
    EXPECT_NE(l.error.find(c.reason), std::string::npos) << l.error;
  }
  TVXMemoryStream s(beyond.data(), beyond.size());
  EXPECT_EQ(VXDCXPageCount(s), 0);
  EXPECT_FALSE(VXTestDCX(s, int64_t(beyond.size())));
}
