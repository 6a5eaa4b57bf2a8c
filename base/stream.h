#pragma once
// Byte streams: the abstract TVXStream and its file and memory implementations.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"

namespace vx {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TVXStream : public TVXObject {
public:
  // Reads or writes up to Count bytes; returns how many were transferred (0 at the end).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Moves the position; returns the new position, or -1 when the move is impossible.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t NewSize);

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t p) { Seek(p, soBeginning); }

  // Whole-buffer transfers: raise EVXException "Stream read error" / "Stream write error" when
  // fewer bytes than asked could be moved.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Copies Count bytes from Source (all of it from its start when Count is 0; nothing when Count
  // is negative); returns the count. A whole copy of a source that has no size raises
  // EVXException "Stream read error", as does a source that ends early.
  int64_t CopyFrom(TVXStream& Source, int64_t Count);
};

enum TVXFileMode { fmOpenRead, fmOpenWrite, fmOpenReadWrite, fmCreate };

// A file on disk. Read-only opens share the file with other readers. Construction raises
// EVXException "Cannot open file" when the file cannot be opened or created.
// Why a file cannot be opened for reading, in words ("no such file", "is a directory",
// "permission denied"); empty when it can. For messages that say why before anything is loaded.
std::string VXFileReadProblem(const std::string& FileName);

class TVXFileStream : public TVXStream {
public:
  TVXFileStream(const std::string& FileName, TVXFileMode Mode);
  ~TVXFileStream() override;
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override;  // a regular file's in one call; others as TVXStream finds it
  void SetSize(int64_t NewSize) override;
  const std::string& FileName() const { return fFileName; }

private:
  int fFd = -1;
  std::string fFileName;
};

// A stream over memory: either its own growable buffer, or a caller's read-only block that it
// never frees (writes to a wrapped block fail).
class TVXMemoryStream : public TVXStream {
public:
  TVXMemoryStream() = default;
  TVXMemoryStream(const void* Data, size_t Size);  // wraps, read-only, no copy
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override;
  void SetSize(int64_t NewSize) override;
  const uint8_t* Memory() const { return fReadOnly ? fExternal : fData.data(); }
  void Clear() { SetSize(0); }

private:
  std::vector<uint8_t> fData;
  const uint8_t* fExternal = nullptr;  // the wrapped block (may be null when it is empty)
  size_t fExternalSize = 0;
  bool fReadOnly = false;  // wraps a caller's block
  int64_t fPos = 0;
};

}  // namespace vx
