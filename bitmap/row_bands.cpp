#include "bitmap/row_bands.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/math.h"
#include "settings/global_settings.h"

namespace vx {

TVXRowProgress::TVXRowProgress(const TVXProgressSink& Sink, int Height)
    : fSink(Sink), fStep(Height > 0 ? 100.0 / Height : 0) {}

void TVXRowProgress::Row(int y) const {
  if (fSink) fSink.OnProgress(fSink.Sender, static_cast<int>(Trunc(y * fStep)));
}

int VXRowThreads(int Width, int Height, std::initializer_list<TVXBitmap*> Bitmaps) {
  for (TVXBitmap* b : Bitmaps)
    if (b->Location() == vxFile || b->IsVirtual()) return 1;
  return VXGlobalSettings().ThreadsFor(Width, Height);
}

void VXRunRows(int Height, int Threads, const std::function<void(int)>& Kernel, const TVXRowProgress& Progress) {
  if (Threads > Height) Threads = Height;
  if (Threads <= 1) {
    for (int y = 0; y < Height; ++y) {
      Kernel(y);
      Progress.Row(y);
    }
    return;
  }
  const int band = (Height + Threads - 1) / Threads;
  auto runBand = [&Kernel](int from, int to) {
    for (int y = from; y < to; ++y) Kernel(y);
  };
  std::vector<std::thread> workers;
  std::vector<std::pair<int, int>> leftover;  // bands no thread could be started for
  for (int t = 1; t < Threads; ++t) {
    int from = t * band, to = std::min(Height, from + band);
    if (from >= to) break;
    try {
      workers.emplace_back(runBand, from, to);
    } catch (const std::system_error&) {
      leftover.emplace_back(from, to);
    }
  }
  auto joinAll = [&workers] {
    for (std::thread& w : workers)
      if (w.joinable()) w.join();
  };
  const int first = std::min(Height, band);
  try {
    for (int y = 0; y < first; ++y) {
      Kernel(y);
      Progress.Row(y);
    }
    for (auto [from, to] : leftover) runBand(from, to);
  } catch (...) {
    // A progress handler may raise: the workers still use the rows and must end before the
    // exception leaves (a joinable thread destroyed would terminate the process).
    joinAll();
    throw;
  }
  joinAll();
  for (int y = first; y < Height; ++y) Progress.Row(y);
}

void VXShareRows(int Height, int Threads, const std::function<void(int)>& Kernel) {
  if (Threads > Height) Threads = Height;
  if (Threads <= 1) {
    for (int y = 0; y < Height; ++y) Kernel(y);
    return;
  }
  // About 16 chunks a thread: small enough to even out, large enough to stay in long runs.
  const int chunk = std::max(1, Height / (Threads * 16));
  std::atomic<int64_t> next{0};  // 64 bits: the last claims run past Height without wrapping
  std::mutex failed;
  std::exception_ptr error;
  auto work = [&] {
    try {
      for (int64_t from; (from = next.fetch_add(chunk, std::memory_order_relaxed)) < Height;)
        for (int y = static_cast<int>(from), to = static_cast<int>(std::min<int64_t>(Height, from + chunk)); y < to; ++y)
          Kernel(y);
    } catch (...) {
      // The first exception of any thread ends the sharing and leaves from the caller's thread.
      next.store(Height);
      const std::lock_guard<std::mutex> lock(failed);
      if (!error) error = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  for (int t = 1; t < Threads; ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads already started and this one share the rows
    }
  }
  work();
  for (std::thread& w : workers) w.join();
  if (error) std::rethrow_exception(error);
}

TVXRowAccess::TVXRowAccess(TVXBitmap& Bitmap, bool Collect) : fBitmap(Bitmap) {
  if (!Collect) return;
  const int h = Bitmap.Height();
  fRows.resize(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) fRows[static_cast<size_t>(y)] = static_cast<uint8_t*>(Bitmap.ScanLine(y));
}

}  // namespace vx
