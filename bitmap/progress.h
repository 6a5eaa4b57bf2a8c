#pragma once
// A progress sink: the event to call with a percentage, and the sender to pass. Empty when no
// handler is assigned, in which case nothing is reported.
#include "bitmap/bitmap.h"

namespace vx {

struct TVXProgressSink {
  TVXProgressEvent OnProgress;
  TVXObject* Sender = nullptr;
  explicit operator bool() const { return static_cast<bool>(OnProgress); }
};

}  // namespace vx
