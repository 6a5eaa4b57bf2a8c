/*
 * Tests VXRunOnThreads, which calls the function once for each index from 0 to count - 1 and runs
 * index 0 on the calling thread. If any index throws, the exception reaches the caller only after
 * every other index has finished. The mutex guards the shared multiset because indices run at the
 * same time.
 */
#include "base/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace vx {
namespace {

TEST(RunOnThreads, RunsEveryIndexOnceWithTheFirstOnTheCaller) {
  for (int count : {0, 1, 2, 5}) {
    std::mutex m;
    std::multiset<int> seen;
    std::thread::id firstThread;
    VXRunOnThreads(count, [&](int i) {
      std::lock_guard<std::mutex> lock(m);
      seen.insert(i);
      if (i == 0) firstThread = std::this_thread::get_id();
    });
    std::multiset<int> want;
    for (int i = 0; i < count; ++i) want.insert(i);
    EXPECT_EQ(seen, want) << count;
    if (count > 0) {
      EXPECT_EQ(firstThread, std::this_thread::get_id());
    }
  }
}

TEST(RunOnThreads, AnExceptionReachesTheCallerAfterEveryThreadEnded) {
  for (int thrower : {0, 2}) {
    std::atomic<int> ended{0};
    EXPECT_THROW(VXRunOnThreads(3,
                                [&](int i) {
                                  if (i == thrower) throw std::runtime_error("band failed");
                                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                  ++ended;
                                }),
                 std::runtime_error);
    // The two other indices sleep before counting, so a count of 2 shows the call waited for them
    // even when index 0, on the caller, threw first.
    EXPECT_EQ(ended.load(), 2) << thrower;
  }
}

}  // namespace
}  // namespace vx
