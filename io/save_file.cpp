/*
 * Saves through a hidden temporary file beside the target, which replaces the target only on
 * Commit; destruction without Commit deletes the temporary file and leaves the target as it was.
 * Writes gather in a buffer holding one contiguous run that starts at fBufferPos. Flush writes
 * that run with pwrite at its offset, so fPos, fBufferPos and fFileSize track the stream by
 * themselves, apart from the descriptor's own offset. Reads and size changes flush first. Commit
 * gives the file the target's permissions or the umask default, syncs it, closes it and renames it
 * over the target.
 */
#include "io/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/exception.h"

namespace vx {

namespace {

constexpr size_t kBufferSize = size_t(1) << 20;
// Blocks of at least this size go to the file straight from the caller's memory (after what is
// buffered): a writer that hands over large blocks has them written without another copy.
constexpr size_t kDirectWrite = size_t(64) << 10;

std::string SystemError(int Error) { return std::strerror(Error); }

// The permissions a new file gets: 0666 less the process's umask, read from /proc so that the
// umask is not changed under other threads.
mode_t NewFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return mode_t(0666) & ~mode_t(std::stoul(line.substr(6), nullptr, 8));
  // Without /proc the common default is used.
  return 0644;
}

}  // namespace

TVXSaveFileStream::TVXSaveFileStream(const std::string& Target) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target(Target);
  // A link is resolved so that the rename replaces the file it points to, not the link; when
  // resolving fails the link path is kept.
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path real = fs::canonical(target, ec);
    if (!ec) target = real;
  }
  if (fs::is_directory(target, ec)) throw EVXException("cannot save over a folder");
  fTarget = target.string();
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // The temporary file lives in the target's folder so that the rename stays on one file system.
  std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkostemp replaces the X's in place, so pattern then holds the real temporary name.
  fFd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fFd < 0) throw EVXException("cannot create a file in " + dir.string() + ": " + SystemError(errno));
  fTemp = pattern;
  fBuffer.reserve(kBufferSize);
}

// After Commit the descriptor is closed and the name cleared, so this deletes nothing.
TVXSaveFileStream::~TVXSaveFileStream() { Discard(); }

void TVXSaveFileStream::Discard() {
  if (fFd >= 0) close(fFd);
  fFd = -1;
  if (!fTemp.empty()) unlink(fTemp.c_str());
  fTemp.clear();
}

void TVXSaveFileStream::WriteAt(const uint8_t* Data, size_t Count, int64_t Offset) {
  size_t done = 0;
  while (done < Count) {
    const ssize_t n = pwrite(fFd, Data + done, Count - done, off_t(Offset + int64_t(done)));
    // An interrupted call is retried; a call that writes nothing throws rather than loop forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EVXException(n < 0 ? SystemError(errno) : std::string("the disk took no more bytes"));
    done += size_t(n);
  }
  // fFileSize is the highest end written so far.
  fFileSize = std::max(fFileSize, Offset + int64_t(Count));
}

void TVXSaveFileStream::Flush() {
  WriteAt(fBuffer.data(), fBuffer.size(), fBufferPos);
  fBuffer.clear();
  // The next buffered run starts at the current position.
  fBufferPos = fPos;
}

int64_t TVXSaveFileStream::Write(const void* Buffer, int64_t Count) {
  if (fFd < 0) throw EVXException("the file is closed");
  if (Count <= 0) return 0;
  // Writes continue the buffered run; anything else (after a seek) starts a new one.
  if (fPos != fBufferPos + int64_t(fBuffer.size())) {
    Flush();
    fBufferPos = fPos;
  }
  const auto* p = static_cast<const uint8_t*>(Buffer);
  // Large blocks skip the copy into the buffer.
  if (size_t(Count) >= kDirectWrite) {
    Flush();
    WriteAt(p, size_t(Count), fPos);
    fPos += Count;
    fBufferPos = fPos;
    return Count;
  }
  // The buffer never grows past kBufferSize.
  if (fBuffer.size() + size_t(Count) > kBufferSize) Flush();
  fBuffer.insert(fBuffer.end(), p, p + Count);
  fPos += Count;
  return Count;
}

int64_t TVXSaveFileStream::Read(void* Buffer, int64_t Count) {
  if (fFd < 0 || Count <= 0) return 0;
  // Flushing first lets the read see bytes still in the buffer.
  Flush();
  const ssize_t n = pread(fFd, Buffer, size_t(Count), off_t(fPos));
  // Errors and end of file both give 0.
  if (n <= 0) return 0;
  fPos += n;
  fBufferPos = fPos;
  return n;
}

int64_t TVXSaveFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t p = Offset;
  if (Origin == soCurrent) p = fPos + Offset;
  else if (Origin == soEnd) p = Size() + Offset;
  // A negative target leaves the position unchanged; a position past the end is allowed.
  if (p < 0) return -1;
  fPos = p;
  return p;
}

int64_t TVXSaveFileStream::Size() { return std::max(fFileSize, fBufferPos + int64_t(fBuffer.size())); }

void TVXSaveFileStream::SetSize(int64_t NewSize) {
  Flush();
  // ftruncate both shortens and extends the file.
  if (ftruncate(fFd, off_t(NewSize)) != 0) throw EVXException(SystemError(errno));
  fFileSize = NewSize;
  fPos = std::min(fPos, NewSize);
  fBufferPos = fPos;
}

void TVXSaveFileStream::Commit() {
  if (fFd < 0) throw EVXException("the file is closed");
  Flush();
  struct stat st {};
  // An existing regular target keeps its permission bits; otherwise the umask default applies.
  const mode_t mode = stat(fTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_mode & 07777 : NewFileMode();
  if (fchmod(fFd, mode) != 0 || fsync(fFd) != 0) throw EVXException(SystemError(errno));
  const int fd = fFd;
  // The descriptor is marked closed before close, so a failing close is not retried by Discard,
  // which still removes the temporary file.
  fFd = -1;
  if (close(fd) != 0) throw EVXException(SystemError(errno));
  // When the rename fails, the temporary file stays named and the destructor removes it.
  if (std::rename(fTemp.c_str(), fTarget.c_str()) != 0) throw EVXException(SystemError(errno));
  // Clearing the name keeps the destructor from deleting the file that now has the target's name.
  fTemp.clear();
}

}  // namespace vx
