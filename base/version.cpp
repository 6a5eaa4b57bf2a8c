/*
 * Gives callers the build's version text through one plain function.
 */
#include "base/version.h"

namespace vx {

const char* VXVersion() { return VX_VERSION_STRING; }

}  // namespace vx
