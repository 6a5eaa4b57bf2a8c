// Rounding helpers, the enumeration set and the small geometry/colour value types.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/math.h"
#include "base/set.h"
#include "base/types.h"
#include "tests/param_names.h"

using namespace vx;

namespace {

// Each row holds an input and the two results expected from it: rounding to nearest with ties to
// even, and truncation toward zero. For example, 2.5 rounds to 2 (the even neighbour) and
// truncates to 2, while -1.5 rounds to -2 and truncates to -1.
struct RoundCase {
  double in;
  int64_t round, trunc;
};
// Builds the test-name suffix from the input through vxtest::NumberName, so each table row reads
// as its value.
std::string CaseName(const RoundCase& c) { return "of_" + vxtest::NumberName(c.in); }
// gtest finds this PrintTo by argument lookup, so a failing parameter prints under the same name
// instead of as raw bytes.
void PrintTo(const RoundCase& c, std::ostream* os) { *os << CaseName(c); }

class BaseRounding : public ::testing::TestWithParam<RoundCase> {};

TEST_P(BaseRounding, RoundTiesToEvenAndTruncTowardZero) {
  const RoundCase& c = GetParam();
  EXPECT_EQ(Round(c.in), c.round) << "Round(" << c.in << ")";
  EXPECT_EQ(Trunc(c.in), c.trunc) << "Trunc(" << c.in << ")";
}

// The last two rows lie beyond 32 bits. 4294967296.5 is 2^32 + 0.5 and must round to the even
// 4294967296, and -4294967297.5 must round to -4294967298. So both functions need 64-bit results.
INSTANTIATE_TEST_SUITE_P(BaseTable, BaseRounding,
                         ::testing::Values(RoundCase{0.5, 0, 0}, RoundCase{1.5, 2, 1}, RoundCase{2.5, 2, 2},
                                           RoundCase{3.5, 4, 3}, RoundCase{-0.5, 0, 0},
                                           RoundCase{-1.5, -2, -1}, RoundCase{-2.5, -2, -2},
                                           RoundCase{0.49, 0, 0}, RoundCase{0.51, 1, 0},
                                           RoundCase{-0.51, -1, 0}, RoundCase{-1.9, -2, -1},
                                           RoundCase{1.9, 2, 1}, RoundCase{-7.0, -7, -7},
                                           RoundCase{4294967296.5, 4294967296, 4294967296},
                                           RoundCase{-4294967297.5, -4294967298, -4294967297}),
                         vxtest::TCaseNames());

// ---- TVXSet -----------------------------------------------------------------------------------

enum TTestKind : uint8_t { tkA, tkB, tkC, tkD = 7, tkE = 8, tkHigh = 31, tkTooHigh = 32, tkWay = 200 };
// A signed underlying type with a negative value, used to check that values below bit 0 are
// ignored.
enum TSignedKind : int8_t { skNeg = -1, skZero = 0, skOne = 1 };

using KindSet = TVXSet<TTestKind>;
using ByteSet = TVXSet<TTestKind, uint8_t>;

// Construction from a braced list and contains both work in constant expressions.
static_assert(KindSet{tkA, tkC}.contains(tkC), "sets are usable at compile time");
static_assert(!KindSet{tkA, tkC}.contains(tkB));

TEST(BaseSet, InsertEraseContainsEmpty) {
  KindSet s;
  EXPECT_TRUE(s.empty());
  s.insert(tkB);
  s.insert(tkHigh);
  EXPECT_FALSE(s.empty());
  EXPECT_TRUE(s.contains(tkB));
  EXPECT_TRUE(s.contains(tkHigh));
  EXPECT_FALSE(s.contains(tkA));
  s.insert(tkB);  // inserting twice changes nothing
  s.erase(tkB);
  EXPECT_FALSE(s.contains(tkB));
  s.erase(tkC);  // erasing an absent value changes nothing
  EXPECT_TRUE(s.contains(tkHigh));
  s.erase(tkHigh);
  EXPECT_TRUE(s.empty());
}

TEST(BaseSet, InitializerListAndEquality) {
  KindSet a{tkA, tkD, tkE};
  KindSet b;
  b.insert(tkE);
  b.insert(tkA);
  b.insert(tkD);
  EXPECT_EQ(a, b);
  // Value n sets bit n: tkA (0), tkD (7) and tkE (8) give 1 + 128 + 256.
  EXPECT_EQ(a.bits(), (1u << 0) | (1u << 7) | (1u << 8));
  b.erase(tkD);
  EXPECT_NE(a, b);
  EXPECT_EQ(KindSet{}, KindSet::FromBits(0));
  // The extra parentheses stop the comma inside the braces from splitting the macro arguments.
  EXPECT_EQ((KindSet{tkA, tkA}), KindSet{tkA});
}

TEST(BaseSet, ValuesOutsideTheBitRangeAreIgnored) {
  // tkHigh (31) fits, as the first test shows, but 32 and 200 do not, so they are dropped instead
  // of shifted out of range.
  KindSet s{tkA, tkTooHigh, tkWay};
  EXPECT_EQ(s, KindSet{tkA});
  EXPECT_FALSE(s.contains(tkTooHigh));
  EXPECT_FALSE(s.contains(tkWay));
  s.erase(tkTooHigh);
  EXPECT_EQ(s, KindSet{tkA});

  ByteSet small{tkD, tkE};  // 8-bit mask: tkE (8) does not fit
  EXPECT_TRUE(small.contains(tkD));
  EXPECT_FALSE(small.contains(tkE));
  // Only tkD's bit 7 remains, giving 0x80.
  EXPECT_EQ(small.bits(), 0x80);

  // skNeg (-1) has no bit and is dropped; skOne sets bit 1, so the mask is 2.
  TVXSet<TSignedKind> sig{skNeg, skOne};
  EXPECT_FALSE(sig.contains(skNeg));
  EXPECT_TRUE(sig.contains(skOne));
  EXPECT_EQ(sig.bits(), 2u);
}

TEST(BaseSet, UnionDifferenceIntersection) {
  KindSet a{tkA, tkB, tkC};
  KindSet b{tkC, tkD};
  // + is union, - is difference and * is intersection.
  EXPECT_EQ(a + b, (KindSet{tkA, tkB, tkC, tkD}));
  EXPECT_EQ(a - b, (KindSet{tkA, tkB}));
  EXPECT_EQ(a * b, KindSet{tkC});
  EXPECT_TRUE((a * KindSet{tkD}).empty());
}

// ---- geometry and colours ---------------------------------------------------------------------

TEST(BaseTypes, RectExtentsAndContainment) {
  // Rect takes left, top, right and bottom. Width is 10 - 2 = 8 and height is 7 - 3 = 4.
  TRect r = Rect(2, 3, 10, 7);
  EXPECT_EQ(r.Width(), 8);
  EXPECT_EQ(r.Height(), 4);
  EXPECT_FALSE(r.IsEmpty());
  EXPECT_TRUE(r.Contains(Point(2, 3)));
  EXPECT_TRUE(r.Contains(Point(9, 6)));
  EXPECT_FALSE(r.Contains(Point(10, 6)));  // Right and Bottom are exclusive
  EXPECT_FALSE(r.Contains(Point(9, 7)));
  EXPECT_FALSE(r.Contains(Point(1, 3)));
  // A right edge not greater than the left makes the rectangle empty; zero and negative widths
  // both count.
  EXPECT_TRUE(Rect(5, 5, 5, 9).IsEmpty());
  EXPECT_TRUE(Rect(5, 5, 4, 9).IsEmpty());
}

TEST(BaseTypes, IntersectRect) {
  struct Case {
    TRect a, b, expected;
  };
  const Case cases[] = {
      {Rect(0, 0, 10, 10), Rect(5, 5, 20, 20), Rect(5, 5, 10, 10)},
      {Rect(0, 0, 10, 10), Rect(2, 3, 4, 5), Rect(2, 3, 4, 5)},
      {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), TRect{}},  // touching edges do not overlap
      {Rect(0, 0, 10, 10), Rect(20, 20, 30, 30), TRect{}},
      {Rect(-5, -5, 5, 5), Rect(-10, 0, 0, 10), Rect(-5, 0, 0, 5)},
  };
  // Each case is checked in both argument orders. A result with no overlap compares equal to a
  // default TRect.
  for (const Case& c : cases) {
    EXPECT_EQ(IntersectRect(c.a, c.b), c.expected);
    EXPECT_EQ(IntersectRect(c.b, c.a), c.expected);
  }
}

TEST(BaseTypes, ColourChannelsAndSystemColours) {
  TColor c = RGBColor(0x12, 0x34, 0x56);
  // Red goes in the low byte and blue in the third, so 0x12, 0x34, 0x56 packs to 0x563412.
  EXPECT_EQ(c, 0x563412);
  EXPECT_EQ(GetRValue(c), 0x12);
  EXPECT_EQ(GetGValue(c), 0x34);
  EXPECT_EQ(GetBValue(c), 0x56);
  EXPECT_EQ(RGBColor(255, 0, 0), clRed);
  EXPECT_EQ(RGBColor(0, 0, 255), clBlue);
  for (TColor sys : {clScrollBar, clWindow, clBtnFace, clHighlight, clGrayText})
    EXPECT_TRUE(IsSystemColor(sys)) << std::hex << sys;
  // clNone and clDefault are special values but must not count as system colours.
  for (TColor plain : {clBlack, clWhite, clRed, clBlue, clNone, clDefault})
    EXPECT_FALSE(IsSystemColor(plain)) << std::hex << plain;
}

}  // namespace
