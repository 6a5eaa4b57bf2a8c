#pragma once
// Units of work that run on a thread of their own or directly on the caller's thread, and the
// pool that starts them and waits for them.
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vx {

class TVXExecutor {
public:
  explicit TVXExecutor(bool UseThread) : fUseThread(UseThread) {}
  virtual ~TVXExecutor() = default;
  virtual void Execute() = 0;
  bool UseThread() const { return fUseThread; }

private:
  bool fUseThread;
};

class TVXThreadPool {
public:
  TVXThreadPool() = default;
  ~TVXThreadPool();  // joins what is still running
  TVXThreadPool(const TVXThreadPool&) = delete;
  TVXThreadPool& operator=(const TVXThreadPool&) = delete;

  // Appends the executor and starts its thread, or runs its Execute at once when it has none
  // (an exception from it then passes to the caller).
  void Add(std::unique_ptr<TVXExecutor> Executor);
  // Waits for every thread, frees every executor and empties the list; then raises the first
  // exception a thread ended with, if any.
  void Join();

private:
  struct TItem {
    std::unique_ptr<TVXExecutor> Executor;
    std::thread Thread;
    std::exception_ptr Error;
  };
  std::vector<std::unique_ptr<TItem>> fItems;
};

// Runs Work(0) to Work(Count - 1) at once: Work(0) on the caller's thread, each other index on a
// thread of its own, and returns when all have ended. The first exception raised (the caller's
// own first) passes to the caller after every thread has ended. Count comes from the thread
// budget (TVXVantrixGlobalSettings::ThreadsFor); 1 runs Work(0) alone on the caller's thread.
void VXRunOnThreads(int Count, const std::function<void(int)>& Work);

}  // namespace vx
