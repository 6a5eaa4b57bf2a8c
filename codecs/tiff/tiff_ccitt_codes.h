#pragma once
// The run-length codes of fax coding (ITU-T T.4): terminating codes for runs of 0 to 63
// pixels, make-up codes for 64 to 1728 per colour, and the extended make-up codes for 1792 to
// 2560 shared by both colours. They are looked up through the next 13 bits of the data (the
// longest code has 13 bits).
#include <cstdint>

namespace vx {

struct TVXFaxCode {
  uint8_t Bits = 0;  // 0: the 13 bits start with no code
  int16_t Run = 0;   // the run, 64 or more for a make-up code
};

constexpr int kVXFaxLookupBits = 13;

// The code starting the 13 bits Peek (most significant bit first) for a white or black run.
const TVXFaxCode& VXFaxRunCode(bool Black, uint32_t Peek);

}  // namespace vx
