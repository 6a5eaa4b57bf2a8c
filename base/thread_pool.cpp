/*
 * Runs executors inline or on a thread each; a thread's exception is stored in its item so that
 * Join can rethrow the first one after every thread has ended. VXRunOnThreads uses the caller's
 * thread for index 0.
 */
#include "base/thread_pool.h"

namespace vx {

namespace {

class TIndexExecutor : public TVXExecutor {
public:
  TIndexExecutor(const std::function<void(int)>& Work, int Index)
      : TVXExecutor(true), fWork(Work), fIndex(Index) {}
  void Execute() override { fWork(fIndex); }

private:
  // The function is held by reference, so it must outlive the thread; VXRunOnThreads joins before
  // returning, through the pool's destructor if Work(0) throws.
  const std::function<void(int)>& fWork;
  int fIndex;
};

}  // namespace

TVXThreadPool::~TVXThreadPool() {
  for (auto& item : fItems)
    if (item->Thread.joinable()) item->Thread.join();
}

void TVXThreadPool::Add(std::unique_ptr<TVXExecutor> Executor) {
  auto item = std::make_unique<TItem>();
  item->Executor = std::move(Executor);
  // Each TItem sits behind its own pointer, so raw stays valid when fItems grows.
  TItem* raw = item.get();
  fItems.push_back(std::move(item));
  if (!raw->Executor->UseThread()) {
    raw->Executor->Execute();
    return;
  }
  raw->Thread = std::thread([raw] {
    try {
      raw->Executor->Execute();
    } catch (...) {
      raw->Error = std::current_exception();
    }
  });
}

void TVXThreadPool::Join() {
  std::exception_ptr first;
  for (auto& item : fItems) {
    if (item->Thread.joinable()) item->Thread.join();
    if (!first && item->Error) first = item->Error;
  }
  fItems.clear();
  if (first) std::rethrow_exception(first);
}

void VXRunOnThreads(int Count, const std::function<void(int)>& Work) {
  if (Count <= 0) return;
  TVXThreadPool pool;
  for (int i = 1; i < Count; ++i) pool.Add(std::make_unique<TIndexExecutor>(Work, i));
  Work(0);  // should it raise, the pool's destructor still waits for the threads
  pool.Join();
}

}  // namespace vx
