// JSON string literals of the command-line tools: escapes, and invalid UTF-8 made valid.
#include <gtest/gtest.h>

#include <string>

#include "tools/json_text.h"

TEST(ToolsJson, Quote) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"plain", "photo.bmp", "\"photo.bmp\""},
      {"empty", "", "\"\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line breaks and tab", "a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {"other control bytes", std::string("a\x01\x1f\x7f", 4), "\"a\\u0001\\u001f\\u007f\""},
      {"NUL", std::string("a\0b", 3), "\"a\\u0000b\""},
      {"UTF-8 of 2, 3 and 4 bytes kept", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"stray continuation byte", "a\x80z", "\"a\\ufffdz\""},
      {"overlong 2-byte form", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
      {"overlong 3-byte form", "\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},
      {"surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
      {"sequence cut by the end", "ok\xe2\x82", "\"ok\\ufffd\\ufffd\""},
      {"sequence cut by an ASCII byte", "\xe2" "a", "\"\\ufffda\""},
      {"Latin-1 file name", "caf\xe9.bmp", "\"caf\\ufffd.bmp\""},
  };
  for (const Case& c : cases) EXPECT_EQ(vx::VXJsonQuote(c.in), c.out) << c.name;
}
