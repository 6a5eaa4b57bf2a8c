#pragma once
// The input of a decoder that takes its bytes one code at a time (run-length packets and the
// like): a window of the stream held in memory and refilled in blocks as the decoder reaches its
// end, so that the file is neither read byte by byte nor held whole. At most Limit bytes are read
// from the stream's position. Reads never throw: a stream that fails ends the input.
//
// Decoders copy Pos() and End() to locals for their inner loop (writes through byte pointers
// would otherwise make the compiler reload them after every output byte), give the position back
// with SetPos, and call Ensure when fewer bytes remain in the window than a code needs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/stream.h"

namespace vx {

class TVXInputWindow {
public:
  static constexpr size_t kBlock = 64 * 1024;

  TVXInputWindow(TVXStream& Stream, int64_t Limit) : fStream(Stream), fLeft(Limit > 0 ? Limit : 0) {
    fBuf.resize(static_cast<size_t>(std::min<int64_t>(fLeft, kBlock)) + 1);
    fPos = fEnd = fBuf.data();
  }
  TVXInputWindow(const TVXInputWindow&) = delete;
  TVXInputWindow& operator=(const TVXInputWindow&) = delete;

  const uint8_t* Pos() const { return fPos; }
  const uint8_t* End() const { return fEnd; }
  void SetPos(const uint8_t* p) { fPos = p; }
  size_t Available() const { return static_cast<size_t>(fEnd - fPos); }

  // Makes at least N bytes (N at most kBlock) available from Pos(), reading more of the stream
  // when the window holds fewer. False when the input ends first; what remains stays available.
  bool Ensure(size_t N) {
    if (Available() >= N) return true;
    const size_t keep = Available();
    std::memmove(fBuf.data(), fPos, keep);
    fPos = fBuf.data();
    fEnd = fPos + keep;
    const size_t room = fBuf.size() - 1 - keep;
    const int64_t want = std::min<int64_t>(fLeft, static_cast<int64_t>(room));
    if (want > 0) {
      int64_t got = 0;
      try {
        got = fStream.Read(fBuf.data() + keep, want);
      } catch (...) {
        got = -1;
      }
      if (got <= 0) {
        fLeft = 0;  // a failing or exhausted stream gives nothing more
      } else {
        fLeft -= got;
        fEnd += got;
      }
    }
    return Available() >= N;
  }

  // The next byte; false at the end of the input.
  bool Next(uint8_t& Byte) {
    if (fPos == fEnd && !Ensure(1)) return false;
    Byte = *fPos++;
    return true;
  }

  // Copies the next Count bytes to Dest; false when the input ends first (what was there is
  // copied).
  bool Take(uint8_t* Dest, size_t Count) {
    while (Count > 0) {
      if (fPos == fEnd && !Ensure(1)) return false;
      const size_t n = std::min(Count, Available());
      std::memcpy(Dest, fPos, n);
      fPos += n;
      Dest += n;
      Count -= n;
    }
    return true;
  }

  // Passes over the next Count bytes; false when the input ends first.
  bool Skip(int64_t Count) {
    while (Count > 0) {
      if (fPos == fEnd && !Ensure(1)) return false;
      const size_t n = static_cast<size_t>(std::min<int64_t>(Count, static_cast<int64_t>(Available())));
      fPos += n;
      Count -= static_cast<int64_t>(n);
    }
    return true;
  }

private:
  TVXStream& fStream;
  int64_t fLeft;               // bytes the stream may still give
  std::vector<uint8_t> fBuf;   // one block, and a spare byte so that an empty block still has an address
  const uint8_t* fPos;
  const uint8_t* fEnd;
};

}  // namespace vx
