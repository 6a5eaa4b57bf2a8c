#pragma once
// Text helpers for names, keys and values that are read and written as text (the parameters record,
// layer properties, file extensions). Numbers are written and read without the C locale, so "0.95"
// means the same everywhere.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::text {

std::string UpperCase(std::string_view s);   // ASCII letters only
std::string LowerCase(std::string_view s);   // ASCII letters only
bool SameText(std::string_view a, std::string_view b);  // ASCII case-insensitive equality
std::string_view Trim(std::string_view s);   // blanks, tabs, CR and LF at both ends

std::string FormatDouble(double v);          // shortest text that reads back as the same double
std::string FormatBool(bool v);              // "True" / "False"

std::optional<int64_t> ParseInt(std::string_view s);   // decimal, optional sign, blanks trimmed
std::optional<double> ParseDouble(std::string_view s);
// "True"/"False", "Yes"/"No", "1"/"0" and "-1" (any case).
std::optional<bool> ParseBool(std::string_view s);

// Splits at every Sep (an empty text gives no parts; an empty part between separators stays).
std::vector<std::string> Split(std::string_view s, char Sep);
std::string Join(const std::vector<std::string>& parts, std::string_view Sep);

}  // namespace vx::text
