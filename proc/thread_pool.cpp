/*
 * Runs each added executor either on its own thread or inline in Add, and keeps the exception of
 * each threaded run; Join waits for all of them, empties the pool and rethrows the first error in
 * the order they were added.
 */
#include "proc/thread_pool.h"

namespace vx {

TVXThreadPool::~TVXThreadPool() {
  for (auto& item : fItems)
    if (item->Thread.joinable()) item->Thread.join();
}

void TVXThreadPool::Add(std::unique_ptr<TVXExecutor> Executor) {
  auto item = std::make_unique<TItem>();
  item->Executor = std::move(Executor);
  // The pointer stays valid after push_back: reallocating the vector moves only the unique_ptr,
  // not the TItem.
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
      // The error is kept for Join; left uncaught on the thread, it would end the process.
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

}  // namespace vx
