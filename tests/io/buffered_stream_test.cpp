// The buffered read stream: relative positions, cut reads and OverPosition, seeks from every
// origin, the single-byte path across refills, the pass-through mode, the position handed back
// to the wrapped stream, the write refusal, and reads that never deliver more than the data.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/stream.h"
#include "io/buffered_stream.h"

using namespace vx;

namespace {

// Byte i is (i*13 + i/256) mod 256. The i/256 term moves the pattern on every 256 bytes: byte 0 is
// 0 and byte 256 is 1. Without it, 13*256 is 0 mod 256 and both would be 0, so a read from the
// wrong 256-byte block would go unnoticed.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 13 + i / 256) & 0xFF);
  return v;
}

// A stream over a memory block that counts the reads reaching it and can claim a size larger
// than its data (as a file truncated behind a reader's back would).
class TCountingStream : public TVXStream {
public:
  // A negative ClaimedSize means Size reports the real length of the data.
  TCountingStream(const void* Data, size_t Size, int64_t ClaimedSize = -1)
      : fInner(Data, Size), fClaimed(ClaimedSize) {}
  // Every call is counted, including calls that return zero, so a test can tell how many refills
  // the buffered stream made.
  int64_t Read(void* Buffer, int64_t Count) override {
    ++Reads;
    return fInner.Read(Buffer, Count);
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  // End-relative seeks go through Size(), so a claimed size moves them too: with 40 bytes held and
  // 100 claimed, Seek(0, soEnd) targets 100 rather than 40.
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    if (Origin == soEnd) return fInner.Seek(Size() + Offset, soBeginning);
    return fInner.Seek(Offset, Origin);
  }
  int64_t Size() override { return fClaimed >= 0 ? fClaimed : fInner.Size(); }
  int Reads = 0;

private:
  TVXMemoryStream fInner;
  int64_t fClaimed;
};

// Ranges from one byte, where each byte is its own refill, to a buffer larger than any data used
// here.
constexpr int32_t kBufferSizes[] = {1, 2, 3, 16, 1024, 65536};

// With Relative set, the origin is where the wrapped stream stood at construction (100). Position,
// Size and Seek then count from it: Size is 1000 - 100 = 900. Size 0 covers the pass-through mode.
TEST(IoBufferedReadStream, RelativeOriginHidesTheBytesBeforeIt) {
  auto data = Pattern(1000);
  for (int32_t bs : {0, 1, 16, 1024}) {
    SCOPED_TRACE(bs);
    TVXMemoryStream mem(data.data(), data.size());
    mem.Seek(100, soBeginning);
    TVXBufferedReadStream b(mem, true, bs);
    EXPECT_EQ(b.RelativePosition(), 100);
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(b.Size(), 900);
    EXPECT_EQ(b.Seek(0, soEnd), 900);
    EXPECT_EQ(b.Seek(0, soBeginning), 0);
    uint8_t c = 0;
    ASSERT_EQ(b.Read(&c, 1), 1);
    EXPECT_EQ(c, data[100]);
    // Seeking before the origin stops at the origin.
    EXPECT_EQ(b.Seek(-50, soBeginning), 0);
    // A backward seek from the clamped origin also stays at 0. The next read still yields
    // data[100], so the clamped seeks never moved below the origin.
    EXPECT_EQ(b.Seek(-5, soCurrent), 0);
    ASSERT_EQ(b.Read(&c, 1), 1);
    EXPECT_EQ(c, data[100]);
  }
}

// Without Relative the origin is 0: Position continues at the wrapped stream's 100, and Size is
// the whole 1000.
TEST(IoBufferedReadStream, AbsolutePositionsWithoutRelative) {
  auto data = Pattern(1000);
  TVXMemoryStream mem(data.data(), data.size());
  mem.Seek(100, soBeginning);
  TVXBufferedReadStream b(mem, false, 64);
  EXPECT_EQ(b.RelativePosition(), 0);
  EXPECT_EQ(b.Position(), 100);  // continues where the wrapped stream was
  EXPECT_EQ(b.Size(), 1000);
  uint8_t c = 0;
  ASSERT_EQ(b.Read(&c, 1), 1);
  EXPECT_EQ(c, data[100]);
  EXPECT_EQ(b.Seek(0, soBeginning), 0);
  ASSERT_EQ(b.Read(&c, 1), 1);
  EXPECT_EQ(c, data[0]);
}

// Reading 10 bytes at 16 of 20 yields 4 and sets OverPosition. Any later read, of 1, 5, 0 or a
// negative count, yields 0. A seek back clears the flag.
TEST(IoBufferedReadStream, ReadCutAtTheEndSetsOverPosition) {
  auto data = Pattern(20);
  for (int32_t bs : {0, 1, 3, 16, 1024}) {
    SCOPED_TRACE(bs);
    TVXMemoryStream mem(data.data(), data.size());
    TVXBufferedReadStream b(mem, false, bs);
    b.Seek(16, soBeginning);
    uint8_t buf[16] = {};
    EXPECT_EQ(b.Read(buf, 10), 4);
    EXPECT_TRUE(b.OverPosition());
    EXPECT_EQ(std::memcmp(buf, data.data() + 16, 4), 0);
    for (int64_t n : {1, 5, 0}) EXPECT_EQ(b.Read(buf, n), 0) << n;
    EXPECT_EQ(b.Read(buf, -3), 0);
    b.Seek(10, soBeginning);
    EXPECT_FALSE(b.OverPosition());
    EXPECT_EQ(b.Read(buf, 10), 10);
    EXPECT_FALSE(b.OverPosition());  // exactly to the end is not cut
  }
}

// Every result is clamped into [0, 100], and landing on 100 sets OverPosition. An soEnd offset
// counts backwards whatever its sign, so +5 and -5 both give 95. INT64_MAX and INT64_MIN must come
// out as the clamped ends.
TEST(IoBufferedReadStream, SeekFromEveryOrigin) {
  auto data = Pattern(100);
  struct Case {
    const char* name;
    int64_t offset;
    TSeekOrigin origin;
    int64_t expected;
    bool over;
  };
  // Starting from position 40.
  const Case cases[] = {
      {"begin", 30, soBeginning, 30, false},
      {"begin past end", 150, soBeginning, 100, true},
      {"begin at end", 100, soBeginning, 100, true},
      {"begin negative", -7, soBeginning, 0, false},
      {"current forward", 5, soCurrent, 45, false},
      {"current back", -40, soCurrent, 0, false},
      {"current far back", -400, soCurrent, 0, false},
      {"end back", -5, soEnd, 95, false},
      {"end forward means back", 5, soEnd, 95, false},
      {"end zero", 0, soEnd, 100, true},
      {"end beyond start", -500, soEnd, 0, false},
      {"huge", INT64_MAX, soCurrent, 100, true},
      {"most negative", INT64_MIN, soEnd, 0, false},
  };
  // Each case gets fresh streams, so an OverPosition left by one case cannot leak into the next.
  for (int32_t bs : {0, 1, 16, 1024}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " buffer " + std::to_string(bs));
      TVXMemoryStream mem(data.data(), data.size());
      TVXBufferedReadStream b(mem, false, bs);
      b.Seek(40, soBeginning);
      EXPECT_EQ(b.Seek(c.offset, c.origin), c.expected);
      EXPECT_EQ(b.OverPosition(), c.over);
      uint8_t v = 0;
      // Below the end, one byte is read and must be the data at the new position; at the end
      // nothing is delivered.
      if (c.expected < 100) {
        ASSERT_EQ(b.Read(&v, 1), 1);
        EXPECT_EQ(v, data[static_cast<size_t>(c.expected)]);
      } else {
        EXPECT_EQ(b.Read(&v, 1), 0);
      }
    }
  }
}

TEST(IoBufferedReadStream, ReadsMatchTheDataForEveryBufferSize) {
  // A random walk of reads and seeks, checked against the data itself.
  auto data = Pattern(5000);
  // A fixed seed keeps the walk the same on every run, so a failure can be replayed.
  std::mt19937 rng(1234);
  for (int32_t bs : {0, 1, 2, 3, 16, 1024, 65536}) {
    for (int64_t start : {0, 777}) {
      for (bool relative : {false, true}) {
        SCOPED_TRACE("buffer " + std::to_string(bs) + " start " + std::to_string(start) +
                     (relative ? " relative" : ""));
        TVXMemoryStream mem(data.data(), data.size());
        mem.Seek(start, soBeginning);
        TVXBufferedReadStream b(mem, relative, bs);
        const int64_t origin = relative ? start : 0;
        std::vector<uint8_t> buf(3000);
        for (int step = 0; step < 400; ++step) {
          // Kind 3 (one step in four) seeks, kind 0 reads a single byte, and kinds 1 and 2 read up
          // to 2999 bytes.
          int kind = static_cast<int>(rng() % 4);
          if (kind == 3) {
            // Targets run from -100 to 5099, past both ends. With origin 777, a target of 5099
            // must clamp to 5000 - 777 = 4223.
            int64_t target = static_cast<int64_t>(rng() % 5200) - 100;
            int64_t p = b.Seek(target, soBeginning);
            ASSERT_EQ(p, std::clamp<int64_t>(target, 0, 5000 - origin));
            continue;
          }
          int64_t n = kind == 0 ? 1 : static_cast<int64_t>(rng() % 3000);
          int64_t pos = b.Position();
          // Maps the stream's relative position back to an index into the data.
          int64_t abs = origin + pos;
          int64_t got = b.Read(buf.data(), n);
          // Seeks never pass 5000 - origin, so abs is at most 5000, and at 5000 the expected count
          // is 0.
          ASSERT_EQ(got, std::min<int64_t>(n, 5000 - abs));
          ASSERT_EQ(std::memcmp(buf.data(), data.data() + abs, static_cast<size_t>(got)), 0);
          ASSERT_EQ(b.Position(), pos + got);
        }
      }
    }
  }
}

// One-byte reads until a read returns 0 must rebuild all 1000 bytes for each buffer size. That
// last failed read is what sets OverPosition.
TEST(IoBufferedReadStream, SingleBytesAcrossRefills) {
  auto data = Pattern(1000);
  for (int32_t bs : kBufferSizes) {
    SCOPED_TRACE(bs);
    TVXMemoryStream mem(data.data(), data.size());
    TVXBufferedReadStream b(mem, false, bs);
    std::vector<uint8_t> out;
    uint8_t c = 0;
    while (b.Read(&c, 1) == 1) out.push_back(c);
    EXPECT_EQ(out, data);
    EXPECT_TRUE(b.OverPosition());
  }
}

// The first 4-byte read fills a 64-byte window with one underlying read. The seek to 60 and the
// 30-byte step back stay inside [0, 64), so Reads stays at 1.
TEST(IoBufferedReadStream, SeeksInsideTheWindowCostNoUnderlyingRead) {
  auto data = Pattern(1000);
  TCountingStream mem(data.data(), data.size());
  TVXBufferedReadStream b(mem, false, 64);
  uint8_t buf[8];
  ASSERT_EQ(b.Read(buf, 4), 4);
  const int afterFirst = mem.Reads;
  EXPECT_EQ(afterFirst, 1);
  b.Seek(60, soBeginning);
  ASSERT_EQ(b.Read(buf, 1), 1);
  // After the one-byte read at 60 the position is 61, so stepping back 30 lands on 31, where the
  // comparison below checks.
  b.Seek(-30, soCurrent);
  ASSERT_EQ(b.Read(buf, 8), 8);
  EXPECT_EQ(std::memcmp(buf, data.data() + 31, 8), 0);
  EXPECT_EQ(mem.Reads, afterFirst);
  b.Seek(500, soBeginning);  // outside: one refill
  ASSERT_EQ(b.Read(buf, 1), 1);
  EXPECT_EQ(buf[0], data[500]);
  EXPECT_EQ(mem.Reads, afterFirst + 1);
  // Asking for the size costs nothing either.
  EXPECT_EQ(b.Size(), 1000);
  EXPECT_EQ(mem.Reads, afterFirst + 1);
}

// After destruction, the wrapped stream stands just past the last byte handed out, not at the end
// of the refill. In relative mode that position is absolute: 100 + 10 + 5 = 115.
TEST(IoBufferedReadStream, DestructionLeavesTheWrappedStreamAfterTheLastDeliveredByte) {
  auto data = Pattern(1000);
  struct Case {
    int32_t bufferSize;
    bool relative;
    int64_t start, seek, read, expected;
  };
  const Case cases[] = {
      {64, false, 0, 0, 3, 3},         // not the end of the refill (64)
      {64, true, 100, 10, 5, 115},     // relative: absolute position in the wrapped stream
      {16, false, 0, 990, 50, 1000},   // cut at the end
      {1024, false, 0, 700, 0, 700},   // seek without a read
      {0, true, 100, 10, 5, 115},      // the pass-through moved the wrapped stream itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bufferSize);
    TVXMemoryStream mem(data.data(), data.size());
    mem.Seek(c.start, soBeginning);
    {
      TVXBufferedReadStream b(mem, c.relative, c.bufferSize);
      b.Seek(c.seek, soBeginning);
      // One spare element keeps data() valid even for the zero-byte read.
      std::vector<uint8_t> buf(static_cast<size_t>(c.read) + 1);
      b.Read(buf.data(), c.read);
    }
    EXPECT_EQ(mem.Position(), c.expected);
  }
}

// Writes throw with this message both in pass-through mode (0) and with a buffer (16).
TEST(IoBufferedReadStream, WriteIsRefused) {
  auto data = Pattern(10);
  TVXMemoryStream mem(data.data(), data.size());
  for (int32_t bs : {0, 16}) {
    TVXBufferedReadStream b(mem, false, bs);
    try {
      b.Write("x", 1);
      FAIL() << "no exception";
    } catch (const EVXException& e) {
      EXPECT_STREQ(e.what(), "TVXBufferedReadStream cannot write!");
    }
  }
}

// The wrapped stream claims 100 bytes, but only 40 come back. A later seek to 39 still finds the
// last real byte, and nothing after it.
TEST(IoBufferedReadStream, NeverDeliversMoreThanTheWrappedStreamHas) {
  // The wrapped stream claims 100 bytes but holds 40: reads stop at the real data instead of
  // delivering stale buffer contents.
  auto data = Pattern(40);
  for (int32_t bs : {1, 16, 1024}) {
    SCOPED_TRACE(bs);
    TCountingStream mem(data.data(), data.size(), 100);
    TVXBufferedReadStream b(mem, false, bs);
    std::vector<uint8_t> buf(100, 0xEE);
    EXPECT_EQ(b.Read(buf.data(), 100), 40);
    EXPECT_EQ(std::memcmp(buf.data(), data.data(), 40), 0);
    EXPECT_TRUE(b.OverPosition());
    uint8_t c = 0;
    EXPECT_EQ(b.Read(&c, 1), 0);
    b.Seek(39, soBeginning);
    EXPECT_EQ(b.Read(&c, 1), 1);
    EXPECT_EQ(c, data[39]);
    EXPECT_EQ(b.Read(&c, 1), 0);
  }
}

// With an empty wrapped stream, even a seek to 10 clamps to 0.
TEST(IoBufferedReadStream, EmptyAndExhaustedStreams) {
  TVXMemoryStream empty;
  TVXBufferedReadStream b(empty, true, 1024);
  uint8_t buf[4];
  EXPECT_EQ(b.Size(), 0);
  EXPECT_EQ(b.Read(buf, 1), 0);
  EXPECT_EQ(b.Read(buf, 4), 0);
  EXPECT_EQ(b.Seek(10, soBeginning), 0);

  // Wrapped stream positioned beyond its end.
  auto data = Pattern(10);
  TVXMemoryStream mem(data.data(), data.size());
  mem.Seek(50, soBeginning);
  // This wrapped stream starts 40 bytes past its end: the first read yields nothing and sets
  // OverPosition, and a seek to 0 recovers the data.
  TVXBufferedReadStream past(mem, false, 16);
  EXPECT_EQ(past.Read(buf, 4), 0);
  EXPECT_TRUE(past.OverPosition());
  EXPECT_EQ(past.Seek(0, soBeginning), 0);
  EXPECT_EQ(past.Read(buf, 4), 4);
  EXPECT_EQ(std::memcmp(buf, data.data(), 4), 0);
}

// A negative size is reported as 0 and behaves as pass-through: reads go straight to the wrapped
// stream, which has already moved to 4.
TEST(IoBufferedReadStream, NegativeBufferSizeIsAPassThrough) {
  auto data = Pattern(10);
  TVXMemoryStream mem(data.data(), data.size());
  TVXBufferedReadStream b(mem, false, -5);
  EXPECT_EQ(b.BufferSize(), 0);
  uint8_t buf[4];
  EXPECT_EQ(b.Read(buf, 4), 4);
  EXPECT_EQ(mem.Position(), 4);  // the wrapped stream moved at once
}

}  // namespace
