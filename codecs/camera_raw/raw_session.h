#pragma once
// One LibRaw instance over the bytes of one file, for the reader and the probe: the bytes are read
// from the stream into memory (LibRaw reads them many times and out of order), LibRaw's error
// printing is replaced by silence, its memory limit is set, and a failed call is turned into
// LibRaw's own message.
#include <libraw/libraw.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"

namespace vx {

// The largest raw file read into memory.
constexpr int64_t kVXRawMaxFileBytes = int64_t(2) << 30;

class TVXRawSession {
public:
  TVXRawSession();
  ~TVXRawSession();
  TVXRawSession(const TVXRawSession&) = delete;
  TVXRawSession& operator=(const TVXRawSession&) = delete;

  // Reads the stream from its position to its end and opens it with LibRaw (identification only).
  // False with Error set when the stream cannot be read or LibRaw refuses it.
  bool Open(TVXStream& Stream);
  // Opens bytes already in memory (not copied: they must outlive the session).
  bool OpenBuffer(const uint8_t* Data, size_t Size);

  // Checks a LibRaw result: true for LIBRAW_SUCCESS with no data error reported on the way, else
  // false with Error set to LibRaw's message.
  bool Check(int Result);

  LibRaw& Raw() { return *fRaw; }
  libraw_data_t& Data() { return fRaw->imgdata; }
  const std::string& Error() const { return fError; }

  // Called with LibRaw's stage; answering true cancels the processing.
  bool (*Cancel)(void* Context, int Percent) = nullptr;
  void* CancelContext = nullptr;

private:
  static void OnDataError(void* Self, const char* File, int Offset);
  static void OnMemoryError(void* Self, const char* File, const char* Where);
  static int OnProgress(void* Self, enum LibRaw_progress Stage, int Iteration, int Expected);

  std::unique_ptr<LibRaw> fRaw;
  std::vector<uint8_t> fBytes;
  std::string fError;
};

}  // namespace vx
