/*
 * Provides the temporary-file storage behind TVXFileBuffer. VXTempFileName picks a random name
 * that stat cannot find, and Create opens that name exclusively, unlinks it at once and reserves
 * Size bytes. ReadAt and WriteAt keep calling pread and pwrite until every byte has moved.
 * CopyFrom moves bytes between two open buffers through a bounded memory block. Close resets all
 * three fields, and the destructor calls it.
 */
#include "bitmap/file_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/system.h"

namespace vx {

namespace {
std::string FolderOrTemp(const std::string& Folder) {
  std::string dir = Folder.empty() ? VXTempDirectory() : Folder;
  // The slash is added so that Prefix can be appended directly to the folder.
  if (dir.back() != '/') dir += '/';
  return dir;
}
}  // namespace

std::string VXTempFileName(const std::string& Folder, const std::string& Prefix) {
  static thread_local std::mt19937 rng{std::random_device{}()};
  // The range 0..2147483646 always fits in eight zero-padded hex digits; for example, 255 becomes
  // "000000FF".
  std::uniform_int_distribution<uint32_t> dist(0, 2147483646u);
  std::string dir = FolderOrTemp(Folder);
  for (;;) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", dist(rng));
    std::string name = dir + Prefix + "-" + hex + ".tmp";
    struct stat st {};
    // A name is returned as soon as stat fails on it; otherwise another random name is drawn,
    // without limit.
    if (::stat(name.c_str(), &st) != 0) return name;
  }
}

TVXFileBuffer::~TVXFileBuffer() { Close(); }

bool TVXFileBuffer::Create(const std::string& Folder, const std::string& Prefix, int64_t Size) {
  Close();
  if (Size < 0) return false;
  // O_EXCL makes open fail with EEXIST if the name was taken after the stat check, which leads to
  // a fresh name, up to 16 tries. Any other error stops the loop at once.
  for (int attempt = 0; attempt < 16 && fFd < 0; ++attempt) {
    fFileName = VXTempFileName(Folder, Prefix);
    fFd = ::open(fFileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fFd < 0 && errno != EEXIST) break;
  }
  if (fFd < 0) {
    fFileName.clear();
    return false;
  }
  // Unlinked right away: the storage lives as long as the descriptor and never outlives the
  // process, however it ends.
  ::unlink(fFileName.c_str());
  // posix_fallocate returns the error number instead of setting errno. EOPNOTSUPP or EINVAL falls
  // back to ftruncate, which sets the length without reserving blocks.
  int rc = Size > 0 ? ::posix_fallocate(fFd, 0, static_cast<off_t>(Size)) : 0;
  if (rc == EOPNOTSUPP || rc == EINVAL) rc = ::ftruncate(fFd, static_cast<off_t>(Size)) == 0 ? 0 : errno;
  if (rc != 0) {
    Close();
    return false;
  }
  fSize = Size;
  return true;
}

void TVXFileBuffer::Close() {
  if (fFd >= 0) ::close(fFd);
  fFd = -1;
  fSize = 0;
  fFileName.clear();
}

bool TVXFileBuffer::ReadAt(int64_t Offset, void* Buffer, int64_t Count) const {
  auto* p = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    // pread may return fewer bytes than requested, so the loop advances by n. EINTR retries, while
    // end of file (0) or another error returns false.
    ssize_t n = ::pread(fFd, p, static_cast<size_t>(Count), static_cast<off_t>(Offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    Offset += n;
    Count -= n;
  }
  return true;
}

bool TVXFileBuffer::WriteAt(int64_t Offset, const void* Buffer, int64_t Count) {
  auto* p = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    ssize_t n = ::pwrite(fFd, p, static_cast<size_t>(Count), static_cast<off_t>(Offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    Offset += n;
    Count -= n;
  }
  return true;
}

bool TVXFileBuffer::CopyFrom(const TVXFileBuffer& Source, int64_t Count) {
  // The buffer holds min(Count, 8 MiB). For example, Count = 20 MiB copies 8, 8 and then 4 MiB at
  // the same offsets in both files. Count = 0 copies nothing and returns true.
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(Count, 8 << 20)));
  for (int64_t off = 0; off < Count;) {
    int64_t n = std::min<int64_t>(Count - off, static_cast<int64_t>(buf.size()));
    if (!Source.ReadAt(off, buf.data(), n) || !WriteAt(off, buf.data(), n)) return false;
    off += n;
  }
  return true;
}

}  // namespace vx
