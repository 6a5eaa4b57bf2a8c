#pragma once
// The string table of an LZW decoder, shared by the formats that compress with LZW. Each code
// stands for a string: a literal byte for the codes below the literal count, and for every code
// added later the string of its prefix code followed by one byte. The table keeps per code its
// prefix, last byte, first byte and length, so that a string is written in one backward walk
// with no intermediate stack. Code widths, the clear and end codes and when entries are added
// are the format's own rules; this table only stores and expands strings.
#include <cstdint>

namespace vx {

class TVXLZWTable {
public:
  static constexpr int kMaxCodes = 4096;  // 12-bit codes

  // Entries 0 .. Literals-1 become single bytes: code i stands for the byte i mod 256 (a code
  // width of more than 8 bits has literal codes past the byte range).
  void InitLiterals(int Literals) {
    for (int i = 0; i < Literals && i < kMaxCodes; ++i) {
      fPrefix[i] = 0;
      fSuffix[i] = static_cast<uint8_t>(i);
      fFirst[i] = static_cast<uint8_t>(i);
      fLength[i] = 1;
    }
  }
  // Entry Code becomes the string of Prev followed by Byte. Code must be below kMaxCodes and
  // Prev an entry already defined.
  void Add(int Code, int Prev, uint8_t Byte) {
    fPrefix[Code] = static_cast<uint16_t>(Prev);
    fSuffix[Code] = Byte;
    fFirst[Code] = fFirst[Prev];
    fLength[Code] = static_cast<uint16_t>(fLength[Prev] + 1);
  }
  // Adds entry Next for Code read after Prev (both formats' rule): Prev's string followed by the
  // first byte of Code's string, or of Prev's own string when Code is Next itself (a code that
  // stands for the entry it defines). False, adding nothing, when Code is beyond Next. Next must
  // be below kMaxCodes.
  bool AddFollowing(int Code, int Prev, int Next) {
    if (Code > Next) return false;
    Add(Next, Prev, fFirst[Code == Next ? Prev : Code]);
    return true;
  }
  int Length(int Code) const { return fLength[Code]; }
  uint8_t First(int Code) const { return fFirst[Code]; }
  // Writes the Length(Code) bytes of the string of Code at Out.
  void Write(int Code, uint8_t* Out) const {
    uint8_t* p = Out + fLength[Code];
    for (int n = fLength[Code]; n > 0; --n) {
      *--p = fSuffix[Code];
      Code = fPrefix[Code];
    }
  }

private:
  uint16_t fPrefix[kMaxCodes];
  uint8_t fSuffix[kMaxCodes];
  uint8_t fFirst[kMaxCodes];
  uint16_t fLength[kMaxCodes];
};

}  // namespace vx
