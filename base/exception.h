#pragma once
// The library's one exception type: misuse and impossible requests carry a fixed English message.
#include <stdexcept>
#include <string>

namespace vx {

class EVXException : public std::runtime_error {
public:
  explicit EVXException(const std::string& msg) : std::runtime_error(msg) {}
  explicit EVXException(const char* msg) : std::runtime_error(msg) {}
};

}  // namespace vx
