// The TIFF directory reader: header forms, the chain walk and its bounds, typed values inside the
// entry and at an offset in either byte order, and counts that the file cannot hold.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codecs/tiff_builder.h"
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

}  // namespace
