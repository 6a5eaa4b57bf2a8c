// The portable pixmap header token reader shared by the content test and the PXM reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/signatures.h"

using namespace vx;

namespace {

// Hands out the string's bytes one at a time, and returns false once all have been read.
class TTextSource : public TVXByteSource {
public:
  explicit TTextSource(std::string s) : fText(std::move(s)) {}
  bool Next(uint8_t& b) override {
    if (fAt >= fText.size()) return false;
    b = static_cast<uint8_t>(fText[fAt++]);
    return true;
  }

private:
  std::string fText;
  size_t fAt = 0;
};

// Copies the fields of a TVXPXMToken into a value that can be compared, so a whole sequence of
// tokens is checked in one expectation.
struct TToken {
  TVXPXMTokenKind kind;
  std::string text;
  int64_t number;
  bool operator==(const TToken&) const = default;
};
// GoogleTest calls this to print a token in failure messages.
void PrintTo(const TToken& t, std::ostream* os) {
  *os << (t.kind == TVXPXMTokenKind::End ? "End" : t.kind == TVXPXMTokenKind::Word ? "Word" : "Comment") << " \""
      << t.text << "\" " << t.number;
}

// Reads tokens until one of kind End, which is kept as the last element of the list.
std::vector<TToken> Tokens(TVXByteSource& in, size_t maxLength) {
  std::vector<TToken> v;
  TVXPXMToken t;
  do {
    VXReadPXMToken(in, t, maxLength);
    v.push_back({t.Kind, t.Text, t.Number});
  } while (t.Kind != TVXPXMTokenKind::End);
  return v;
}

constexpr auto W = TVXPXMTokenKind::Word;
constexpr auto C = TVXPXMTokenKind::Comment;
constexpr auto E = TVXPXMTokenKind::End;

}  // namespace

TEST(CodecPnmTokens, WordsNumbersAndComments) {
  // "-5" reads as the word "5", so the minus sign is not part of the token. "abc9" is a word but
  // has the number -1. A value past the limit reports kVXPXMNumberLimit. The comment text loses
  // its surrounding blanks and control bytes, and a lone "#" at the end is an empty comment.
  TTextSource in("  P6 #  made by hand \t\x01\r\n12 0007\t-5 abc9 4294967296999 #");
  EXPECT_EQ(Tokens(in, 64), (std::vector<TToken>{{W, "P6", -1},
                                                  {C, "made by hand", -1},
                                                  {W, "12", 12},
                                                  {W, "0007", 7},
                                                  {W, "5", 5},
                                                  {W, "abc9", -1},
                                                  {W, "4294967296999", kVXPXMNumberLimit},
                                                  {C, "", -1},
                                                  {E, "", -1}}));
}

TEST(CodecPnmTokens, LongTokensAreKeptCutButValuedInFull) {
  // With maxLength 8, the stored text stops after 8 characters. The number is still taken from
  // every digit: 100 zeros then "42" give 42, and 30 nines give the limit.
  TTextSource in(std::string(100, '0') + "42 #" + std::string(50, 'x') + "\n" + std::string(30, '9'));
  EXPECT_EQ(Tokens(in, 8), (std::vector<TToken>{{W, "00000000", 42},
                                                 {C, "xxxxxxxx", -1},
                                                 {W, "99999999", kVXPXMNumberLimit},
                                                 {E, "", -1}}));
}

TEST(CodecPnmTokens, TheByteEndingATokenIsConsumed) {
  // One separator byte between the last header token and a binary raster, which may begin with
  // a blank or a digit; a comment's line end is consumed too.
  for (const char* header : {"255\n 7", "255  7", "#x\n 7"}) {
    SCOPED_TRACE(header);
    TTextSource in(header);
    TVXPXMToken t;
    VXReadPXMToken(in, t, 16);
    uint8_t next = 0;
    ASSERT_TRUE(in.Next(next));
    EXPECT_EQ(next, ' ');
  }
}
