#pragma once
// Diagnostics the library reports without failing: an error it swallows so that the user keeps a
// working window (a paint that raised, for one) still reaches the developer. Messages go to the
// sink; the default sink writes them to standard error in debug builds and drops them in
// release builds. A host or a test may set its own sink.
#include <functional>
#include <string_view>

namespace vx {

using TVXDebugSink = std::function<void(std::string_view Message)>;

// Hands the message to the sink (from any thread; one message at a time).
void VXDebugLog(std::string_view Message);
// Sets the sink (an empty one restores the default) and gives back the one it replaces.
TVXDebugSink VXSetDebugSink(TVXDebugSink Sink);

}  // namespace vx
