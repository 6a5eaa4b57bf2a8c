// The library's version: the project version of CMakeLists.txt, the same in the header's numbers,
// its string and the library's answer.
#include <gtest/gtest.h>

#include <string>

#include "base/version.h"

TEST(Version, IsTheProjectVersion) {
  EXPECT_STREQ(vx::VXVersion(), VX_PROJECT_VERSION);
  EXPECT_STREQ(VX_VERSION_STRING, VX_PROJECT_VERSION);
  EXPECT_EQ(std::to_string(VX_VERSION_MAJOR) + "." + std::to_string(VX_VERSION_MINOR) + "." +
                std::to_string(VX_VERSION_PATCH),
            VX_PROJECT_VERSION);
}
