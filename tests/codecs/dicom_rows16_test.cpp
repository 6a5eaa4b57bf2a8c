// The 16-bit row pass against the plain definition of its steps, for sample layouts and windows
// that take each of its paths (vector widths; stored values by mask, by shifts or by the general
// steps; windows inside and wholly outside the values' range) and the ends of the rows that the
// vector steps leave to the scalar one.
#include "codecs/dicom/dicom_rows16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vx::dicom {
namespace {

uint16_t Expected(uint16_t raw, const TDicomPrep16& P, const TDicomLinearWindow* W) {
  uint16_t v = P.Big ? uint16_t((raw >> 8) | (raw << 8)) : raw;
  v = uint16_t((v >> P.Shift) & P.Mask);
  int32_t s = P.SignBit && (v & P.SignBit) ? int32_t(v) - 2 * int32_t(P.SignBit) : int32_t(v);
  if (!W) return uint16_t(s);
  if (W->Signed) s = int16_t(uint16_t(s));
  int64_t t = std::clamp<int64_t>(int64_t(s) - W->Low, 0, W->D);
  if (W->Mono1) t = W->D - t;
  return uint16_t(t * 65535 / W->D);
}

TDicomLinearWindow Window(int32_t Low, uint32_t D, bool Signed, bool Mono1) {
  TDicomLinearWindow w;
  w.Low = Low;
  w.D = D;
  w.Q = 65535u / D;
  const uint32_t r = 65535u % D;
  w.F = r ? uint32_t(((uint64_t(r) << 32) / D) + 1) : 0;
  w.Signed = Signed;
  w.Mono1 = Mono1;
  return w;
}

struct TRowsCase {
  const char* Name;
  TDicomPrep16 Prep;
  bool Windowed;
  int32_t Low;
  uint32_t D;
  bool Signed, Mono1;
};

class DicomRows16 : public testing::TestWithParam<TRowsCase> {};

TEST_P(DicomRows16, MatchTheDefinition) {
  const TRowsCase& c = GetParam();
  const TDicomLinearWindow w = Window(c.Low, c.D, c.Signed, c.Mono1);
  uint32_t noise = 7;
  std::vector<uint16_t> src(1000);
  for (size_t i = 0; i < src.size(); ++i) {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    // Every value near the window's ends and the masks' edges, and random ones.
    src[i] = i < 64 ? uint16_t(c.Low + int32_t(i) - 32) : i < 128 ? uint16_t(c.Low + int32_t(c.D) + int32_t(i) - 96)
                                                            : uint16_t(noise);
  }
  for (const size_t n : {size_t(1000), size_t(37), size_t(15), size_t(0)}) {
    std::vector<uint16_t> dst(n + 1, 0xABCD);
    TDicomRowMap16(c.Prep, c.Windowed ? &w : nullptr).Run(src.data(), dst.data(), n);
    for (size_t i = 0; i < n; ++i)
      ASSERT_EQ(dst[i], Expected(src[i], c.Prep, c.Windowed ? &w : nullptr)) << i << " of " << n << ": " << src[i];
    EXPECT_EQ(dst[n], 0xABCD);
  }
}

const TRowsCase kRows[] = {
    {"Plain12Bits", {false, 0, 0x0FFF, 0}, true, -160, 400, false, false},
    {"Plain12BitsMono1", {false, 0, 0x0FFF, 0}, true, 100, 3000, false, true},
    {"Plain15BitsHighWindow", {false, 0, 0x7FFF, 0}, true, 32000, 5000, false, false},
    {"Plain15BitsLowAtTheTop", {false, 0, 0x7FFF, 0}, true, 32767, 1, false, false},
    {"UnsignedLowAboveFifteenBits", {false, 0, 0x7FFF, 0}, true, 40000, 100, false, false},
    {"Unsigned16Bits", {false, 0, 0xFFFF, 0}, true, 30000, 20000, false, false},
    {"Signed12Bits", {false, 0, 0x0FFF, 0x0800}, true, -500, 1500, true, false},
    {"Signed12BitsMono1", {false, 0, 0x0FFF, 0x0800}, true, -300, 2000, true, true},
    {"Signed16BitsBigEndian", {true, 0, 0xFFFF, 0x8000}, true, -1024, 4096, true, true},
    {"ShiftedUnsigned", {false, 4, 0x0FFF, 0}, true, 10, 2000, false, false},
    {"WholeRange", {false, 0, 0xFFFF, 0}, true, 0, 65535, false, false},
    // Windows wholly outside the values the lanes can hold: every value is below or above them.
    {"UnsignedWindowAboveEveryValue", {false, 0, 0xFFFF, 0}, true, 70000, 100, false, false},
    {"UnsignedWindowAboveEveryValueMono1", {false, 0, 0x0FFF, 0}, true, 131072, 4000, false, true},
    {"SignedWindowAboveEveryValue", {false, 0, 0xFFFF, 0x8000}, true, 40000, 400, true, false},
    {"SignedWindowBelowEveryValue", {false, 0, 0xFFFF, 0x8000}, true, -40000, 400, true, false},
    {"SignedWindowBelowEveryValueMono1", {true, 0, 0x0FFF, 0x0800}, true, -131072, 65535, true, true},
    {"ShiftedSigned", {false, 3, 0x01FF, 0x0100}, true, -100, 150, true, false},
    {"ShiftedSignedNoWindow", {true, 2, 0x3FFF, 0x2000}, false, 0, 1, false, false},
    {"ShiftedUnsignedNoWindow", {false, 4, 0x0FFF, 0}, false, 0, 1, false, false},
    {"MaskNotALowRun", {false, 1, 0x0F0F, 0}, true, 0, 3000, false, false},
    {"NoWindow", {false, 0, 0x0FFF, 0x0800}, false, 0, 1, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DicomRows16, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace vx::dicom
