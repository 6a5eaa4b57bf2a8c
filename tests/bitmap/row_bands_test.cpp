// Shared row runner: every row handed out exactly once, whatever the thread count.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "bitmap/row_bands.h"

using namespace vx;

TEST(BitmapRowBands, SharedRowsRunEachRowOnce) {
  for (int height : {0, 1, 2, 31, 32, 33, 1000, 4001})
    for (int threads : {0, 1, 2, 3, 8, 5000}) {
      auto seen = std::make_unique<std::atomic<int>[]>(static_cast<size_t>(height) + 1);
      VXShareRows(height, threads, [&](int y) { seen[static_cast<size_t>(y)].fetch_add(1); });
      for (int y = 0; y < height; ++y) ASSERT_EQ(seen[static_cast<size_t>(y)].load(), 1) << height << " rows, " << threads << " threads, row " << y;
    }
}

TEST(BitmapRowBands, SharedRowsPassOnAnException) {
  // Whichever thread takes row 0 throws: the exception leaves on this thread after the others.
  EXPECT_THROW(VXShareRows(500, 2, [](int y) {
                 if (y == 0) throw std::runtime_error("row");
               }),
               std::runtime_error);
}
