// TVXBitmap storage: row layout, allocation and its failures, row order, the temporary-file
// location, the memory -> fragments -> file fallbacks, location changes and resizing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/memory.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {

// A byte that depends on row and column, so swapped, shifted or lost rows show up.
uint8_t PatternByte(int y, int64_t i) { return static_cast<uint8_t>(y * 37 + i * 11 + 1); }

// Meaningful bytes of a row (the padding at the end of a row carries nothing).
int64_t PixelBytes(TVXBitmap& b) { return (static_cast<int64_t>(b.Width()) * b.BitCount() + 7) / 8; }

void WritePattern(TVXBitmap& b) {
  for (int y = 0; y < b.Height(); ++y) {
    auto* r = static_cast<uint8_t*>(b.ScanLine(y));
    ASSERT_NE(r, nullptr) << "row " << y;
    for (int64_t i = 0; i < PixelBytes(b); ++i) r[i] = PatternByte(y, i);
  }
}

// Index of the first row that does not hold the pattern, -1 when all do.
int FirstBadRow(TVXBitmap& b) {
  for (int y = 0; y < b.Height(); ++y) {
    auto* r = static_cast<const uint8_t*>(b.ScanLine(y));
    if (!r) return y;
    for (int64_t i = 0; i < PixelBytes(b); ++i)
      if (r[i] != PatternByte(y, i)) return y;
  }
  return -1;
}

// "IMG-" + eight upper-case hexadecimal digits + ".tmp".
bool IsTempImageName(const std::string& n) {
  if (n.size() != 16 || n.compare(0, 4, "IMG-") != 0 || n.compare(12, 4, ".tmp") != 0) return false;
  return std::all_of(n.begin() + 4, n.begin() + 12,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

TRGB PixelAt(int x, int y) { return CreateRGB(uint8_t(10 * x + y), uint8_t(100 + x), uint8_t(200 + y)); }

// Each test starts from default settings, no allocation limit and an empty temporary folder of
// its own, and puts all of that back afterwards.
class BitmapStorageTest : public ::testing::Test {
protected:
  void SetUp() override {
    DestroySingletonInstance();
    VXSetAllocationLimit(0);
    std::string tmpl = (std::filesystem::temp_directory_path() / "vx-bitmap-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    fTempDir = tmpl;
    VXGlobalSettings().SetDefTempPath(fTempDir);
  }
  void TearDown() override {
    VXSetAllocationLimit(0);
    DestroySingletonInstance();
    std::error_code ec;
    std::filesystem::remove_all(fTempDir, ec);
  }
  size_t TempFolderEntries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(fTempDir),
                                             std::filesystem::directory_iterator()));
  }
  std::string fTempDir;
};

class BitmapLocation : public BitmapStorageTest {};
class BitmapFallback : public BitmapStorageTest {};

// ---- row layout -------------------------------------------------------------------------------

struct RowLenCase {
  int w, h;
  TVXPixelFormat pf;
  int align;
  int64_t rowlen;
};

TEST(BitmapRowLayout, RowLengthFollowsWidthBitsAndAlignment) {
  const RowLenCase cases[] = {
      {10, 10, vx1g, 32, 4},     {10, 10, vx24RGB, 32, 32}, {1, 1, vx48RGB, 32, 8},
      {3, 2, vx24RGB, 8, 9},     {3, 2, vx24RGB, 16, 10},   {3, 2, vx24RGB, 64, 16},
      {10, 2, vx1g, 8, 2},       {10, 2, vx1g, 16, 2},      {5, 2, vx16g, 32, 12},
      {3, 2, vx32RGB, 8, 12},
      // Alignments that are not whole bytes still give a row that holds every pixel.
      {1, 2, vx24RGB, 12, 3},    {1, 2, vx24RGB, 20, 5},    {1, 2, vx24RGB, 4, 3},
  };
  for (const RowLenCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << VXPixelFormatName(c.pf) << " align " << c.align);
    TVXBitmap b;
    b.SetBitAlignment(c.align);
    ASSERT_TRUE(b.Allocate(c.w, c.h, c.pf));
    EXPECT_EQ(b.Rowlen(), c.rowlen);
    EXPECT_FALSE(b.IsEmpty());
    WritePattern(b);  // writes every pixel byte: the sanitizer build catches a short row
    EXPECT_EQ(FirstBadRow(b), -1);
  }
}

// The width-times-bits product exceeds 32 bits here; a virtual bitmap computes the row length
// without allocating the 600 MB.
TEST(BitmapRowLayout, VeryWideRowLengthIsExact) {
  TVXBitmap b;
  b.SetIsVirtual(true);
  ASSERT_TRUE(b.Allocate(100000000, 1, vx48RGB));
  EXPECT_EQ(b.Rowlen(), 600000000);
}

// ---- allocation -------------------------------------------------------------------------------

TEST(BitmapAllocate, InvalidArgumentsFailAndLeaveAnEmptyImage) {
  struct Case { int w, h; TVXPixelFormat pf; };
  const Case cases[] = {{0, 10, vx24RGB}, {10, 0, vx24RGB}, {-1, 10, vx8g},           {10, -5, vx8g},
                        {0, 0, vx24RGB},  {10, 10, vxnull}, {10, 10, TVXPixelFormat(42)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << int(c.pf));
    TVXBitmap b(4, 4, vx24RGB);
    EXPECT_FALSE(b.Allocate(c.w, c.h, c.pf));
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_TRUE(b.IsEmpty());
    // Asking again for the same impossible image must not report success.
    EXPECT_FALSE(b.Allocate(c.w, c.h, c.pf));
    EXPECT_TRUE(b.IsEmpty());
  }
}

// Width x Height x bytes per pixel beyond 64 bits: refused before any storage is requested.
TEST_F(BitmapStorageTest, ByteCountOverflowFails) {
  for (TVXLocation loc : {vxMemory, vxFile, vxTBitmap}) {
    SCOPED_TRACE(int(loc));
    TVXBitmap b;
    b.SetLocation(loc);
    EXPECT_FALSE(b.Allocate(INT_MAX, INT_MAX, vx48RGB));
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.Width(), 0);
  }
}

TEST(BitmapAllocate, SameArgumentsKeepPixelsButSignalChange) {
  TVXBitmap b(6, 5, vx24RGB);
  WritePattern(b);
  void* row0 = b.ScanLine(0);
  int changes = 0;
  b.OnChanged = [&](TVXObject* sender) {
    EXPECT_EQ(sender, &b);
    ++changes;
  };
  b.SetModified(false);
  EXPECT_TRUE(b.Allocate(6, 5, vx24RGB));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(b.Modified());
  EXPECT_EQ(b.ScanLine(0), row0);
  EXPECT_EQ(FirstBadRow(b), -1);
}

TEST(BitmapAllocate, SizedConstructorsEndUnmodified) {
  TVXBitmap a(3, 3, vx8g);
  EXPECT_FALSE(a.Modified());
  TVXBitmap b(&a);
  EXPECT_FALSE(b.Modified());
  EXPECT_EQ(b.Width(), 3);
}

TEST(BitmapAllocate, FillColorOverloadFillsImageAndAlpha) {
  TVXBitmap b;
  ASSERT_TRUE(b.Allocate(3, 2, RGBColor(10, 20, 30), 100));
  EXPECT_EQ(b.PixelFormat(), vx24RGB);
  EXPECT_EQ(b.Pixels_vx24RGB(2, 1), CreateRGB(10, 20, 30));
  ASSERT_TRUE(b.HasAlphaChannel());
  EXPECT_EQ(b.AlphaChannel()->Pixels_vx8(1, 1), 100);

  TVXBitmap opaque;
  ASSERT_TRUE(opaque.Allocate(3, 2, clWhite, 255));
  EXPECT_FALSE(opaque.HasAlphaChannel());
  EXPECT_TRUE(opaque.Full());
}

struct AllocatorCase {
  TVXMemoryAllocator allocator;
  int w, h;
};

// Every allocator gives a 64-byte aligned block, and releases it through the right path (the
// sanitizer build checks the pairing).
TEST(BitmapAllocate, EveryAllocatorGivesAlignedContiguousRows) {
  const AllocatorCase cases[] = {{vxmaVCL, 7, 5},       {vxmaSystem, 7, 5},       {vxmaAuto, 7, 5},
                                 {vxmaVCL, 700, 600},   {vxmaSystem, 700, 600},   {vxmaAuto, 700, 600}};
  for (const AllocatorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "allocator " << int(c.allocator) << " " << c.w << "x" << c.h);
    TVXBitmap b;
    b.SetMemoryAllocator(c.allocator);
    ASSERT_TRUE(b.Allocate(c.w, c.h, vx24RGB));
    ASSERT_EQ(b.Location(), vxMemory);
    auto first = reinterpret_cast<uintptr_t>(b.ScanLine(c.h - 1));  // lowest address: bottom row
    EXPECT_EQ(first % 64, 0u);
    WritePattern(b);
    EXPECT_EQ(FirstBadRow(b), -1);
    // Changing the allocator releases the image.
    b.SetMemoryAllocator(c.allocator == vxmaAuto ? vxmaVCL : vxmaAuto);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_TRUE(b.Allocate(c.w, c.h, vx24RGB));
  }
}

#ifdef NDEBUG
TEST(BitmapRows, RowsOutsideTheImageGiveNull) {
  TVXBitmap mem(4, 3, vx8g);
  TVXBitmap file;
  file.SetMinFileSize(0);
  ASSERT_TRUE(file.Allocate(4, 3, vx8g));
  ASSERT_EQ(file.Location(), vxFile);
  for (TVXBitmap* b : {&mem, &file}) {
    for (int row : {-1, 3, INT_MIN, INT_MAX}) {
      EXPECT_EQ(b->ScanLine(row), nullptr) << row;
      EXPECT_EQ(b->GetRow(row), nullptr) << row;
      EXPECT_EQ(b->GetSegment(row, 0, 1), nullptr) << row;
    }
  }
}
#endif

// ---- row order --------------------------------------------------------------------------------

TEST(BitmapOrigin, DefaultIsBottomUpAndTopLeftFlipsTheBlock) {
  TVXBitmap b(5, 4, vx8g);
  ASSERT_EQ(b.Location(), vxMemory);
  const int64_t rl = b.Rowlen();
  auto addr = [&](int y) { return static_cast<uint8_t*>(b.ScanLine(y)); };
  // Bottom-up: the top row is the last row of the block.
  EXPECT_EQ(addr(0), addr(3) + 3 * rl);
  EXPECT_EQ(addr(1), addr(2) + rl);
  WritePattern(b);
  uint8_t* blockStart = addr(3);
  (void)b.AlphaChannel();

  int changes = 0;
  b.OnChanged = [&](TVXObject*) { ++changes; };
  b.SetOrigin(vxboTOPLEFT);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(addr(0), blockStart);
  EXPECT_EQ(addr(3), blockStart + 3 * rl);
  EXPECT_EQ(FirstBadRow(b), -1);  // every ScanLine still shows its image row
  EXPECT_EQ(b.AlphaChannel()->Origin(), vxboTOPLEFT);

  b.SetOrigin(vxboBOTTOMLEFT);
  EXPECT_EQ(addr(3), blockStart);
  EXPECT_EQ(FirstBadRow(b), -1);
}

TEST_F(BitmapLocation, OriginChangeInFileKeepsRows) {
  TVXBitmap b;
  b.SetMinFileSize(0);
  ASSERT_TRUE(b.Allocate(5, 7, vx24RGB));
  ASSERT_EQ(b.Location(), vxFile);
  WritePattern(b);
  b.SetOrigin(vxboTOPLEFT);
  EXPECT_EQ(FirstBadRow(b), -1);
}

// ---- temporary-file location ------------------------------------------------------------------

TEST_F(BitmapLocation, MinFileSizeComesFromSettings) {
  VXGlobalSettings().SetDefMinFileSize(16);
  TVXBitmap b;
  EXPECT_EQ(b.MinFileSize(), 16);
  ASSERT_TRUE(b.Allocate(4, 4, vx8g));  // 16 bytes: not larger than the threshold
  EXPECT_EQ(b.Location(), vxMemory);
  ASSERT_TRUE(b.Allocate(4, 5, vx8g));  // 20 bytes
  EXPECT_EQ(b.Location(), vxFile);

  VXGlobalSettings().SetDefMinFileSize(-1);  // automatic: from the physical memory
  TVXBitmap automatic;
  EXPECT_GT(automatic.MinFileSize(), 0);
}

TEST_F(BitmapLocation, FileRowIsWrittenBackWhenAnotherIsMapped) {
  TVXBitmap b;
  b.SetMinFileSize(0);
  ASSERT_TRUE(b.Allocate(6, 3, vx24RGB));
  ASSERT_EQ(b.Location(), vxFile);
  std::memset(b.ScanLine(0), 0xA5, 18);
  std::memset(b.ScanLine(1), 0x5A, 18);  // row 0 goes back to the file here
  std::memset(b.ScanLine(2), 0x33, 18);
  const uint8_t expected[] = {0xA5, 0x5A, 0x33};
  for (int y : {0, 1, 2, 0}) {
    auto* r = static_cast<uint8_t*>(b.ScanLine(y));
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < 18; ++i) ASSERT_EQ(r[i], expected[y]) << "row " << y << " byte " << i;
  }
}

TEST_F(BitmapLocation, GetRowKeepsSeveralFileRows) {
  TVXBitmap b;
  b.SetMinFileSize(0);
  ASSERT_TRUE(b.Allocate(8, 6, vx8g));
  ASSERT_EQ(b.Location(), vxFile);
  auto* r1 = static_cast<uint8_t*>(b.GetRow(1));
  auto* r4 = static_cast<uint8_t*>(b.GetRow(4));
  ASSERT_NE(r1, nullptr);
  ASSERT_NE(r4, nullptr);
  EXPECT_NE(r1, r4);
  std::memset(b.ScanLine(0), 7, 8);
  std::memset(b.ScanLine(2), 9, 8);  // moving the working row leaves the held rows alone
  std::memset(r1, 11, 8);
  std::memset(r4, 44, 8);
  b.FreeRow(3);  // never requested: ignored
  b.FreeRow(4);
  b.FreeRow(1);
  EXPECT_EQ(b.Pixels_vx8(7, 1), 11);
  EXPECT_EQ(b.Pixels_vx8(0, 4), 44);
  EXPECT_EQ(b.Pixels_vx8(3, 0), 7);
  EXPECT_EQ(b.Pixels_vx8(3, 2), 9);
}

TEST_F(BitmapLocation, TemporaryFileIsNamedAndUnlinked) {
  {
    TVXBitmap b;
    b.SetMinFileSize(0);
    ASSERT_TRUE(b.Allocate(10, 10, vx24RGB));
    ASSERT_EQ(b.Location(), vxFile);
    const std::filesystem::path name = b.TempFileName();
    EXPECT_EQ(name.parent_path(), std::filesystem::path(fTempDir));
    EXPECT_TRUE(IsTempImageName(name.filename().string())) << name;
    // Unlinked right after creation: nothing is left in the folder, even while in use.
    EXPECT_EQ(TempFolderEntries(), 0u);
    WritePattern(b);
    EXPECT_EQ(FirstBadRow(b), -1);

    TVXBitmap mem(2, 2, vx8g);
    EXPECT_EQ(mem.TempFileName(), "");
  }
  EXPECT_EQ(TempFolderEntries(), 0u);
}

TEST_F(BitmapLocation, UnusableTempFolderFallsBackToMemory) {
  VXGlobalSettings().SetDefTempPath(fTempDir + "/missing");
  TVXBitmap b;
  b.SetMinFileSize(0);
  ASSERT_TRUE(b.Allocate(4, 4, vx8g));
  EXPECT_EQ(b.Location(), vxMemory);
}

// ---- location changes -------------------------------------------------------------------------

TEST_F(BitmapLocation, LocationChangesKeepPixelsPaletteAndAlpha) {
  TVXBitmap b(5, 4, vx8p);
  for (int i = 0; i < 256; ++i) b.SetPalette(i, CreateRGB(uint8_t(i), uint8_t(255 - i), 7));
  WritePattern(b);
  b.AlphaChannel()->SetPixels_vx8(2, 3, 77);

  auto check = [&](TVXLocation expected) {
    EXPECT_EQ(b.Location(), expected);
    EXPECT_EQ(b.PixelFormat(), vx8p);
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Height(), 4);
    EXPECT_EQ(FirstBadRow(b), -1);
    EXPECT_EQ(b.GetPalette(200), CreateRGB(200, 55, 7));
    ASSERT_TRUE(b.HasAlphaChannel());
    EXPECT_EQ(b.AlphaChannel()->Pixels_vx8(2, 3), 77);
    EXPECT_EQ(b.AlphaChannel()->Pixels_vx8(0, 0), 255);
  };
  b.SetMinFileSize(0);
  b.SetLocation(vxFile);
  {
    SCOPED_TRACE("memory -> file");
    check(vxFile);
  }
  b.SetLocation(vxTBitmap);
  {
    SCOPED_TRACE("file -> platform bitmap");
    check(vxTBitmap);
  }
  b.SetMinFileSize(1 << 20);
  b.SetLocation(vxMemory);
  {
    SCOPED_TRACE("platform bitmap -> memory");
    check(vxMemory);
  }
  b.SetLocation(vxTBitmap);
  b.SetLocation(vxFile);  // small image: the size rule keeps it in memory
  {
    SCOPED_TRACE("platform bitmap -> file, taken to memory");
    check(vxMemory);
  }
}

// When the size rule puts the image back where it was, the storage is moved back unchanged and
// the bitmap keeps behaving as before, change handler included.
TEST_F(BitmapLocation, LocationRefusedBySizeRuleKeepsEverything) {
  TVXBitmap b;
  b.SetMinFileSize(0);
  ASSERT_TRUE(b.Allocate(6, 4, vx24RGB));
  WritePattern(b);
  int changes = 0;
  b.OnChanged = [&](TVXObject*) { ++changes; };
  b.SetLocation(vxMemory);
  EXPECT_EQ(b.Location(), vxFile);
  EXPECT_EQ(FirstBadRow(b), -1);
  changes = 0;
  b.Changed();
  EXPECT_EQ(changes, 1);
}

TEST_F(BitmapLocation, PlatformLocationRefuses48BitImage) {
  TVXBitmap b(4, 4, vx48RGB);
  b.SetLocation(vxTBitmap);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
}

// ---- fallbacks --------------------------------------------------------------------------------

// 100 x 64 vx24RGB: rows of 300 bytes, 19,200 bytes in all, 4,800 per fragment of 16 rows.
constexpr int kW = 100, kH = 64;

TEST_F(BitmapFallback, NoContiguousBlockGivesFragments) {
  VXSetAllocationLimit(8000);
  TVXBitmap b;
  ASSERT_TRUE(b.Allocate(kW, kH, vx24RGB));
  EXPECT_EQ(b.Location(), vxMemory);
  EXPECT_GE(b.FragmentsCount(), 4);
  // Rows are addressable and no two overlap.
  std::vector<uintptr_t> rows;
  for (int y = 0; y < kH; ++y) rows.push_back(reinterpret_cast<uintptr_t>(b.ScanLine(y)));
  std::sort(rows.begin(), rows.end());
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i] - rows[i - 1], 300u);
  WritePattern(b);
  EXPECT_EQ(FirstBadRow(b), -1);
  b.SetOrigin(vxboTOPLEFT);
  EXPECT_EQ(FirstBadRow(b), -1);
}

// RowBlock gives the rows' addresses of a contiguous block (in either origin), and nothing for
// storage whose rows are not at a fixed distance.
TEST_F(BitmapFallback, RowBlockOnlyForOneContiguousBlock) {
  for (TVXBitmapOrigin origin : {vxboBOTTOMLEFT, vxboTOPLEFT}) {
    TVXBitmap b;
    ASSERT_TRUE(b.Allocate(kW, kH, vx24RGB));
    b.SetOrigin(origin);
    std::ptrdiff_t step = 0;
    uint8_t* base = b.RowBlock(step);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(step, origin == vxboTOPLEFT ? 300 : -300);
    for (int y = 0; y < kH; ++y) EXPECT_EQ(base + std::ptrdiff_t(y) * step, b.ScanLine(y)) << "row " << y;
  }
  VXSetAllocationLimit(8000);
  TVXBitmap fragments;
  ASSERT_TRUE(fragments.Allocate(kW, kH, vx24RGB));
  ASSERT_GE(fragments.FragmentsCount(), 2);
  VXGlobalSettings().SetAutoFragmentBitmap(false);
  TVXBitmap file;
  ASSERT_TRUE(file.Allocate(kW, kH, vx24RGB));
  ASSERT_EQ(file.Location(), vxFile);
  VXSetAllocationLimit(0);
  TVXBitmap virt;
  virt.SetIsVirtual(true);
  ASSERT_TRUE(virt.Allocate(kW, kH, vx24RGB));
  for (TVXBitmap* b : {&fragments, &file, &virt}) {
    std::ptrdiff_t step = 1;
    EXPECT_EQ(b->RowBlock(step), nullptr);
    EXPECT_EQ(step, 0);
  }
}

TEST_F(BitmapFallback, NoFragmentsEitherGivesFileWhenAllowed) {
  struct Case { uint64_t limit; bool fragment; };
  // Fragments too large for the limit, or fragmenting switched off.
  for (Case c : {Case{1000, true}, Case{8000, false}}) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit << " fragment " << c.fragment);
    VXGlobalSettings().SetAutoFragmentBitmap(c.fragment);
    VXSetAllocationLimit(c.limit);
    TVXBitmap b;
    ASSERT_TRUE(b.Allocate(kW, kH, vx24RGB));
    EXPECT_EQ(b.Location(), vxFile);
    EXPECT_EQ(b.FragmentsCount(), 0);
    EXPECT_NE(b.TempFileName(), "");
    WritePattern(b);
    EXPECT_EQ(FirstBadRow(b), -1);
  }
}

TEST_F(BitmapFallback, NoMemoryAndNoDiskFails) {
  VXGlobalSettings().SetAutoLocateOnDisk(false);
  VXSetAllocationLimit(1000);
  TVXBitmap b;
  EXPECT_FALSE(b.Allocate(kW, kH, vx24RGB));
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.TempFileName(), "");

  // Disk allowed but unusable.
  VXGlobalSettings().SetAutoLocateOnDisk(true);
  VXGlobalSettings().SetDefTempPath(fTempDir + "/missing");
  EXPECT_FALSE(b.Allocate(kW, kH, vx24RGB));
  EXPECT_TRUE(b.IsEmpty());
}

// A file-backed image whose row buffers cannot be had gives no rows, and the operations that
// write whole rows skip them instead of writing through null.
TEST_F(BitmapFallback, FileRowBuffersUnavailable) {
  TVXBitmap b;
  b.SetMinFileSize(0);
  ASSERT_TRUE(b.Allocate(8, 2, vx24RGB));
  ASSERT_EQ(b.Location(), vxFile);
  VXSetAllocationLimit(8);
  EXPECT_EQ(b.ScanLine(1), nullptr);
  std::vector<uint8_t> src(48, 7);
  b.CopyFromMemory(src.data(), 8, 2, vx24RGB, vxboTOPLEFT, 24);
  b.Fill(clWhite);
  VXSetAllocationLimit(0);
  EXPECT_NE(b.ScanLine(1), nullptr);
}

// A tall image whose every request fails walks the fragment counts up to the height; the walk
// must end cleanly rather than overflow its counter.
TEST_F(BitmapFallback, TallImageWithNoStorageFailsCleanly) {
  VXGlobalSettings().SetDefTempPath(fTempDir + "/missing");
  VXSetAllocationLimit(1 << 20);
  TVXBitmap b;
  EXPECT_FALSE(b.Allocate(700000000, INT_MAX, vx48RGB));
  EXPECT_TRUE(b.IsEmpty());
}

// ---- resizing ---------------------------------------------------------------------------------

TEST_F(BitmapStorageTest, ResizeKeepsTopLeftPixelsAndAlpha) {
  struct Case { int w, h; };
  for (TVXLocation loc : {vxMemory, vxFile, vxTBitmap}) {
    for (Case c : {Case{2, 3}, Case{6, 3}, Case{4, 2}, Case{4, 5}}) {
      SCOPED_TRACE(testing::Message() << "location " << int(loc) << " 4x3 -> " << c.w << "x" << c.h);
      TVXBitmap b;
      if (loc == vxFile) b.SetMinFileSize(0);
      b.SetLocation(loc);
      ASSERT_TRUE(b.Allocate(4, 3, vx24RGB));
      ASSERT_EQ(b.Location(), loc);
      TVXBitmap* a = b.AlphaChannel();
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
          b.SetPixels_vx24RGB(x, y, PixelAt(x, y));
          a->SetPixels_vx8(x, y, uint8_t(x * 10 + y));
        }
      int changes = 0;
      b.OnChanged = [&](TVXObject*) { ++changes; };
      b.SetWidth(c.w);
      b.SetHeight(c.h);
      EXPECT_GE(changes, 1);
      ASSERT_EQ(b.Width(), c.w);
      ASSERT_EQ(b.Height(), c.h);
      EXPECT_EQ(b.Location(), loc);
      ASSERT_TRUE(b.HasAlphaChannel());
      a = b.AlphaChannel();
      EXPECT_EQ(a->Width(), c.w);
      EXPECT_EQ(a->Height(), c.h);
      for (int y = 0; y < std::min(3, c.h); ++y)
        for (int x = 0; x < std::min(4, c.w); ++x) {
          EXPECT_EQ(b.Pixels_vx24RGB(x, y), PixelAt(x, y)) << x << "," << y;
          EXPECT_EQ(a->Pixels_vx8(x, y), x * 10 + y) << x << "," << y;
        }
    }
  }
}

TEST(BitmapResize, EmptyImageOnlyTakesTheNumbers) {
  TVXBitmap b;
  b.SetWidth(5);
  EXPECT_EQ(b.Width(), 5);
  EXPECT_TRUE(b.IsEmpty());
  b.SetHeight(3);  // still no format: no storage
  EXPECT_TRUE(b.IsEmpty());
  TVXBitmap c(4, 4, vx8g);
  c.Clear();
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_EQ(c.Width(), 0);
  EXPECT_EQ(c.Height(), 0);
}

}  // namespace
