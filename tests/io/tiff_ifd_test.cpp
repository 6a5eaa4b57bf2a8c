// The TIFF directory reader: header forms, the chain walk and its bounds (chains that come back to
// a directory after tails and loops of every length), typed values inside the entry and at an
// offset in either byte order, counts that the file cannot hold, arrays read up to a count, and
// the values handed out claimed on a load's budget.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/tiff_builder.h"
#include "io/reader.h"
#include "io/tiff_ifd.h"

using namespace vx;
using namespace vxtest;
using TBytes = std::vector<uint8_t>;

namespace {

struct TLoadedIFD {
  TBytes File;
  TVXMemoryStream Stream;
  TVXTIFFIFDReader Reader;
  int Count = 0;
  bool Loaded = false;
  explicit TLoadedIFD(TBytes f, int Index = 0) : File(std::move(f)), Stream(File.data(), File.size()), Reader(&Stream) {
    uint64_t first = 0;
    if (Reader.ReadHeader(first)) Loaded = Reader.ReadIFD(Index, Count, first);
  }
};

TTiffPage Tags() {
  TTiffPage p;
  p.Add(256, tSHORT, {300, 7})               // two SHORTs inside the entry
      .Add(282, tRATIONAL, {254, 10})        // at an offset
      .Add(283, tLONG, {72})
      .Bytes(305, tASCII, std::string("ab\0", 3))  // inside the entry
      .Bytes(270, tASCII, std::string("longer text\0", 12))
      .Bytes(40093, tBYTE, std::string("A\0B\0\0\0", 6))  // UTF-16LE "AB" + NUL
      .Bytes(40094, tBYTE, std::string("A", 1));
  return p;
}

TEST(TiffIFD, TypedValuesInEitherByteOrderAndForm) {
  for (bool big : {false, true})
    for (bool little : {true, false}) {
      SCOPED_TRACE(std::string(little ? "II" : "MM") + (big ? " BigTIFF" : ""));
      TLoadedIFD d(BuildTiff(Tags(), big, little));
      ASSERT_TRUE(d.Loaded);
      EXPECT_EQ(d.Count, 1);
      EXPECT_EQ(d.Reader.IsBigTIFF(), big);
      EXPECT_EQ(d.Reader.ReadInteger(256, 0, 0), 300);
      EXPECT_EQ(d.Reader.ReadInteger(256, 0, 1), 7);
      EXPECT_EQ(d.Reader.ReadInteger(256, -5, 2), 0);  // past the count
      EXPECT_EQ(d.Reader.ReadInteger(999, -5), -5);
      EXPECT_DOUBLE_EQ(d.Reader.ReadRational(282, 0, 0), 25.4);
      EXPECT_EQ(d.Reader.ReadInteger(282, 0), 25);
      EXPECT_DOUBLE_EQ(d.Reader.ReadURational(283, 0, 0), 72.0);
      EXPECT_EQ(d.Reader.ReadString(305), "ab");
      EXPECT_EQ(d.Reader.ReadString(270), "longer text");
      EXPECT_EQ(d.Reader.ReadWideString(40093), "AB");
      EXPECT_EQ(d.Reader.ReadWideString(40094), "");  // shorter than 2 bytes
      std::vector<uint64_t> v;
      EXPECT_EQ(d.Reader.ReadArrayIntegers(256, v), 2u);
      EXPECT_EQ(v, (std::vector<uint64_t>{300, 7}));
    }
}

TEST(TiffIFD, HeaderForms) {
  TBytes f = BuildTiff(Tags(), true);
  TVXMemoryStream s(f.data(), f.size());
  TVXTIFFIFDReader r(&s);
  uint64_t first = 0;
  EXPECT_TRUE(r.ReadHeader(first));
  f[4] = 4;  // BigTIFF offset size other than 8
  TVXMemoryStream s2(f.data(), f.size());
  TVXTIFFIFDReader r2(&s2);
  EXPECT_FALSE(r2.ReadHeader(first));
  // A provided classic header gives the byte order and the first offset.
  TVXTIFFIFDReader r3(&s);
  const TTIFFHeader h{0x4D4D, 0x2A00, 0x08000000};
  EXPECT_EQ(r3.UseHeader(h), 8u);
  EXPECT_FALSE(r3.LittleEndian());
}

TEST(TiffIFD, CountsTheFileCannotHoldAreRefused) {
  // The values of 282 are said to be 2^61 rationals at their offset: no array, no allocation.
  for (bool big : {false, true}) {
    TBytes f = BuildTiff(Tags(), big);
    TLoadedIFD d(f);
    const int i = d.Reader.FindTAG(282);
    ASSERT_GE(i, 0);
    // Patch the entry's count in the file and reload.
    const size_t count = big ? 4 : 4;
    size_t at = 0;
    for (size_t k = 8; k + 4 < f.size(); ++k)
      if (f[k] == 0x1A && f[k + 1] == 0x01 && f[k + 2] == 5 && f[k + 3] == 0) at = k + count;
    ASSERT_NE(at, 0u);
    if (big) {
      const uint64_t huge = uint64_t(1) << 61;
      std::memcpy(&f[at], &huge, 8);
    } else {
      const uint32_t huge = 0x40000000;
      std::memcpy(&f[at], &huge, 4);
    }
    TLoadedIFD h(f);
    ASSERT_TRUE(h.Loaded);
    std::vector<uint64_t> v;
    EXPECT_EQ(h.Reader.ReadArrayIntegers(282, v), 0u);
    EXPECT_TRUE(v.empty());
    EXPECT_TRUE(h.Reader.ReadRawData(282).empty());
  }
}

TEST(TiffIFD, ChainBounds) {
  TTiffWriter w(false, true);
  TBytes f = w.Build({Tags(), Tags(), Tags()});
  TLoadedIFD all(f, 2);
  EXPECT_TRUE(all.Loaded);
  EXPECT_EQ(all.Count, 3);
  TLoadedIFD past(f, 3);
  EXPECT_FALSE(past.Loaded);
  EXPECT_EQ(past.Count, 3);
  // The last directory points back to the first: the walk still ends.
  std::memcpy(&f[f.size() - 4], &f[4], 4);
  TLoadedIFD loop(f, 7);
  EXPECT_FALSE(loop.Loaded);
  EXPECT_EQ(loop.Count, 3);
  // Offsets below 8 never start a directory.
  TVXMemoryStream s(f.data(), f.size());
  TVXTIFFIFDReader r(&s);
  int count = 0;
  EXPECT_FALSE(r.ReadIFD(0, count, 4));
  // With a stream base, offsets count from it (a TIFF inside another file).
  TBytes inside(100, 0xEE);
  inside.insert(inside.end(), f.begin(), f.end());
  TVXMemoryStream t(inside.data(), inside.size());
  TVXTIFFIFDReader based(&t);
  based.SetStreamBase(100);
  uint64_t first = 0;
  ASSERT_TRUE(based.ReadHeader(first));
  EXPECT_TRUE(based.ReadIFD(1, count, first));
  EXPECT_EQ(based.ReadString(270), "longer text");
}

// Directories 0 .. Pages - 1, each stating its number in tag 297, the last pointing back to
// directory Back: the walk counts each directory once and loads the one asked for, whatever the
// lengths of the tail before the loop and of the loop.
TEST(TiffIFD, ChainsComingBackCountEachDirectoryOnce) {
  for (int pages : {1, 2, 3, 5, 8, 13}) {
    for (int back = 0; back < pages; ++back) {
      SCOPED_TRACE(std::to_string(pages) + " pages, back to " + std::to_string(back));
      std::vector<TTiffPage> p(static_cast<size_t>(pages));
      for (int k = 0; k < pages; ++k) p[size_t(k)].Add(297, tSHORT, {uint64_t(k), 0});
      TBytes f = TTiffWriter(false, true).Build(p);
      // The directories' offsets, from the header's link on.
      std::vector<uint32_t> at;
      uint32_t next = 0;
      std::memcpy(&next, &f[4], 4);
      while (next != 0) {
        at.push_back(next);
        const uint16_t entries = uint16_t(f[next] | f[next + 1] << 8);
        std::memcpy(&next, &f[next + 2 + 12 * entries], 4);
      }
      ASSERT_EQ(at.size(), size_t(pages));
      std::memcpy(&f[f.size() - 4], &at[size_t(back)], 4);
      for (int index = 0; index <= pages; ++index) {
        TLoadedIFD d(f, index);
        EXPECT_EQ(d.Count, pages);
        EXPECT_EQ(d.Loaded, index < pages) << index;
        if (d.Loaded) {
          EXPECT_EQ(d.Reader.ReadInteger(297, -1), index);
        }
      }
    }
  }
}

TEST(TiffIFD, ArraysReadUpToACount) {
  TTiffPage p;
  p.Add(273, tSHORT, {5, 6, 7, 8, 9}).Add(274, tLONG, {1, 2});
  TLoadedIFD d(BuildTiff(p));
  std::vector<uint64_t> v;
  EXPECT_EQ(d.Reader.ReadArrayIntegers(273, v, 3), 3u);
  EXPECT_EQ(v, (std::vector<uint64_t>{5, 6, 7}));
  EXPECT_EQ(d.Reader.ReadArrayIntegers(274, v, 3), 2u);
  EXPECT_EQ(v, (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(d.Reader.ReadArrayIntegers(273, v, 0), 0u);
  EXPECT_TRUE(v.empty());
}

// With a load's budget, every array, text and block handed out is claimed on it; one the budget
// cannot hold reads as absent and fails the load with the reason.
TEST(TiffIFD, ValuesHandedOutAreClaimedOnTheBudget) {
  TTiffPage p;
  p.Bytes(270, tASCII, std::string(5000, 'a')).Add(273, tLONG, std::vector<uint64_t>(1000, 7));
  p.Bytes(700, tUNDEFINED, std::string(300, 'x'));
  TLoadedIFD d(BuildTiff(p));
  bool aborting = false;
  TProgressRec budget;
  budget.Aborting = &aborting;
  budget.MemoryLimit = 6000;
  d.Reader.SetBudget(&budget);
  EXPECT_EQ(d.Reader.ReadString(270).size(), 5000u);
  EXPECT_EQ(d.Reader.ReadRawData(700).size(), 300u);
  EXPECT_EQ(budget.MemoryUsed, 5300);
  std::vector<uint64_t> v;
  EXPECT_EQ(d.Reader.ReadArrayIntegers(273, v, 50), 50u);
  EXPECT_EQ(budget.MemoryUsed, 5700);
  EXPECT_FALSE(aborting);
  EXPECT_EQ(d.Reader.ReadArrayIntegers(273, v), 0u);  // 8000 bytes
  EXPECT_TRUE(v.empty());
  EXPECT_TRUE(aborting);
  EXPECT_NE(budget.AbortReason.find("more than the memory budget"), std::string::npos) << budget.AbortReason;
  EXPECT_EQ(budget.MemoryUsed, 5700);
}

}  // namespace
