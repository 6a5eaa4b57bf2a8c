#pragma once
// TVXBufferedReadStream: a read-only stream over another stream that serves reads from a memory
// buffer, so that readers fetching a few bytes at a time (directory walkers, marker scanners,
// signature tests) do not pay one underlying read per call. It can also present positions
// relative to where the wrapping started, so a reader sees offset 0 at the start of an image
// embedded in a larger stream.
#include <cstdint>
#include <vector>

#include "base/stream.h"

namespace vx {

class TVXBufferedReadStream : public TVXStream {
public:
  // Wraps InputStream (not owned; it must outlive the wrapper). With Relative the input's current
  // position becomes position 0 for the wrapper's users. ABufferSize 0 (or below) makes the
  // wrapper a pass-through: it reads and seeks the wrapped stream directly, under the same
  // position rules (relative origin, clamping to the data).
  TVXBufferedReadStream(TVXStream& InputStream, bool Relative, int32_t ABufferSize);
  // Puts the wrapped stream at the next byte not yet delivered.
  ~TVXBufferedReadStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  // Raises EVXException "TVXBufferedReadStream cannot write!".
  int64_t Write(const void* Buffer, int64_t Count) override;
  // Positions are relative to RelativePosition(). Targets before the origin stop at the origin,
  // targets at or past the end stop at the end and set OverPosition; from the end, the sign of
  // the offset is ignored (5 and -5 both mean five bytes before the end).
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // The wrapped stream's size, taken at creation, less the relative origin.
  int64_t Size() override;

  TVXStream& InputStream() const { return *fInput; }
  int32_t BufferSize() const { return fBufferSize; }
  // The last read or seek was cut at the end of the data.
  bool OverPosition() const { return fOverPosition; }
  // Absolute position, in the wrapped stream, that counts as position 0.
  int64_t RelativePosition() const { return fRelativePosition; }

private:
  // Loads the buffer from the wrapped stream at fPosition; false when nothing could be read.
  bool Refill();
  int64_t PassThroughRead(void* Buffer, int64_t Count);

  TVXStream* fInput;
  int32_t fBufferSize = 0;
  std::vector<uint8_t> fMemory;  // the window: bytes of the wrapped stream from fPosition - fPositionBuf
  int64_t fFilled = 0;           // valid bytes in fMemory
  int64_t fPosition = 0;         // absolute position of the next byte to deliver
  int64_t fPositionBuf = 0;      // index of that byte in fMemory
  int64_t fSize = 0;             // size of the wrapped stream, taken once
  int64_t fRelativePosition = 0;
  bool fOverPosition = false;
};

}  // namespace vx
