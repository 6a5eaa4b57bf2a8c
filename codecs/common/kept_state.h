#pragma once
// The state a reader keeps after a load of a named file, so that the next load of the same file
// can go on from it: loading the frames of an animation one after another (LoadImagesFromFile,
// the open dialog's thumbnails) then decodes each frame once instead of frames 0..K for frame K.
// A file is known by its name, size and modification time: a file changed since is not the same.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "base/stream.h"

namespace vx {

struct TVXFileIdentity {
  std::string FileName;
  int64_t Size = 0;
  int64_t Modified = 0;
  bool operator==(const TVXFileIdentity&) const = default;

  // The identity of the file FileName when Stream reads it (same size); false for a stream
  // without a name or whose file cannot be looked at.
  static bool Of(TVXStream& Stream, const std::string& FileName, TVXFileIdentity& Id) {
    if (FileName.empty()) return false;
    std::error_code ec;
    const std::filesystem::path path(FileName);
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || int64_t(size) != Stream.Size()) return false;
    const auto modified = std::filesystem::last_write_time(path, ec);
    if (ec) return false;
    Id = {FileName, int64_t(size), int64_t(modified.time_since_epoch().count())};
    return true;
  }
};

// One kept state (TState has `int Next`, the frame the state goes on with) under its key. A
// load takes the state out while it works and keeps its own when it ends.
template <class TKey, class TState>
class TVXKeptState {
public:
  // The kept state of Key when it goes on at or before frame K, taken out; otherwise null.
  std::unique_ptr<TState> Take(const TKey& Key, int K) {
    std::lock_guard<std::mutex> g(fLock);
    if (fState && fKey == Key && fState->Next <= K) return std::move(fState);
    return nullptr;
  }
  void Keep(const TKey& Key, std::unique_ptr<TState> State) {
    std::lock_guard<std::mutex> g(fLock);
    fKey = Key;
    fState = std::move(State);
  }

private:
  std::mutex fLock;
  TKey fKey;
  std::unique_ptr<TState> fState;
};

}  // namespace vx
