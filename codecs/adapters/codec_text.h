#pragma once
// Small texts the adapters share: the reason of a missing frame and a library version number.
#include <string>

namespace vx {

// "the WebP file has no image 5 (it holds 3 images)".
inline std::string VXCodecNoImageReason(const char* Format, int Index, int Count) {
  return std::string("the ") + Format + " file has no image " + std::to_string(Index) + " (it holds " +
         std::to_string(Count) + (Count == 1 ? " image)" : " images)");
}

// "1.2.4" from a version packed as 0xMMmmpp (Unit 256) or MMMmmmppp (Unit 1000).
inline std::string VXCodecVersionText(unsigned Packed, unsigned Unit) {
  return std::to_string(Packed / (Unit * Unit)) + "." + std::to_string(Packed / Unit % Unit) + "." +
         std::to_string(Packed % Unit);
}

}  // namespace vx
