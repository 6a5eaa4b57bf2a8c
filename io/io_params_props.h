#pragma once
// The property table behind TIOParams::GetProperty and SetProperty, shared with the record's
// stream form. Internal to io/, except VXParamsDeclaredNames, which tools use to show the keys.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class TIOParams;

struct TVXParamsProperty {
  using TGetter = std::function<std::string(const TIOParams&)>;
  using TSetter = std::function<bool(TIOParams&, std::string_view)>;
  std::string Name;  // as declared ("TIFF_Compression"); the key is its upper-case form
  TGetter Get;
  TSetter Set;       // empty for read-only properties
  bool Persist;      // saved by the stream form (false for derived and duplicate keys)
};

// Every property in declaration order.
const std::vector<TVXParamsProperty>& VXParamsProperties();

// Every key as the property is named in code ("BMP_Version", "TIFF_CompressionStr"), in
// declaration order; TIOParams::PropertyNames gives the same keys upper-cased. Lookups through
// GetProperty and SetProperty accept either spelling.
std::vector<std::string> VXParamsDeclaredNames();

}  // namespace vx
