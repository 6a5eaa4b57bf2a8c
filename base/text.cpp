/*
 * Implements ASCII-only case and blank handling and number conversion through std::to_chars and
 * std::from_chars, which ignore the C locale, so '.' is the decimal separator on every system.
 */
#include "base/text.h"

#include <charconv>
#include <cmath>

namespace vx::text {

namespace {
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Upper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Lower(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string FormatDouble(double v) {
  char buf[64];
  // to_chars with no format gives the shortest text that reads back to the same value, so 0.1
  // becomes "0.1"; 64 characters hold any double.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string FormatBool(bool v) { return v ? "True" : "False"; }

namespace {

// The whole of S, blanks around it and a leading '+' aside, read as one T; nothing otherwise.
template <class T>
std::optional<T> ParseWhole(std::string_view s) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  T v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // Characters left after a valid number fail the whole parse, so "12px" gives nothing rather than
  // 12.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<int64_t> ParseInt(std::string_view s) { return ParseWhole<int64_t>(s); }

std::optional<double> ParseDouble(std::string_view s) {
  const std::optional<double> v = ParseWhole<double>(s);
  // from_chars accepts "inf" and "nan", which are refused here; a value out of range such as
  // "1e400" already fails above with a range error.
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<bool> ParseBool(std::string_view s) {
  s = Trim(s);
  // "-1" counts as true alongside "1"; any other number gives nothing.
  if (SameText(s, "true") || SameText(s, "yes") || s == "1" || s == "-1") return true;
  if (SameText(s, "false") || SameText(s, "no") || s == "0") return false;
  return std::nullopt;
}

std::vector<std::string> Split(std::string_view s, char Sep) {
  std::vector<std::string> parts;
  if (s.empty()) return parts;
  size_t start = 0;
  for (;;) {
    // A trailing separator yields a final empty part: "a,b," splits into "a", "b" and "".
    size_t p = s.find(Sep, start);
    if (p == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, p - start));
    start = p + 1;
  }
}

std::string Join(const std::vector<std::string>& parts, std::string_view Sep) {
  std::string r;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) r += Sep;
    r += parts[i];
  }
  return r;
}

}  // namespace vx::text
