// Byte streams: the memory stream (own buffer and wrapped read-only block), the file stream and
// the whole-buffer helpers of the base class.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/stream.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

// Rewinds the stream, reads its whole size in one Read that must return the full count, and leaves
// the position at the end.
std::string ReadAll(TVXStream& s) {
  s.SetPosition(0);
  std::string out(static_cast<size_t>(s.Size()), '\0');
  EXPECT_EQ(s.Read(out.data(), static_cast<int64_t>(out.size())), static_cast<int64_t>(out.size()));
  return out;
}

// Uses WriteBuffer, which raises EVXException on a short write (as the read-only tests show), so a
// failed write fails the test.
void WriteString(TVXStream& s, const std::string& text) {
  s.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// The i / 251 term breaks the 256-byte repeat of i * 7, so a misplaced or repeated block in a copy
// shows up as a mismatch.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return v;
}

// ---- memory stream ----------------------------------------------------------------------------

TEST(BaseMemoryStream, WriteSeekReadRoundTrip) {
  TVXMemoryStream s;
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Write("hello world", 11), 11);
  EXPECT_EQ(s.Size(), 11);
  EXPECT_EQ(s.Position(), 11);
  EXPECT_EQ(std::memcmp(s.Memory(), "hello world", 11), 0);

  // Seek returns the new position. From the end, -5 on 11 bytes gives 6; from there, -2 from the
  // current position gives 4.
  EXPECT_EQ(s.Seek(6, soBeginning), 6);
  char buf[16] = {};
  EXPECT_EQ(s.Read(buf, 5), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(s.Read(buf, 5), 0);  // at the end

  EXPECT_EQ(s.Seek(-5, soEnd), 6);
  EXPECT_EQ(s.Seek(-2, soCurrent), 4);
  // Writing at position 4 replaces "o " and the size stays 11.
  EXPECT_EQ(s.Write("XY", 2), 2);  // overwrite in the middle keeps the size
  EXPECT_EQ(s.Size(), 11);
  EXPECT_EQ(ReadAll(s), "hellXYworld");
}

TEST(BaseMemoryStream, ReadingPastTheEndReturnsFewerBytes) {
  TVXMemoryStream s;
  WriteString(s, "abcdef");
  s.SetPosition(4);
  char buf[10] = {};
  EXPECT_EQ(s.Read(buf, 10), 2);
  EXPECT_EQ(std::string(buf, 2), "ef");
  EXPECT_EQ(s.Position(), 6);
  // Positions past the end are accepted. Reads there return 0 and do not move the position, and a
  // negative count also reads nothing.
  s.SetPosition(100);  // beyond the end: reads give nothing, the position is kept
  EXPECT_EQ(s.Read(buf, 10), 0);
  EXPECT_EQ(s.Position(), 100);
  EXPECT_EQ(s.Read(buf, -3), 0);
}

TEST(BaseMemoryStream, ImpossibleSeekLeavesThePosition) {
  TVXMemoryStream s;
  WriteString(s, "abc");
  s.SetPosition(2);
  // Each target would be negative (-1, 2 - 3 and 3 - 4), so Seek returns -1 and keeps position 2.
  EXPECT_EQ(s.Seek(-1, soBeginning), -1);
  EXPECT_EQ(s.Seek(-3, soCurrent), -1);
  EXPECT_EQ(s.Seek(-4, soEnd), -1);
  EXPECT_EQ(s.Position(), 2);
}

TEST(BaseMemoryStream, WritingAfterTheEndFillsTheGapWithZeros) {
  TVXMemoryStream s;
  WriteString(s, "ab");
  // The position becomes 5, past the 2-byte end. The write there extends the stream, and the 3
  // skipped bytes read back as zeros.
  s.Seek(3, soEnd);
  WriteString(s, "z");
  EXPECT_EQ(ReadAll(s), std::string("ab\0\0\0z", 6));
}

TEST(BaseMemoryStream, SetSizeGrowsWithZerosAndShrinkClampsThePosition) {
  TVXMemoryStream s;
  WriteString(s, "abcdef");
  s.SetSize(8);
  EXPECT_EQ(s.Size(), 8);
  EXPECT_EQ(s.Position(), 6);
  EXPECT_EQ(ReadAll(s), std::string("abcdef\0\0", 8));
  // Shrinking to 3 moves the position from 6 to the new end, while the growth to 8 kept it at 6.
  s.SetSize(3);
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(ReadAll(s), "abc");
  EXPECT_THROW(s.SetSize(-1), EVXException);
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST(BaseMemoryStream, ReadBufferRaisesOnAShortRead) {
  TVXMemoryStream s;
  WriteString(s, "abcd");
  s.SetPosition(0);
  char buf[8];
  EXPECT_NO_THROW(s.ReadBuffer(buf, 4));
  s.SetPosition(1);
  // From position 1 only 3 of the 4 bytes remain. ReadBuffer raises where Read would return 3, and
  // a zero-length ReadBuffer succeeds.
  EXPECT_THROW(s.ReadBuffer(buf, 4), EVXException);
  EXPECT_NO_THROW(s.ReadBuffer(buf, 0));
}

TEST(BaseMemoryStream, WrappedBlockIsReadOnlyAndNotCopied) {
  const uint8_t block[5] = {1, 2, 3, 4, 5};
  // Wraps the caller's block without copying it, so Memory() is the block itself and the block
  // must outlive the stream. Write returns 0, while WriteBuffer and any SetSize raise.
  TVXMemoryStream s(block, sizeof block);
  EXPECT_EQ(s.Memory(), block);
  EXPECT_EQ(s.Size(), 5);
  uint8_t buf[5] = {};
  EXPECT_EQ(s.Read(buf, 5), 5);
  EXPECT_EQ(std::memcmp(buf, block, 5), 0);

  s.SetPosition(0);
  EXPECT_EQ(s.Write("xx", 2), 0);
  EXPECT_THROW(s.WriteBuffer("xx", 2), EVXException);
  EXPECT_THROW(s.SetSize(2), EVXException);
  EXPECT_THROW(s.SetSize(10), EVXException);
  EXPECT_EQ(s.Size(), 5);
  EXPECT_EQ(block[0], 1);
}

TEST(BaseMemoryStream, WrappedEmptyBlockIsReadOnlyToo) {
  // An empty block may well come with a null pointer (an empty vector's data()).
  std::vector<uint8_t> empty;
  // Both a null pointer and an empty vector's data() must give an empty read-only stream that does
  // not grow on write.
  for (const void* data : {static_cast<const void*>(nullptr), static_cast<const void*>(empty.data())}) {
    TVXMemoryStream s(data, 0);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Write("x", 1), 0);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_THROW(s.SetSize(4), EVXException);
    char c;
    EXPECT_EQ(s.Read(&c, 1), 0);
  }
}

// ---- CopyFrom ---------------------------------------------------------------------------------

TEST(BaseStreamCopy, CountZeroCopiesTheWholeSourceFromItsStart) {
  TVXMemoryStream src, dst;
  WriteString(src, "0123456789");
  // With count 0, CopyFrom rewinds the source, copies all of it to the destination's position (1,
  // after ">"), and returns the number of bytes copied.
  src.SetPosition(7);  // ignored for a whole copy
  WriteString(dst, ">");
  EXPECT_EQ(dst.CopyFrom(src, 0), 10);
  EXPECT_EQ(ReadAll(dst), ">0123456789");
}

TEST(BaseStreamCopy, CountCopiesFromTheCurrentPosition) {
  TVXMemoryStream src, dst;
  WriteString(src, "0123456789");
  src.SetPosition(3);
  // A positive count copies from the source's position and advances it: four bytes from 3 are
  // "3456", which leaves the position at 7.
  EXPECT_EQ(dst.CopyFrom(src, 4), 4);
  EXPECT_EQ(ReadAll(dst), "3456");
  EXPECT_EQ(src.Position(), 7);
  EXPECT_THROW(dst.CopyFrom(src, 4), EVXException);  // only 3 bytes are left
}

TEST(BaseStreamCopy, NegativeCountCopiesNothing) {
  TVXMemoryStream src, dst;
  WriteString(src, "abc");
  src.SetPosition(1);
  // A negative count copies nothing and moves neither stream.
  EXPECT_EQ(dst.CopyFrom(src, -1), 0);
  EXPECT_EQ(dst.Size(), 0);
  EXPECT_EQ(src.Position(), 1);
}

// A pipe-like source: bytes come out once, no seeking, no size.
class ForwardOnlyStream : public TVXStream {
public:
  explicit ForwardOnlyStream(std::string data) : fData(std::move(data)) {}
  // Returns at most the bytes that remain and advances fPos. Seek always returns -1, which the
  // base class turns into a Size of -1 and into an exception from SetSize, as the test below
  // expects.
  int64_t Read(void* Buffer, int64_t Count) override {
    int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(fData.size() - fPos));
    if (n <= 0) return 0;
    std::memcpy(Buffer, fData.data() + fPos, static_cast<size_t>(n));
    fPos += static_cast<size_t>(n);
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t, TSeekOrigin) override { return -1; }

private:
  std::string fData;
  size_t fPos = 0;
};

TEST(BaseStreamCopy, ForwardOnlySource) {
  ForwardOnlyStream src("abcdef");
  TVXMemoryStream dst;
  EXPECT_EQ(src.Size(), -1);
  EXPECT_THROW(src.SetSize(1), EVXException);
  // A counted copy only reads forward, so it works without seeking.
  EXPECT_THROW(dst.CopyFrom(src, 0), EVXException);  // "all of it" needs a size
  EXPECT_EQ(dst.CopyFrom(src, 4), 4);
  EXPECT_EQ(ReadAll(dst), "abcd");
}

TEST(BaseStreamCopy, LargeCopyIntoAReadOnlyTargetRaises) {
  std::vector<uint8_t> big = Pattern(3 * 1024 * 1024 + 17);  // larger than one copy chunk
  TVXMemoryStream src(big.data(), big.size());
  TVXMemoryStream copy;
  EXPECT_EQ(copy.CopyFrom(src, 0), static_cast<int64_t>(big.size()));
  ASSERT_EQ(copy.Size(), static_cast<int64_t>(big.size()));
  EXPECT_EQ(std::memcmp(copy.Memory(), big.data(), big.size()), 0);

  const uint8_t ro[1] = {0};
  TVXMemoryStream target(ro, 1);
  // The one-byte read-only target accepts no bytes, so the copy raises instead of returning a
  // short count.
  EXPECT_THROW(target.CopyFrom(src, 0), EVXException);
}

// ---- file stream ------------------------------------------------------------------------------

class BaseFileStream : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id together with a counter shared across fixtures gives each test its own
    // directory, even when several test processes run at once.
    static std::atomic<int> counter{0};
    fDir = fs::temp_directory_path() /
           ("vx-stream-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(fDir);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(fDir, ec);
  }
  std::string PathOf(const std::string& name) const { return (fDir / name).string(); }
  fs::path fDir;
};

TEST_F(BaseFileStream, CreateWriteReopenRead) {
  const std::string path = PathOf("round trip.bin");
  std::vector<uint8_t> data = Pattern(100000);
  {
    // The inner scope closes the file before its size on disk is checked.
    TVXFileStream f(path, fmCreate);
    EXPECT_EQ(f.FileName(), path);
    f.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    EXPECT_EQ(f.Size(), static_cast<int64_t>(data.size()));
  }
  EXPECT_EQ(fs::file_size(path), data.size());
  TVXFileStream f(path, fmOpenRead);
  EXPECT_EQ(f.Size(), static_cast<int64_t>(data.size()));
  EXPECT_EQ(f.Position(), 0);
  std::vector<uint8_t> back(data.size());
  f.ReadBuffer(back.data(), static_cast<int64_t>(back.size()));
  EXPECT_EQ(back, data);

  EXPECT_EQ(f.Seek(-10, soEnd), static_cast<int64_t>(data.size()) - 10);
  uint8_t tail[20];
  EXPECT_EQ(f.Read(tail, 20), 10);
  EXPECT_EQ(std::memcmp(tail, data.data() + data.size() - 10, 10), 0);
  // After the last 10 bytes the position is at the end, so a one-byte ReadBuffer must raise.
  EXPECT_THROW(f.ReadBuffer(tail, 1), EVXException);
  EXPECT_EQ(f.Seek(-1, soBeginning), -1);
  // Size() leaves the position where it was.
  f.SetPosition(123);
  EXPECT_EQ(f.Size(), static_cast<int64_t>(data.size()));
  EXPECT_EQ(f.Position(), 123);
  // Read-only opens refuse writes.
  EXPECT_EQ(f.Write("x", 1), 0);
  EXPECT_THROW(f.WriteBuffer("x", 1), EVXException);
}

TEST_F(BaseFileStream, CreateTruncatesAndOpenForWritingDoesNot) {
  const std::string path = PathOf("t.bin");
  {
    TVXFileStream f(path, fmCreate);
    WriteString(f, "0123456789");
  }
  {
    // fmOpenWrite keeps the content: "ab" overwrites only the first two bytes. The final fmCreate
    // empties the existing file.
    TVXFileStream f(path, fmOpenWrite);
    WriteString(f, "ab");
  }
  {
    TVXFileStream f(path, fmOpenReadWrite);
    EXPECT_EQ(ReadAll(f), "ab23456789");
    f.Seek(0, soEnd);
    WriteString(f, "!");
  }
  {
    TVXFileStream f(path, fmOpenRead);
    EXPECT_EQ(ReadAll(f), "ab23456789!");
  }
  {
    TVXFileStream f(path, fmCreate);
    EXPECT_EQ(f.Size(), 0);
  }
}

TEST_F(BaseFileStream, SetSizeTruncatesAndClampsThePosition) {
  const std::string path = PathOf("size.bin");
  TVXFileStream f(path, fmCreate);
  WriteString(f, "0123456789");
  // As with the memory stream, shrinking moves the position to the new end, and growing fills with
  // zeros.
  f.SetSize(4);
  EXPECT_EQ(f.Size(), 4);
  EXPECT_EQ(f.Position(), 4);
  f.SetSize(6);
  EXPECT_EQ(ReadAll(f), std::string("0123\0\0", 6));
  EXPECT_THROW(f.SetSize(-1), EVXException);
}

TEST_F(BaseFileStream, OpeningWhatIsNotAReadableFileRaises) {
  EXPECT_THROW(TVXFileStream(PathOf("missing.bin"), fmOpenRead), EVXException);
  EXPECT_THROW(TVXFileStream(PathOf("missing.bin"), fmOpenReadWrite), EVXException);
  EXPECT_FALSE(fs::exists(PathOf("missing.bin")));  // opening does not create
  EXPECT_THROW(TVXFileStream(PathOf("no/such/folder/x.bin"), fmCreate), EVXException);
  // A directory exists but is not a readable file, so opening it raises as well.
  EXPECT_THROW(TVXFileStream(fDir.string(), fmOpenRead), EVXException);  // a folder
}

TEST_F(BaseFileStream, CopyBetweenFileAndMemory) {
  const std::string path = PathOf("copy.bin");
  std::vector<uint8_t> data = Pattern(1500000);
  TVXMemoryStream mem(data.data(), data.size());
  {
    TVXFileStream f(path, fmCreate);
    EXPECT_EQ(f.CopyFrom(mem, 0), static_cast<int64_t>(data.size()));
  }
  TVXFileStream f(path, fmOpenRead);
  TVXMemoryStream back;
  // Count 0 ignores this position and copies from the start, so all 1500000 bytes come back.
  f.SetPosition(1000);
  EXPECT_EQ(back.CopyFrom(f, 0), static_cast<int64_t>(data.size()));
  ASSERT_EQ(back.Size(), static_cast<int64_t>(data.size()));
  EXPECT_EQ(std::memcmp(back.Memory(), data.data(), data.size()), 0);
}

}  // namespace
