/*
 * Content tests that decide whether the bytes at a stream's position look like a given format.
 * Each public test opens a TVXProbeReader on the stream and reads through it at offsets relative
 * to where the stream stood. The TIFF-based tests hand the stream to a TVXTIFFIFDReader through
 * LoadFirstDirectory, then look up tags in that one loaded directory. The PXM test feeds a bounded
 * TByteSource into VXReadPXMToken, the tokenizer defined at the end of this file.
 */
#include "io/signatures.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "io/probe_reader.h"
#include "io/tiff_ifd.h"

namespace vx {

namespace {

// Compares exactly n bytes with no terminator check, so text may be a longer literal than n.
bool Same(const uint8_t* p, const char* text, size_t n) { return std::memcmp(p, text, n) == 0; }

bool IsByteOrderMark(const uint8_t* p) {
  return (p[0] == 'I' && p[1] == 'I') || (p[0] == 'M' && p[1] == 'M');
}

// The first directory of a TIFF header at the stream's position: loads it and tells the byte
// order. BigTIFF headers are honoured only when AllowBigTIFF is set; otherwise the classic 32-bit
// offset at 4 is taken whatever the version. With CheckOffset a first offset of 0 or past the end
// refuses the file.
bool LoadFirstDirectory(TVXStream& Stream, bool AllowBigTIFF, bool CheckOffset, TVXTIFFIFDReader& ifd) {
  // The base is the stream's current position, so the header and directory offsets read next are
  // relative to where the probe started.
  ifd.SetStream(&Stream);
  ifd.SetStreamBase(Stream.Position());
  uint64_t offset = 0;
  if (!ifd.ReadHeader(offset, AllowBigTIFF)) return false;
  // BytesAfterBase counts from that base, so an offset equal to the bytes remaining is refused as
  // well as any beyond it.
  if (CheckOffset && (offset == 0 || offset >= static_cast<uint64_t>(ifd.BytesAfterBase()))) return false;
  int count = 0;
  // Only directory 0 is loaded; count receives the chain length and is not used here.
  return ifd.ReadIFD(0, count, offset);
}

// False when the tag is absent or has no values, so an empty tag is not read as 0; item 0 is then
// read through ReadInteger, which finds the tag again.
bool ItemOf(TVXTIFFIFDReader& ifd, uint16_t tag, uint64_t& v) {
  const int i = ifd.FindTAG(tag);
  if (i < 0 || ifd.GetDataNum(i) == 0) return false;
  v = static_cast<uint64_t>(ifd.ReadInteger(tag, 0));
  return true;
}

bool VectorObjectsAt(TVXProbeReader& r, uint64_t at) {
  uint8_t h[4];
  return r.ReadAt(at, h, 4) && Same(h, "VXV", 3) && h[3] >= '1' && h[3] <= 'W';
}

bool LayersAt(TVXProbeReader& r, uint64_t at) {
  uint8_t h[17];
  // A 13-byte name followed by a 32-bit little-endian count taken as signed, so a count with the
  // top bit set is refused like zero.
  if (!r.ReadAt(at, h, 17) || !Same(h, "VANTRIXLAYERS", 13)) return false;
  return static_cast<int32_t>(VXDecodeUInt(h + 13, 4, true)) > 0;
}

// Sequential bytes from the reader's base, at most Limit of them, fetched in small blocks.
class TByteSource : public TVXByteSource {
public:
  // Limit is both the byte budget and, after a short read, the end of the data.
  TByteSource(TVXProbeReader& r, int64_t Limit) : fReader(r), fLimit(Limit) {}
  bool Next(uint8_t& b) override {
    // A new block is fetched only when the previous one is used up; each fetch asks for at most
    // 256 bytes and never goes past fLimit.
    if (fIndex == fCount) {
      if (fOffset >= fLimit) return false;
      int64_t want = std::min<int64_t>(sizeof(fBlock), fLimit - fOffset);
      fCount = fReader.ReadSomeAt(static_cast<uint64_t>(fOffset), fBlock, want);
      fIndex = 0;
      if (fCount <= 0) {
        // Lowering fLimit to the offset reached makes every later call fail at the first check
        // without another read.
        fLimit = fOffset;  // nothing more to read
        fCount = 0;
        return false;
      }
      fOffset += fCount;
    }
    b = fBlock[fIndex++];
    return true;
  }

private:
  TVXProbeReader& fReader;
  int64_t fLimit;
  int64_t fOffset = 0;
  uint8_t fBlock[256];
  int64_t fCount = 0;
  int64_t fIndex = 0;
};

bool IsAlnum(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Blanks and control characters, trimmed from both ends of a comment.
bool IsBlankOrControl(uint8_t c) { return c <= ' ' || c == 0x7F; }

}  // namespace

bool VXTestTIFF(TVXStream& Stream, int64_t TotalSize) {
  // This is only a size gate; the directory offset is checked against the bytes after the position
  // inside LoadFirstDirectory.
  if (TotalSize <= 20) return false;
  TVXProbeReader r(Stream);  // puts the stream back
  TVXTIFFIFDReader ifd;
  // BigTIFF is allowed and the first offset checked; both dimension tags must then be present,
  // whatever their values.
  if (!LoadFirstDirectory(Stream, true, true, ifd)) return false;
  return ifd.FindTAG(256) >= 0 && ifd.FindTAG(257) >= 0;
}

bool VXTestRawInTIFF(TVXStream& Stream, int64_t) {
  TVXProbeReader r(Stream);
  TVXTIFFIFDReader ifd;
  // Classic header only and no offset check, so a version 43 file is still read with a 32-bit
  // offset at 4, and a bad offset simply fails ReadIFD.
  if (!LoadFirstDirectory(Stream, false, false, ifd)) return false;
  const int dng = ifd.FindTAG(50706);
  // DNGVersion must have BYTE type (1) and exactly four values.
  if (dng >= 0 && ifd.GetDataType(dng) == 1 && ifd.GetDataNum(dng) == 4) return true;
  const int photometric = ifd.FindTAG(262);
  if (photometric >= 0 && ifd.GetDataType(photometric) == 3 && ifd.GetDataNum(photometric) == 1) {
    const uint64_t v = ifd.GetItem(photometric, 0);
    if (v == 32803 || v == 34892) return true;
  }
  uint64_t w = 0, h = 0;
  // The last case needs both tags present and both dimensions readable and below 200; a missing
  // width or height refuses the file.
  return ifd.FindTAG(330) >= 0 && ifd.FindTAG(37398) >= 0 && ItemOf(ifd, 256, w) && ItemOf(ifd, 257, h) &&
         w < 200 && h < 200;
}

bool VXTestRawSignature(TVXStream& Stream, int64_t TotalSize) {
  if (TotalSize <= 16) return false;
  TVXProbeReader r(Stream);
  uint8_t b[16];
  if (!r.ReadAt(0, b, 16)) return false;
  bool mark = IsByteOrderMark(b);
  // mark requires bytes 0 and 1 to be "II" or "MM"; the two letters at 2 are tested only then.
  if (mark && (Same(b + 2, "RO", 2) || Same(b + 2, "OR", 2) || Same(b + 2, "RS", 2))) return true;
  if (Same(b, "FUJIFILM", 8)) return true;
  // This pattern starts at byte 1 and does not require a byte-order mark.
  if (Same(b + 1, "MRM", 3)) return true;
  if (mark && Same(b + 8, "CR", 2)) return true;
  return mark && b[6] == 'H' && Same(b + 11, "CDR", 3);
}

bool VXTestHDP(TVXStream& Stream, int64_t TotalSize) {
  if (TotalSize <= 8) return false;
  const int64_t base = Stream.Position();
  TVXProbeReader r(Stream);
  uint8_t h[2];
  uint32_t offset = 0;
  // Only "II" is accepted, and the first directory offset at 4 is read little-endian by the probe
  // reader, relative to the same base.
  if (!r.ReadAt(0, h, 2) || !Same(h, "II", 2) || !r.U32(4, true, offset)) return false;
  TVXTIFFIFDReader ifd(&Stream);
  ifd.SetStreamBase(base);
  int count = 0;
  if (!ifd.ReadIFD(0, count, offset)) return false;
  // Every one of the five tags must be in that first directory; one missing refuses the file.
  for (uint16_t tag : {0xBC01, 0xBC80, 0xBC81, 0xBCC0, 0xBCC1})
    if (ifd.FindTAG(tag) < 0) return false;
  return true;
}

bool VXTestDICOM(TVXStream& Stream, int64_t) {
  TVXProbeReader r(Stream);
  uint8_t b[4];
  // Offset 128 must be readable, so data shorter than 132 bytes is refused.
  return r.ReadAt(128, b, 4) && Same(b, "DICM", 4);
}

bool VXTestIconDirectory(TVXStream& Stream, int64_t TotalSize, uint16_t ResourceType) {
  if (TotalSize <= 22) return false;
  TVXProbeReader r(Stream);
  uint16_t reserved = 0, type = 0, count = 0;
  if (!r.U16(0, true, reserved) || !r.U16(2, true, type) || !r.U16(4, true, count)) return false;
  if (reserved != 0 || type != ResourceType || count == 0) return false;
  // Entries are 16 bytes starting at 6: with count 2 they sit at 6 and 22, and their image data
  // must start at 22 or later and at 38 or later respectively.
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t e[16];
    uint64_t at = 6 + 16 * i;
    if (!r.ReadAt(at, e, 16)) return false;
    uint32_t size = static_cast<uint32_t>(VXDecodeUInt(e + 8, 4, true));
    uint32_t offset = static_cast<uint32_t>(VXDecodeUInt(e + 12, 4, true));
    if (e[3] != 0 || size == 0 || offset < at + 16) return false;
  }
  return true;
}

bool VXTestICO(TVXStream& Stream, int64_t TotalSize) { return VXTestIconDirectory(Stream, TotalSize, 1); }
bool VXTestCUR(TVXStream& Stream, int64_t TotalSize) { return VXTestIconDirectory(Stream, TotalSize, 2); }

bool VXTestTGA(TVXStream& Stream, int64_t) {
  TVXProbeReader r(Stream);
  uint8_t h[18];
  if (!r.ReadAt(0, h, 18)) return false;
  // Header fields: colour-map type at 1, image type at 2, width and height little-endian at 12 and
  // 14, depth at 16.
  uint8_t imageType = h[2], depth = h[16], mapType = h[1];
  bool typeOk = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                imageType == 10 || imageType == 11;
  bool depthOk = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  uint16_t width = static_cast<uint16_t>(VXDecodeUInt(h + 12, 2, true));
  uint16_t height = static_cast<uint16_t>(VXDecodeUInt(h + 14, 2, true));
  return typeOk && depthOk && mapType <= 1 && width != 0 && height != 0;
}

bool VXTestPXM(TVXStream& Stream, int64_t) {
  constexpr int kMaxTokens = 501;
  constexpr int64_t kMaxBytes = 64 * 1024;
  TVXProbeReader r(Stream);
  // At most 64 KB are fed to the tokenizer and at most 501 tokens counted, so a file made of
  // comments cannot keep the probe reading.
  TByteSource in(r, kMaxBytes);
  TVXPXMToken token;
  int found = 0;  // 0: expecting the magic; 1, 2: width, height
  for (int tokens = 0; tokens < kMaxTokens; ++tokens) {
    VXReadPXMToken(in, token, 3);  // a third letter is enough to refuse a longer magic
    if (token.Kind == TVXPXMTokenKind::End) return false;
    if (token.Kind == TVXPXMTokenKind::Comment) continue;
    if (found == 0) {
      const std::string& t = token.Text;
      if (t.size() != 2 || t[0] != 'P' || t[1] < '1' || t[1] > '6') return false;
    } else if (token.Number < 1 || token.Number >= kVXPXMNumberLimit) {
      return false;
    }
    if (++found == 3) return true;
  }
  return false;
}

bool VXTestStartsWith(TVXStream& Stream, const char* Bytes, size_t Length) {
  TVXProbeReader r(Stream);
  uint8_t h[16];
  // Patterns longer than the 16-byte buffer are refused before any read.
  return Length <= sizeof(h) && r.ReadAt(0, h, static_cast<int64_t>(Length)) && Same(h, Bytes, Length);
}

bool VXTestJP2(TVXStream& Stream, int64_t) {
  TVXProbeReader r(Stream);
  uint32_t a = 0, b = 0, c = 0;
  return r.U32(0, false, a) && r.U32(4, false, b) && r.U32(8, false, c) && a == 12 &&
         b == 0x6A502020 && c == 0x0D0A870A;
}

bool VXTestJ2K(TVXStream& Stream, int64_t) {
  TVXProbeReader r(Stream);
  uint16_t a = 0, b = 0;
  return r.U16(0, false, a) && r.U16(2, false, b) && a == 0xFF4F && b == 0xFF51;
}

bool VXTestAVI(TVXStream& Stream, int64_t) {
  TVXProbeReader r(Stream);
  uint8_t h[12];
  return r.ReadAt(0, h, 12) && Same(h, "RIFF", 4) && Same(h + 8, "AVI ", 4);
}

bool VXTestDCX(TVXStream& Stream, int64_t TotalSize) {
  constexpr int kMaxPages = 1024;
  TVXProbeReader r(Stream);
  uint32_t magic = 0;
  if (!r.U32(0, true, magic) || magic != 0x3ADE68B1) return false;
  // The table is read in one piece; a table cut by the end of the data ends where the data ends.
  uint8_t table[kMaxPages * 4];
  // ReadSomeAt may return fewer than 4096 bytes and the loop ignores a trailing partial entry:
  // with 18 bytes after the magic, four offsets are checked.
  int64_t got = r.ReadSomeAt(4, table, sizeof(table));
  for (int64_t i = 0; i + 4 <= got; i += 4) {
    uint32_t offset = static_cast<uint32_t>(VXDecodeUInt(table + i, 4, true));
    // A zero ends the table; a table with no zero is accepted after its 1024th valid entry.
    if (offset == 0) break;
    if (offset >= static_cast<uint64_t>(TotalSize)) return false;
  }
  return true;
}

bool VXTestWMF(TVXStream& Stream, int64_t) {
  TVXProbeReader r(Stream);
  uint32_t key = 0;
  if (!r.U32(0, true, key)) return false;
  uint64_t at = key == 0x9AC6CDD7 ? 22 : 0;  // after the placeable header
  uint8_t h[18];
  if (!r.ReadAt(at, h, 18)) return false;
  // The first 16-bit field must be 1, the second 9 and the one at 16 zero, all little-endian.
  return VXDecodeUInt(h, 2, true) == 1 && VXDecodeUInt(h + 2, 2, true) == 9 &&
         VXDecodeUInt(h + 16, 2, true) == 0;
}

bool VXTestEMF(TVXStream& Stream, int64_t) {
  TVXProbeReader r(Stream);
  uint8_t h[44];
  if (!r.ReadAt(0, h, 44)) return false;
  return VXDecodeUInt(h, 4, true) == 1 && VXDecodeUInt(h + 40, 4, true) == 0x464D4520;
}

bool VXTestPSD(TVXStream& Stream, int64_t) {
  TVXProbeReader r(Stream);
  uint8_t h[26];
  if (!r.ReadAt(0, h, 26) || !Same(h, "8BPS", 4)) return false;
  // PSD fields are big-endian: version at 4, channels at 12, depth at 22 and colour mode at 24.
  uint64_t version = VXDecodeUInt(h + 4, 2, false);
  uint64_t channels = VXDecodeUInt(h + 12, 2, false);
  uint64_t depth = VXDecodeUInt(h + 22, 2, false);
  uint64_t mode = VXDecodeUInt(h + 24, 2, false);
  return (version == 1 || version == 2) && channels >= 1 && channels <= 24 && depth >= 1 &&
         depth <= 16 && mode <= 9;
}

bool VXTestVectorObjects(TVXStream& Stream, int64_t) {
  TVXProbeReader r(Stream);
  return VectorObjectsAt(r, 0);
}

bool VXTestLayers(TVXStream& Stream, int64_t) {
  TVXProbeReader r(Stream);
  return LayersAt(r, 0);
}

bool VXTestVectorAll(TVXStream& Stream, int64_t TotalSize) {
  TVXProbeReader r(Stream);
  uint32_t v = 0;
  // The value at 0 is the offset of the vector part; one beyond TotalSize refuses before any
  // further read.
  if (!r.U32(0, true, v) || v > static_cast<uint64_t>(TotalSize)) return false;
  return LayersAt(r, 4) && VectorObjectsAt(r, v);
}

bool VXSearchJPEGStart(TVXStream& Stream, int64_t) {
  constexpr int kStarts = 150;
  TVXProbeReader r(Stream);
  // Two extra bytes so that a start at offset 149 still has all three bytes in the buffer; i + 2 <
  // got keeps every comparison inside what was read.
  uint8_t b[kStarts + 2];
  int64_t got = r.ReadSomeAt(0, b, sizeof(b));
  for (int64_t i = 0; i + 2 < got; ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xD8 && b[i + 2] == 0xFF) return true;
  return false;
}

void VXReadPXMToken(TVXByteSource& In, TVXPXMToken& Token, size_t MaxLength) {
  // Reset first so that an early return leaves an End token with empty text and Number -1.
  Token.Kind = TVXPXMTokenKind::End;
  Token.Text.clear();
  Token.Number = -1;
  uint8_t c = 0;
  do {
    if (!In.Next(c)) return;
  } while (!IsAlnum(c) && c != '#');
  if (c == '#') {
    Token.Kind = TVXPXMTokenKind::Comment;
    bool leading = true;
    // The CR or LF ending the comment is consumed by this Next; the loop also ends at the end of
    // the data.
    while (In.Next(c) && c != '\n' && c != '\r') {
      // Leading blanks are skipped before they count against MaxLength; trailing ones are trimmed
      // afterwards, so a comment cut at MaxLength can also lose blanks it kept at the cut.
      if (leading && IsBlankOrControl(c)) continue;
      leading = false;
      if (Token.Text.size() < MaxLength) Token.Text += static_cast<char>(c);
    }
    while (!Token.Text.empty() && IsBlankOrControl(static_cast<uint8_t>(Token.Text.back()))) Token.Text.pop_back();
    return;
  }
  Token.Kind = TVXPXMTokenKind::Word;
  bool decimal = true;
  int64_t value = 0;
  do {
    if (Token.Text.size() < MaxLength) Token.Text += static_cast<char>(c);
    // Saturates instead of overflowing: value never exceeds the limit, so value * 10 + 9 stays
    // within int64. "2147483648" and every longer run of digits give exactly kVXPXMNumberLimit.
    if (c >= '0' && c <= '9') value = std::min(value * 10 + (c - '0'), kVXPXMNumberLimit);
    else decimal = false;
  } while (In.Next(c) && IsAlnum(c));
  if (decimal) Token.Number = value;
}

}  // namespace vx
