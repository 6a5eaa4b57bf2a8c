/*
 * Implements the byte streams over POSIX file descriptors and memory buffers; the base class
 * builds size, whole-buffer transfers and copying on the virtual Read, Write and Seek. The
 * primitives report short transfers as counts, and ReadBuffer and WriteBuffer turn them into
 * EVXException, so CopyFrom stops on a truncated source. A file stream holds its descriptor from
 * construction to destruction.
 */
#include "base/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/exception.h"

namespace vx {

// The checks run in this order, so a directory is named as such before access is tested; errors
// from the filesystem calls go to ec instead of throwing.
std::string VXFileReadProblem(const std::string& FileName) {
  std::error_code ec;
  if (!std::filesystem::exists(FileName, ec)) return "no such file";
  if (std::filesystem::is_directory(FileName, ec)) return "is a directory";
  if (::access(FileName.c_str(), R_OK) != 0) return "permission denied";
  return {};
}

// ---- TVXStream --------------------------------------------------------------------------------

int64_t TVXStream::Size() {
  // Saves the position, seeks to the end to learn the size, then restores the position; a stream
  // that cannot seek gets -1 from the end seek, which CopyFrom treats as having no size.
  int64_t pos = Seek(0, soCurrent);
  int64_t end = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return end;
}

void TVXStream::SetSize(int64_t) { throw EVXException("Stream size cannot be changed"); }

void TVXStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count > 0 && Read(Buffer, Count) != Count) throw EVXException("Stream read error");
}

void TVXStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count > 0 && Write(Buffer, Count) != Count) throw EVXException("Stream write error");
}

int64_t TVXStream::CopyFrom(TVXStream& Source, int64_t Count) {
  if (Count < 0) return 0;
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
    if (Count < 0) throw EVXException("Stream read error");  // a source that cannot tell its size
  }
  if (Count == 0) return 0;
  // The buffer is capped at 1 MiB: copying 3 MiB takes three full passes, while 100 bytes uses a
  // single 100-byte buffer.
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(Count, 1 << 20)));
  int64_t done = 0;
  while (done < Count) {
    int64_t n = std::min<int64_t>(Count - done, static_cast<int64_t>(buf.size()));
    Source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    done += n;
  }
  return done;
}

// ---- TVXFileStream ----------------------------------------------------------------------------

TVXFileStream::TVXFileStream(const std::string& FileName, TVXFileMode Mode) : fFileName(FileName) {
  int flags = O_CLOEXEC;
  switch (Mode) {
    case fmOpenRead: flags |= O_RDONLY; break;
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    case fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  // open is retried while a signal interrupts it; fmCreate makes a new file with mode 0644, less
  // the umask.
  do {
    fFd = ::open(FileName.c_str(), flags, 0644);
  } while (fFd < 0 && errno == EINTR);
  if (fFd < 0) throw EVXException("Cannot open file " + FileName);
  struct stat st {};
  // A read-only open can succeed on a directory, so fstat rejects it here; the descriptor is
  // closed first because the destructor does not run for a throwing constructor.
  if (::fstat(fFd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fFd);
    fFd = -1;
    throw EVXException("Cannot open file " + FileName);
  }
}

TVXFileStream::~TVXFileStream() {
  if (fFd >= 0) ::close(fFd);
}

int64_t TVXFileStream::Read(void* Buffer, int64_t Count) {
  int64_t done = 0;
  auto* p = static_cast<uint8_t*>(Buffer);
  while (done < Count) {
    ssize_t n = ::read(fFd, p + done, static_cast<size_t>(Count - done));
    if (n < 0 && errno == EINTR) continue;
    // End of file (0) or a real error stops the loop and returns the short count; ReadBuffer is
    // what raises on it.
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TVXFileStream::Write(const void* Buffer, int64_t Count) {
  int64_t done = 0;
  auto* p = static_cast<const uint8_t*>(Buffer);
  while (done < Count) {
    ssize_t n = ::write(fFd, p + done, static_cast<size_t>(Count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TVXFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fFd, static_cast<off_t>(Offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t TVXFileStream::Size() {
  struct stat st {};
  if (::fstat(fFd, &st) == 0 && S_ISREG(st.st_mode)) return static_cast<int64_t>(st.st_size);
  return TVXStream::Size();
}

void TVXFileStream::SetSize(int64_t NewSize) {
  if (NewSize < 0 || ::ftruncate(fFd, static_cast<off_t>(NewSize)) != 0)
    throw EVXException("Stream size cannot be changed");
  // After shrinking, a position past the new end is pulled back to it; growing leaves the position
  // alone.
  if (Position() > NewSize) Seek(NewSize, soBeginning);
}

// ---- TVXMemoryStream --------------------------------------------------------------------------

TVXMemoryStream::TVXMemoryStream(const void* Data, size_t Size)
    : fExternal(static_cast<const uint8_t*>(Data)), fExternalSize(Data ? Size : 0), fReadOnly(true) {}

int64_t TVXMemoryStream::Size() {
  return static_cast<int64_t>(fReadOnly ? fExternalSize : fData.size());
}

int64_t TVXMemoryStream::Read(void* Buffer, int64_t Count) {
  int64_t avail = Size() - fPos;
  // With size 10 and fPos 12 after a seek past the end, avail is -2 and the clamp gives n = 0, so
  // nothing is copied.
  int64_t n = std::clamp<int64_t>(Count, 0, std::max<int64_t>(avail, 0));
  if (n > 0) std::memcpy(Buffer, Memory() + fPos, static_cast<size_t>(n));
  fPos += n;
  return n;
}

int64_t TVXMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (fReadOnly || Count <= 0) return 0;
  // Writing past the end grows the vector and resize zero-fills the gap: writing 2 bytes at fPos 8
  // into a 4-byte buffer leaves bytes 4 to 7 zero.
  size_t end = static_cast<size_t>(fPos + Count);
  if (end > fData.size()) fData.resize(end);
  std::memcpy(fData.data() + fPos, Buffer, static_cast<size_t>(Count));
  fPos += Count;
  return Count;
}

int64_t TVXMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? fPos : Size();
  int64_t p = base + Offset;
  // Seeking past the end is allowed; only a negative target fails, and it leaves the position
  // unchanged.
  if (p < 0) return -1;
  fPos = p;
  return fPos;
}

void TVXMemoryStream::SetSize(int64_t NewSize) {
  if (fReadOnly || NewSize < 0) throw EVXException("Stream size cannot be changed");
  fData.resize(static_cast<size_t>(NewSize));
  if (fPos > NewSize) fPos = NewSize;
}

}  // namespace vx
