/*
 * Routes each message to one process-wide sink, or to the debug-only standard-error default while
 * none is set; one mutex covers logging and replacement, so sink calls never overlap each other or
 * a swap.
 */
#include "platform/debug_log.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace vx {

namespace {

std::mutex gLock;
TVXDebugSink gSink;

void DefaultSink([[maybe_unused]] std::string_view Message) {
#ifndef NDEBUG
  std::fprintf(stderr, "vantrix: %.*s\n", static_cast<int>(Message.size()), Message.data());
#endif
}

}  // namespace

void VXDebugLog(std::string_view Message) {
  std::lock_guard<std::mutex> lock(gLock);
  if (gSink) gSink(Message);
  else DefaultSink(Message);
}

TVXDebugSink VXSetDebugSink(TVXDebugSink Sink) {
  std::lock_guard<std::mutex> lock(gLock);
  return std::exchange(gSink, std::move(Sink));
}

}  // namespace vx
