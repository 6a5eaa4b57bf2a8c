// System facts: physical memory, processor cores, temporary folder, screen facts.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/system.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object, restoring the previous value.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : fName(name) {
    // Keeps a copy of any earlier value before setenv runs, because the string getenv returned may
    // be overwritten by the change; fOld stays empty when the variable was not set at all.
    if (const char* old = std::getenv(name)) fOld = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Puts back the earlier value when there was one and otherwise removes the variable, so each
  // test leaves the environment as it found it.
  ~ScopedEnv() {
    if (fOld) ::setenv(fName, fOld->c_str(), 1);
    else ::unsetenv(fName);
  }

private:
  // Holds the caller's pointer rather than a copy, so the name must live as long as the object;
  // the string literals used here do.
  const char* fName;
  std::optional<std::string> fOld;
};

TEST(PlatformSystem, MemoryAndCores) {
  EXPECT_GT(VXTotalPhysicalMemory(), 0u);
  EXPECT_GE(VXProcessorCores(), 1);
  // The reported count must lie between one and the number of configured processors.
  EXPECT_LE(VXProcessorCores(), static_cast<int>(::sysconf(_SC_NPROCESSORS_CONF)));
}

TEST(PlatformSystem, CoresFollowTheCpusThisProcessMayRunOn) {
  // Pin this thread to one processor: the library must not plan more threads than can run.
  cpu_set_t saved;
  CPU_ZERO(&saved);
  // Keeps the thread's current processor set so it can be put back after the pinned measurement.
  ASSERT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof saved, &saved), 0);
  // Finds the lowest-numbered processor in that set; the loop stops as soon as one is found.
  int first = -1;
  for (int i = 0; i < CPU_SETSIZE && first < 0; ++i)
    if (CPU_ISSET(i, &saved)) first = i;
  ASSERT_GE(first, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof one, &one), 0);
  // Measured while the thread may run on exactly one processor.
  int pinned = VXProcessorCores();
  // Restores the original set before the EXPECTs, so a failing check does not leave later tests
  // pinned to one processor.
  ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof saved, &saved), 0);
  EXPECT_EQ(pinned, 1);
  // Once restored, the count must equal the number of processors in the saved set.
  EXPECT_EQ(VXProcessorCores(), CPU_COUNT(&saved));
}

TEST(PlatformSystem, TempDirectoryEndsWithSeparatorAndExists) {
  std::string dir = VXTempDirectory();
  ASSERT_FALSE(dir.empty());
  // The trailing separator lets callers append a file name directly.
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(fs::is_directory(dir)) << dir;
}

TEST(PlatformSystem, TempDirectoryFollowsTmpdir) {
  // The process id keeps the folder name apart from other runs of this test.
  fs::path own = fs::temp_directory_path() / ("vx-tmpdir-test-" + std::to_string(::getpid()));
  fs::create_directories(own);
  {
    ScopedEnv env("TMPDIR", own.string());  // no trailing separator
    EXPECT_EQ(VXTempDirectory(), own.string() + "/");
  }
  {
    ScopedEnv env("TMPDIR", own.string() + "/");
    EXPECT_EQ(VXTempDirectory(), own.string() + "/");
  }
  {
    // A TMPDIR that does not exist falls back to an existing folder.
    ScopedEnv env("TMPDIR", (own / "gone").string());
    std::string dir = VXTempDirectory();
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(fs::is_directory(dir)) << dir;
  }
  fs::remove_all(own);
}

TEST(PlatformSystem, ScreenInfoDefaultsAndReplacement) {
  // Saved so the global screen info can be restored at the end.
  const TVXScreenInfo saved = VXScreenInfo();
  TVXScreenInfo defaults;
  EXPECT_EQ(defaults.DPIX, 96);
  EXPECT_EQ(defaults.DPIY, 96);
  EXPECT_EQ(defaults.ColorDepth, 32);

  TVXScreenInfo hi;
  hi.DPIX = 192;
  hi.DPIY = 144;
  hi.ScrollBarWidth = 30;
  VXSetScreenInfo(hi);
  TVXScreenInfo now = VXScreenInfo();
  // Restores the global screen info before the checks, so a failed expectation does not leave the
  // changed DPI to later tests.
  VXSetScreenInfo(saved);
  EXPECT_EQ(now.DPIX, 192);
  EXPECT_EQ(now.DPIY, 144);
  EXPECT_EQ(now.ScrollBarWidth, 30);
  EXPECT_EQ(VXScreenInfo().DPIX, saved.DPIX);
}

}  // namespace
