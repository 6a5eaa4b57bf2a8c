#pragma once
// The run-length codes of fax coding (ITU-T T.4): terminating codes for runs of 0 to 63
// pixels, make-up codes for 64 to 1728 per colour, and the extended make-up codes for 1792 to
// 2560 shared by both colours; and the mode codes of two-dimensional coding. Decoding looks the
// run codes up through the next 13 bits of the data (the longest code has 13 bits); encoding takes
// them by run length. Both are built from one list of the codes.
#include <cstdint>

namespace vx {

struct TVXFaxCode {
  uint8_t Bits = 0;  // 0: the 13 bits start with no code
  int16_t Run = 0;   // the run, 64 or more for a make-up code
};

constexpr int kVXFaxLookupBits = 13;

// The code starting the 13 bits Peek (most significant bit first) for a white or black run.
const TVXFaxCode& VXFaxRunCode(bool Black, uint32_t Peek);

// A code to write: the Bits low bits of Code, most significant first.
struct TVXFaxBits {
  uint16_t Code = 0;
  uint8_t Bits = 0;
};

// The codes of one colour's runs by length: Terminating[n] for a run of n (0 to 63), MakeUp[k] for
// k x 64 (k 1 to 40; from 1792 on these are the extended codes both colours share).
struct TVXFaxRunCodes {
  TVXFaxBits Terminating[64];
  TVXFaxBits MakeUp[41];
};
constexpr int kVXFaxLongestMakeUp = 2560;

const TVXFaxRunCodes& VXFaxRunCodes(bool Black);

// The end of line, and the mode codes of two-dimensional coding: pass, horizontal, and vertical
// by a1 - b1 + 3 (VL3, VL2, VL1, V0, VR1, VR2, VR3).
constexpr TVXFaxBits kVXFaxEOL{0x001, 12};
constexpr TVXFaxBits kVXFaxPass{0x1, 4};
constexpr TVXFaxBits kVXFaxHorizontal{0x1, 3};
constexpr TVXFaxBits kVXFaxVertical[7] = {{0x2, 7}, {0x2, 6}, {0x2, 3}, {0x1, 1}, {0x3, 3}, {0x3, 6}, {0x3, 7}};

// Whether the 12 bits Peek (most significant first) start with the code C.
constexpr bool VXFaxStartsWith(uint32_t Peek, TVXFaxBits C) { return (Peek >> (12 - C.Bits)) == C.Code; }

}  // namespace vx
