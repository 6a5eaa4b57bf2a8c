#include "io/buffered_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/exception.h"

namespace vx {

namespace {

// a + b without signed overflow: saturates at the int64 limits.
int64_t AddSat(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

// |v| without overflow for the most negative value.
int64_t AbsSat(int64_t v) {
  if (v == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
  return v < 0 ? -v : v;
}

}  // namespace

TVXBufferedReadStream::TVXBufferedReadStream(TVXStream& InputStream, bool Relative,
                                             int32_t ABufferSize)
    : fInput(&InputStream), fBufferSize(std::max<int32_t>(ABufferSize, 0)) {
  int64_t start = std::max<int64_t>(InputStream.Position(), 0);
  fSize = std::max<int64_t>(InputStream.Size(), 0);
  fRelativePosition = Relative ? start : 0;
  fPosition = start;
  if (fBufferSize > 0) {
    // The buffer never needs to be larger than the stream itself.
    int64_t capacity = std::min<int64_t>(fBufferSize, std::max<int64_t>(fSize, 1));
    fMemory.resize(static_cast<size_t>(capacity));
  }
  // The first read fills the buffer (lazily, so that a wrapper that is only sought costs nothing).
}

TVXBufferedReadStream::~TVXBufferedReadStream() {
  if (fBufferSize == 0) return;  // the pass-through kept the wrapped stream's position current
  try {
    fInput->Seek(fPosition, soBeginning);
  } catch (...) {
    // A destructor must not throw; the wrapped stream keeps whatever position it has.
  }
}

bool TVXBufferedReadStream::Refill() {
  fPositionBuf = 0;
  fFilled = 0;
  int64_t want = std::min<int64_t>(fSize - fPosition, static_cast<int64_t>(fMemory.size()));
  if (want <= 0) return false;
  if (fInput->Seek(fPosition, soBeginning) != fPosition) return false;
  int64_t got = fInput->Read(fMemory.data(), want);
  fFilled = std::clamp<int64_t>(got, 0, want);
  return fFilled > 0;
}

int64_t TVXBufferedReadStream::Read(void* Buffer, int64_t Count) {
  if (fBufferSize == 0) return PassThroughRead(Buffer, Count);

  fOverPosition = false;
  int64_t remaining = std::max<int64_t>(fSize - fPosition, 0);
  if (Count > remaining) {
    fOverPosition = true;
    Count = remaining;
  }

  if (Count == 1) {  // the frequent case of marker and directory parsing
    if (fPositionBuf >= fFilled && !Refill()) {
      fOverPosition = true;  // the wrapped stream delivered less than its size promised
      return 0;
    }
    *static_cast<uint8_t*>(Buffer) = fMemory[static_cast<size_t>(fPositionBuf)];
    ++fPositionBuf;
    ++fPosition;
    return 1;
  }
  if (Count < 1) return 0;

  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t total = 0;
  while (Count > 0) {
    int64_t avail = fFilled - fPositionBuf;
    if (avail <= 0) {
      if (!Refill()) {
        fOverPosition = true;
        break;
      }
      continue;
    }
    int64_t n = std::min(Count, avail);
    std::memcpy(out + total, fMemory.data() + fPositionBuf, static_cast<size_t>(n));
    fPositionBuf += n;
    fPosition += n;
    total += n;
    Count -= n;
  }
  return total;
}

int64_t TVXBufferedReadStream::Write(const void*, int64_t) {
  throw EVXException("TVXBufferedReadStream cannot write!");
}

int64_t TVXBufferedReadStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const bool passThrough = fBufferSize == 0;
  // The pass-through follows the same position rules, on the wrapped stream's live size.
  const int64_t size = passThrough ? std::max<int64_t>(fInput->Size(), 0) : fSize;
  int64_t current = fPosition;
  if (passThrough) {
    current = fInput->Seek(0, soCurrent);
    if (current < 0) return -1;
  }

  fOverPosition = false;
  int64_t target = current;
  switch (Origin) {
    case soBeginning: target = AddSat(fRelativePosition, Offset); break;
    case soCurrent: target = AddSat(current, Offset); break;
    case soEnd: target = size - AbsSat(Offset); break;
  }
  if (target >= size) {
    target = size;
    fOverPosition = true;
  }
  // Nothing lies before the origin the users see.
  if (target < fRelativePosition) target = fRelativePosition;

  if (passThrough) {
    int64_t r = fInput->Seek(target, soBeginning);
    return r < 0 ? -1 : r - fRelativePosition;
  }

  int64_t windowStart = fPosition - fPositionBuf;
  int64_t d = target - windowStart;
  if (d >= 0 && d <= fFilled) {
    fPositionBuf = d;  // inside the loaded window: no underlying access
  } else {
    fPositionBuf = 0;  // the next read loads the window at the target
    fFilled = 0;
  }
  fPosition = target;
  return fPosition - fRelativePosition;
}

int64_t TVXBufferedReadStream::Size() {
  if (fBufferSize == 0) return std::max<int64_t>(fInput->Size() - fRelativePosition, 0);
  return std::max<int64_t>(fSize - fRelativePosition, 0);
}

int64_t TVXBufferedReadStream::PassThroughRead(void* Buffer, int64_t Count) {
  int64_t got = fInput->Read(Buffer, Count);
  fOverPosition = Count > 0 && got < Count;
  return got;
}

}  // namespace vx
