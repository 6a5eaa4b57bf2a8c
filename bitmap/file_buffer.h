#pragma once
// TVXFileBuffer: the temporary file that holds the pixels of a vxFile bitmap. The file is named
// <temp folder>IMG-XXXXXXXX.tmp (eight upper-case hex digits of a random number), created new and
// unlinked at once, so it disappears when closed or when the process ends in any way.
#include <cstdint>
#include <string>

namespace vx {

class TVXFileBuffer {
public:
  TVXFileBuffer() = default;
  ~TVXFileBuffer();
  TVXFileBuffer(const TVXFileBuffer&) = delete;
  TVXFileBuffer& operator=(const TVXFileBuffer&) = delete;

  // Creates the file in Folder (the system's temporary folder when empty) with room for Size
  // bytes reserved on disk. Returns false when it cannot be created or the disk cannot hold it.
  bool Create(const std::string& Folder, const std::string& Prefix, int64_t Size);
  void Close();
  bool IsOpen() const { return fFd >= 0; }
  int64_t Size() const { return fSize; }
  const std::string& FileName() const { return fFileName; }

  bool ReadAt(int64_t Offset, void* Buffer, int64_t Count) const;
  bool WriteAt(int64_t Offset, const void* Buffer, int64_t Count);
  // Copies the first Count bytes of Source into this file.
  bool CopyFrom(const TVXFileBuffer& Source, int64_t Count);

private:
  int fFd = -1;
  int64_t fSize = 0;
  std::string fFileName;
};

// A new temporary file name: Folder + Prefix + "-" + 8 hex digits + ".tmp", not yet existing.
std::string VXTempFileName(const std::string& Folder, const std::string& Prefix);

}  // namespace vx
