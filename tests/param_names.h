#pragma once
// Readable names of parameterised tests. A case type gets a function CaseName(const Case&) beside
// it (found by argument-dependent lookup) and, for gtest's own messages, a PrintTo that prints
// the same; the suite is instantiated with vxtest::TCaseNames() as its name generator:
//
//   std::string CaseName(const RoundCase& c) { return "of_" + vxtest::NumberName(c.in); }
//   void PrintTo(const RoundCase& c, std::ostream* os) { *os << CaseName(c); }
//   INSTANTIATE_TEST_SUITE_P(Table, BaseRounding, ::testing::Values(...), vxtest::TCaseNames());
//
// Names must differ within a suite; gtest rejects a table with two equal names.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <ostream>
#include <string>

namespace vxtest {

// Text as a test name: letters and digits stay, every run of anything else becomes one '_'
// (none at either end); never empty.
inline std::string TestName(const std::string& Text) {
  std::string out;
  for (unsigned char ch : Text) {
    if (std::isalnum(ch)) out += static_cast<char>(ch);
    else if (!out.empty() && out.back() != '_') out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out.empty() ? std::string("unnamed") : out;
}

// A number as part of a test name, in its shortest exact spelling: -1.5 gives "minus1_5", 0.01
// gives "0_01", 100000 gives "100000".
inline std::string NumberName(double V) {
  char buf[400];  // the longest fixed spelling of a double
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(V), std::chars_format::fixed);
  std::string s(buf, r.ptr);
  for (char& ch : s)
    if (ch == '.') ch = '_';
  return (V < 0 ? "minus" : "") + s;
}

// The name generator of case types that have a CaseName beside them.
struct TCaseNames {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& Info) const {
    return TestName(CaseName(Info.param));
  }
};

}  // namespace vxtest
