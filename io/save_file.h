#pragma once
// The file a save writes: a new temporary file beside the target, buffered, that replaces the
// target only when Commit is called after the whole image is written. Until then the target is
// untouched; a save that fails (or an object destroyed without Commit) removes the temporary file.
// Writes that the disk refuses raise EVXException with the system's reason ("No space left on
// device").
#include <cstdint>
#include <string>
#include <vector>

#include "base/stream.h"

namespace vx {

class TVXSaveFileStream : public TVXStream {
public:
  // Creates the temporary file in the target's folder (a symbolic link is followed, so the file
  // it names is the one replaced). Raises EVXException with a reason when it cannot.
  explicit TVXSaveFileStream(const std::string& Target);
  ~TVXSaveFileStream() override;
  TVXSaveFileStream(const TVXSaveFileStream&) = delete;
  TVXSaveFileStream& operator=(const TVXSaveFileStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override;
  void SetSize(int64_t NewSize) override;

  // Flushes, syncs the data to the disk, gives the file the target's permissions (or the usual
  // ones for a new file) and renames it over the target. Raises EVXException when any step fails;
  // the target is then unchanged.
  void Commit();
  // The temporary file's name (empty once committed or removed).
  const std::string& TempName() const { return fTemp; }

private:
  void Flush();
  // Writes Count bytes at file offset Offset; raises EVXException with the system's reason.
  void WriteAt(const uint8_t* Data, size_t Count, int64_t Offset);
  void Discard();

  int fFd = -1;
  std::string fTarget, fTemp;
  std::vector<uint8_t> fBuffer;  // bytes written at fBufferPos and not yet in the file
  int64_t fBufferPos = 0;        // file offset of fBuffer[0]
  int64_t fPos = 0;              // the stream's position
  int64_t fFileSize = 0;         // the file's size as far as written to it
};

}  // namespace vx
