#pragma once
// The property table behind TIOParams::GetProperty and SetProperty, shared with the record's
// stream form. Internal to io/.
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

}  // namespace vx
