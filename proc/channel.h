#pragma once
// The colour channels of an RGB image, by one type everywhere: TVXChannel (red 0, green 1,
// blue 2). A vx24RGB pixel stores them the other way round (byte 0 blue, 1 green, 2 red); the
// two conversions below are the only places that know it.
#include <algorithm>
#include <cstdint>

#include "base/set.h"

namespace vx {

enum TVXChannel : uint8_t { vxcRed = 0, vxcGreen = 1, vxcBlue = 2 };
using TVXChannels = TVXSet<TVXChannel, uint8_t>;

// Whether Value is one of the three channels (a cast integer need not be).
constexpr bool VXIsChannel(TVXChannel Value) { return Value <= vxcBlue; }

// The byte of a vx24RGB pixel that holds a channel.
constexpr int VXChannelByte(TVXChannel Channel) { return vxcBlue - Channel; }

// The channel a byte position of a vx24RGB pixel holds; positions above 2 read as red, below 0
// as blue.
constexpr TVXChannel VXChannelAtByte(int ByteIndex) {
  return static_cast<TVXChannel>(vxcBlue - std::clamp(ByteIndex, 0, 2));
}

}  // namespace vx
