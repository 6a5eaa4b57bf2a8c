#pragma once
// JSON text for the command-line tools: a string as a JSON string literal.
#include <cstdint>
#include <string>

namespace vx {

// `s` quoted for JSON: quotes, backslashes and control characters escaped. Valid UTF-8 is kept
// as it is; a byte that starts no valid UTF-8 sequence (a file name is any bytes) becomes U+FFFD,
// so the result is always valid JSON text.
inline std::string VXJsonQuote(const std::string& s) {
  static const char* const kHex = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // Length and smallest code point of the sequence the lead byte starts (0: not a lead byte).
    const size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    uint32_t cp = n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
    bool ok = n != 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      const auto t = static_cast<uint8_t>(s[i + k]);
      ok = (t & 0xc0) == 0x80;
      cp = (cp << 6) | (t & 0x3f);
    }
    // No overlong forms, surrogates or code points above U+10FFFF.
    ok = ok && !(n == 3 && cp < 0x800) && !(n == 4 && (cp < 0x10000 || cp > 0x10ffff)) &&
         !(cp >= 0xd800 && cp <= 0xdfff);
    if (ok) {
      out.append(s, i, n);
      i += n;
    } else {
      out += "\\ufffd";
      ++i;
    }
  }
  out += '"';
  return out;
}

}  // namespace vx
