#pragma once
// A decode run in a child process, for a library that can end the process on damaged data (it
// asserts, aborts, or reads and writes wild memory where its own checks are missing). The parent
// sizes a shared output buffer from the header it has already read and size-checked; the child
// decodes into it and ends. Whatever the child does to itself, the parent only learns whether it
// finished, and reads no more than the buffer it made.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "io/reader.h"

namespace vx {

// Memory shared between this process and the children it forks afterwards (an anonymous shared
// mapping): what a child writes there, the parent reads.
class TVXSharedOutput {
public:
  explicit TVXSharedOutput(size_t Bytes);
  ~TVXSharedOutput();
  TVXSharedOutput(const TVXSharedOutput&) = delete;
  TVXSharedOutput& operator=(const TVXSharedOutput&) = delete;
  uint8_t* Data() const { return fData; }  // null when the mapping failed
  size_t Size() const { return fSize; }
  // Maps every page of the buffer into this process at once, for writing or for reading: one
  // system call instead of a page fault per page as it is first touched. A child does not inherit
  // the parent's mapping of the pages, nor does the parent get the child's: the child calls this
  // before it fills the buffer, the parent before it reads the result. Nothing happens where the
  // system cannot (the pages then come one fault at a time, as without it).
  void Populate(bool ForWriting) const;

private:
  uint8_t* fData = nullptr;
  size_t fSize = 0;
};

// How a child decode ended.
struct TVXChildOutcome {
  enum TKind { Done, Failed, Crashed, TimedOut, Stopped, NotStarted } Kind = NotStarted;
  // Failed: the error Decode returned; Crashed: the signal, the exit code, or that the child
  // ended without a result (the library ended the process itself).
  std::string Text;
};

// Runs Decode in a forked child process and waits for it at most TimeoutMs milliseconds (a child
// still running then is killed), or until the load's abort flag is set (the child is killed too).
// Decode returns an empty text on success, else the library's error. In the child, Decode may use
// only the library and memory (no locks another thread could hold: fork copies one thread), and
// its output reaches the parent only through a TVXSharedOutput made before the call. What the
// child prints goes nowhere; it keeps no other file of the parent's open, and a crash in it
// leaves no core file and runs none of the parent's crash handlers (a sanitizer's or a fuzzer's
// among them). The child ends with _exit, so nothing of the parent's is flushed or destroyed twice.
TVXChildOutcome VXRunChildDecode(const std::function<std::string()>& Decode, int64_t TimeoutMs,
                                 const TProgressRec& Progress);

}  // namespace vx
