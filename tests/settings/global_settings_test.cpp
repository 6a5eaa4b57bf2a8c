// The process-wide settings object: defaults, thread budget, life cycle and language refresh.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "codecs/adapters/platform_codecs.h"
#include "platform/system.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {

// Every test starts from a fresh settings object and leaves none behind, so that other suites
// see the defaults.
class SettingsTest : public ::testing::Test {
protected:
  // Destroying before the test as well as after means a test never sees a settings object left
  // over by a suite that does not use this fixture; the next VXGlobalSettings() call builds a new
  // one.
  void SetUp() override { DestroySingletonInstance(); }
  void TearDown() override { DestroySingletonInstance(); }
};

using SettingsDefaults = SettingsTest;
using SettingsThreads = SettingsTest;
using SettingsLifecycle = SettingsTest;
using SettingsLanguage = SettingsTest;

// Reads each value straight after the accessor creates the object, so these are the constructor's
// defaults.
TEST_F(SettingsDefaults, TuningValues) {
  TVXVantrixGlobalSettings& s = VXGlobalSettings();
  EXPECT_EQ(s.MsgLanguage(), msSystem);
  // -1 stands for "not counted yet": GetCoreCount replaces it with the counted number, as
  // CoreCountIsCountedOnceAndKept checks.
  EXPECT_EQ(s.DefaultCoresCount(), -1);
  EXPECT_EQ(s.ImageProcMaxThreads(), 4);
  EXPECT_EQ(s.ImageProcThreadsMinSize(), 65536);
  EXPECT_EQ(s.BufferedReadStreamSize(), 1024u);
  EXPECT_EQ(s.DefaultResampleFilter(), rfFastLinear);
  EXPECT_EQ(s.DefaultPreviewsZoomFilter(), rfFastLinear);
  EXPECT_EQ(s.DefMinFileSize(), -1);
  EXPECT_TRUE(s.AutoLocateOnDisk());
  EXPECT_TRUE(s.AutoFragmentBitmap());
  EXPECT_TRUE(s.DefTempPath().empty());
  EXPECT_EQ(s.DefaultDPIX(), 300);
  EXPECT_EQ(s.DefaultDPIY(), 300);
  // The three grey weights sum to 100 (21 + 71 + 8).
  EXPECT_EQ(s.RedToGrayCoef(), 21);
  EXPECT_EQ(s.GreenToGrayCoef(), 71);
  EXPECT_EQ(s.BlueToGrayCoef(), 8);
  EXPECT_TRUE(s.UseGDIPlus());
  EXPECT_FALSE(s.EnableCMS());
  EXPECT_TRUE(s.UseCMYKProfile());
  EXPECT_TRUE(s.ApplyColorProfileOnRendering());
  EXPECT_FALSE(s.UseWindowsOpenSaveDialogs());
  // The extensions the platform codecs serve under "Other Windows Images".
  EXPECT_EQ(s.WICFileTypes(), VXPlatformCodecFileTypes());
  EXPECT_NE(s.WICFileTypes().find("*.jxl"), std::string::npos);
  EXPECT_EQ(s.PreviewAdditionalMultipageExts(), "mpg,mpeg,wmv,avi");
  EXPECT_FALSE(s.UseRelativeStreams());
  EXPECT_EQ(s.OpenDialogMaxMultiSelFiles(), 1000);
  EXPECT_EQ(s.EXIFMakerNotesHandling(), vxmhDecodeOrDiscardRaw);
  EXPECT_EQ(s.MinZoomDisplayGrid(), 400);
  EXPECT_EQ(s.ThumbnailSize(), 250);
  EXPECT_EQ(s.Application(), nullptr);
}

TEST_F(SettingsDefaults, ParameterRecordDefaults) {
  const TIOParamDefaults& d = VXGlobalSettings().IOParamDefaults();
  EXPECT_FALSE(d.EnableAdjustOrientation);
  EXPECT_EQ(d.JPEG_DCTMethod, ioJPEG_ISLOW);
  EXPECT_EQ(d.JPEG_Quality, 80);
  EXPECT_EQ(d.JPEG_Scale, ioJPEG_FULLSIZE);
  EXPECT_FALSE(d.PSD_LoadLayers);
  EXPECT_EQ(d.DICOM_Range, vxdrAdjust);
  EXPECT_FALSE(d.RAW_AutoAdjustColors);
  EXPECT_FALSE(d.RAW_HalfSize);
  EXPECT_FALSE(d.RAW_GetEmbeddedJpeg);
  EXPECT_EQ(d.RAW_EmbeddedJpegMinWidth, 800);
  EXPECT_EQ(d.RAW_EmbeddedJpegMinHeight, 800);
  EXPECT_TRUE(d.RAW_QuickInterpolate);
  EXPECT_FALSE(d.RAW_UseAutoWB);
  EXPECT_FALSE(d.RAW_UseCameraWB);
}

// A local object rather than the singleton: it is built while the made-up screen is installed, and
// the real screen is put back before any reading, so the values must have been copied at
// construction.
TEST_F(SettingsDefaults, ScreenFactsComeFromThePlatformAtCreation) {
  const TVXScreenInfo saved = VXScreenInfo();
  TVXScreenInfo screen;
  screen.DPIX = 120;
  screen.DPIY = 144;
  screen.ColorDepth = 24;
  screen.EdgeWidth = 3;
  screen.BorderWidth = 2;
  screen.ScrollBarWidth = 21;
  VXSetScreenInfo(screen);
  TVXVantrixGlobalSettings s;
  VXSetScreenInfo(saved);
  EXPECT_EQ(s.SystemDPIX(), 120);
  EXPECT_EQ(s.SystemDPIY(), 144);
  EXPECT_EQ(s.ScreenColorDepth(), 24);
  EXPECT_EQ(s.EdgeWidth(), 3);
  EXPECT_EQ(s.BorderWidth(), 2);
  EXPECT_EQ(s.ScrollBarWidth(), 21);
  EXPECT_GT(s.OSGeneration(), 2);  // strings are Unicode
}

// ---- thread budget ----------------------------------------------------------------------------

TEST_F(SettingsThreads, MaxThreadsBelowOneStoresOne) {
  struct Case {
    int32_t in, stored;
  };
  // Any value below 1 is stored as 1, down to INT32_MIN; values from 1 upward are kept as given.
  const Case cases[] = {{0, 1}, {-1, 1}, {-100, 1}, {INT32_MIN, 1}, {1, 1}, {2, 2}, {64, 64}};
  TVXVantrixGlobalSettings& s = VXGlobalSettings();
  for (const Case& c : cases) {
    s.SetImageProcMaxThreads(c.in);
    EXPECT_EQ(s.ImageProcMaxThreads(), c.stored) << c.in;
  }
}

TEST_F(SettingsThreads, SmallImagesRunInOneThread) {
  TVXVantrixGlobalSettings& s = VXGlobalSettings();
  const int32_t cores = s.GetCoreCount();
  // With the default limit of 4 threads, a large image gets the smaller of 4 and the machine's
  // cores.
  const int32_t many = std::min(4, cores);
  struct Case {
    int64_t w, h;
    int32_t threads;
  };
  // The default minimum is 65536 pixels, that is 256 x 256, and the comparison is inclusive: 255 x
  // 256 = 65280 gets 1 thread and 65536 x 1 gets many. A zero side gives 1. 3000000000 squared
  // (9e18) still fits in int64; 4000000000 squared (1.6e19) does not, and the case still expects
  // many threads, not a wrapped small product.
  const Case cases[] = {{255, 256, 1},        {256, 255, 1},           {256, 256, many},
                        {65536, 1, many},     {65535, 1, 1},           {0, 100000, 1},
                        {100000, 100000, many},  // 10^10 pixels: needs 64-bit arithmetic
                        {3000000000LL, 3000000000LL, many},
                        {4000000000LL, 4000000000LL, many}};  // product beyond 64 bits
  for (const Case& c : cases) EXPECT_EQ(s.ThreadsFor(c.w, c.h), c.threads) << c.w << "x" << c.h;
}

TEST_F(SettingsThreads, BudgetIsTheSmallerOfMaxThreadsAndCores) {
  TVXVantrixGlobalSettings& s = VXGlobalSettings();
  // Setting the count directly sets the core budget to 6 whatever the machine has.
  s.SetDefaultCoresCount(6);  // as if counted already
  struct Case {
    int32_t maxThreads, threads;
  };
  // The result is min(limit, 6); a limit of 0 is stored as 1 and so gives 1.
  for (const Case& c : {Case{1, 1}, Case{4, 4}, Case{6, 6}, Case{16, 6}, Case{0, 1}}) {
    s.SetImageProcMaxThreads(c.maxThreads);
    EXPECT_EQ(s.ThreadsFor(256, 256), c.threads) << c.maxThreads;
  }
  s.SetImageProcMaxThreads(16);
  // With the threshold at 1000, 10 x 99 = 990 stays below it and runs in 1 thread, while 10 x 100
  // = 1000 reaches it and gets min(16, 6) = 6.
  s.SetImageProcThreadsMinSize(1000);
  EXPECT_EQ(s.ThreadsFor(10, 99), 1);
  EXPECT_EQ(s.ThreadsFor(10, 100), 6);
}

TEST_F(SettingsThreads, SingleCoreMachineRunsEverythingInOneThread) {
  TVXVantrixGlobalSettings& s = VXGlobalSettings();
  s.SetDefaultCoresCount(1);
  EXPECT_EQ(s.GetCoreCount(), 1);
  // 4096 x 4096 is far above the threshold, yet a budget of one core still gives 1 thread.
  EXPECT_EQ(s.ThreadsFor(4096, 4096), 1);
}

TEST_F(SettingsThreads, CoreCountIsCountedOnceAndKept) {
  TVXVantrixGlobalSettings& s = VXGlobalSettings();
  cpu_set_t saved;
  CPU_ZERO(&saved);
  // The thread's CPU mask is saved first so that it can be restored after it is narrowed below.
  ASSERT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof saved, &saved), 0);
  const int32_t counted = s.GetCoreCount();
  EXPECT_EQ(counted, VXProcessorCores());
  // The counted number is also stored in the object, replacing -1.
  EXPECT_EQ(s.DefaultCoresCount(), counted);
  EXPECT_GE(counted, 1);

  // Fewer processors later on do not change the count of this settings object.
  cpu_set_t one;
  CPU_ZERO(&one);
  // Keeps only the first CPU the saved mask allows, narrowing the thread to a single processor.
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &saved)) {
      CPU_SET(i, &one);
      break;
    }
  ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof one, &one), 0);
  const int32_t again = s.GetCoreCount();
  // Restores the full mask before the check, so that a failing expectation does not leave the
  // thread pinned to one CPU.
  ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof saved, &saved), 0);
  // The second call returns the stored number instead of counting again under the narrowed mask.
  EXPECT_EQ(again, counted);
}

// ---- life cycle -------------------------------------------------------------------------------

TEST_F(SettingsLifecycle, AccessorReturnsOneObject) {
  EXPECT_EQ(&VXGlobalSettings(), &VXGlobalSettings());
}

// Changes values of several kinds: plain numbers, the cached core count, a string, the language
// and a field of the parameter record, which IOParamDefaults() gives as a writable reference.
TEST_F(SettingsLifecycle, DestroyThenAccessGivesTheDefaultsAgain) {
  {
    TVXVantrixGlobalSettings& s = VXGlobalSettings();
    s.SetImageProcMaxThreads(9);
    s.SetImageProcThreadsMinSize(7);
    s.GetCoreCount();
    s.SetDefaultDPIX(72);
    s.SetRedToGrayCoef(30);
    s.SetUseCMYKProfile(false);
    s.SetPreviewAdditionalMultipageExts("mkv");
    s.IOParamDefaults().JPEG_Quality = 10;
    s.SetMsgLanguage(msGerman);
  }
  DestroySingletonInstance();
  // The second call finds no object and does nothing.
  DestroySingletonInstance();  // twice is harmless
  TVXVantrixGlobalSettings& s = VXGlobalSettings();
  EXPECT_EQ(s.ImageProcMaxThreads(), 4);
  EXPECT_EQ(s.ImageProcThreadsMinSize(), 65536);
  EXPECT_EQ(s.DefaultCoresCount(), -1);
  EXPECT_EQ(s.DefaultDPIX(), 300);
  EXPECT_EQ(s.RedToGrayCoef(), 21);
  EXPECT_TRUE(s.UseCMYKProfile());
  EXPECT_EQ(s.PreviewAdditionalMultipageExts(), "mpg,mpeg,wmv,avi");
  EXPECT_EQ(s.IOParamDefaults().JPEG_Quality, 80);
  EXPECT_EQ(s.MsgLanguage(), msSystem);
}

// ---- message language -------------------------------------------------------------------------

// A component whose texts follow the language; it records when it was asked to refresh.
class Refreshable : public TVXComponent, public IVXLanguageRefresh {
public:
  // The log is shared by every node of a test and belongs to the test; a refresh appends the
  // node's name, so the log records the order of the walk.
  Refreshable(TVXComponent* owner, std::string name, std::vector<std::string>* log)
      : TVXComponent(owner), fLog(log) {
    SetName(std::move(name));
  }
  void RefreshLanguage() override { fLog->push_back(Name()); }

private:
  std::vector<std::string>* fLog;
};

// A component without IVXLanguageRefresh: the walk passes over it but still visits its children.
class Plain : public TVXComponent {
public:
  Plain(TVXComponent* owner, std::string name) : TVXComponent(owner) { SetName(std::move(name)); }
};

// The tree is app(Plain) with form and holder; form holds label, panel(Plain) with button, and
// caption; holder holds dialog. The log shows a depth-first walk, each parent before its children
// and siblings in creation order, with the Plain nodes not logged.
TEST_F(SettingsLanguage, ChangeRefreshesTheApplicationTreeDepthFirst) {
  std::vector<std::string> log;
  Plain app(nullptr, "app");
  auto* form = new Refreshable(&app, "form", &log);
  new Refreshable(form, "form.label", &log);
  auto* panel = new Plain(form, "form.panel");
  new Refreshable(panel, "form.panel.button", &log);
  new Refreshable(form, "form.caption", &log);
  auto* holder = new Plain(&app, "holder");  // not refreshable itself, but its children are
  new Refreshable(holder, "holder.dialog", &log);

  TVXVantrixGlobalSettings& s = VXGlobalSettings();
  s.SetApplication(&app);
  EXPECT_EQ(s.Application(), &app);
  s.SetMsgLanguage(msItalian);
  EXPECT_EQ(s.MsgLanguage(), msItalian);
  EXPECT_EQ(log, (std::vector<std::string>{"form", "form.label", "form.panel.button", "form.caption",
                                           "holder.dialog"}));

  log.clear();
  // The refresh happens only when the language actually changes.
  s.SetMsgLanguage(msItalian);  // no change: nothing refreshed
  EXPECT_TRUE(log.empty());
  s.SetMsgLanguage(msEnglish);
  // A real change refreshes the same five refreshable nodes again.
  EXPECT_EQ(log.size(), 5u);
  s.SetApplication(nullptr);
}

// When the root itself takes refreshes it comes first in the log, before its child.
TEST_F(SettingsLanguage, RootItselfIsRefreshedAndNoApplicationIsFine) {
  std::vector<std::string> log;
  TVXVantrixGlobalSettings& s = VXGlobalSettings();
  s.SetMsgLanguage(msFrench);  // no application: just stores
  EXPECT_EQ(s.MsgLanguage(), msFrench);

  Refreshable app(nullptr, "app", &log);
  new Refreshable(&app, "child", &log);
  s.SetApplication(&app);
  s.SetMsgLanguage(msSystem);
  EXPECT_EQ(log, (std::vector<std::string>{"app", "child"}));
  s.SetApplication(nullptr);
  s.SetMsgLanguage(msGerman);
  // Once the application is cleared, a language change still stores the language but refreshes
  // nothing.
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(SettingsLanguage, DestroyedApplicationIsForgotten) {
  std::vector<std::string> log;
  TVXVantrixGlobalSettings& s = VXGlobalSettings();
  auto* app = new Refreshable(nullptr, "app", &log);
  new Refreshable(app, "child", &log);
  s.SetApplication(app);
  delete app;
  // The settings object learns of the application's destruction and clears its pointer.
  EXPECT_EQ(s.Application(), nullptr);
  s.SetMsgLanguage(msSpanish);  // must not walk the freed tree
  EXPECT_TRUE(log.empty());

  // Replacing the application stops watching the old one.
  auto first = std::make_unique<Refreshable>(nullptr, "first", &log);
  Refreshable second(nullptr, "second", &log);
  s.SetApplication(first.get());
  s.SetApplication(&second);
  // Destroying the replaced application leaves the current one in place, and the next change
  // refreshes only "second".
  first.reset();
  EXPECT_EQ(s.Application(), &second);
  s.SetMsgLanguage(msEnglish);
  EXPECT_EQ(log, std::vector<std::string>{"second"});
  s.SetApplication(nullptr);
}

TEST_F(SettingsLanguage, SettingsMayGoBeforeTheApplication) {
  std::vector<std::string> log;
  auto app = std::make_unique<Refreshable>(nullptr, "app", &log);
  VXGlobalSettings().SetApplication(app.get());
  DestroySingletonInstance();
  // The settings object is destroyed while the application still exists; destroying the
  // application afterwards must not reach it.
  app.reset();  // must not reach the freed settings object
  // The object rebuilt by the accessor starts with no application.
  EXPECT_EQ(VXGlobalSettings().Application(), nullptr);
}

}  // namespace
