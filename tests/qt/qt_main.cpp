// The Qt tests run inside one application object on the offscreen platform. Listing the tests
// (CTest's discovery) needs no application.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/qt/qt_application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  vx::TVXQtApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
