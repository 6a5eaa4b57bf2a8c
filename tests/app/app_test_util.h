/*
 * Builds the demo's main form for app tests, with a scripted open dialog and a temporary folder
 * for each test, and compares the bitmaps its views hold. Tests write files into the folder with
 * Write and open them with Open. Open has the dialog choose the file, clicks the open button and
 * pumps every view's headless host. The views' bitmaps are then checked with SameImage,
 * GreyChannelOf or TImageCopy snapshots.
 */
#pragma once
// The demo's form on headless hosts with a scripted open dialog, and comparisons of the images
// its views hold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "bitmap/bitmap.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/open_dialog_script.h"
#include "view/vantrix_view.h"

namespace vx::test::app {

// A copy of a bitmap's size, format and pixels, for telling later whether it changed.
struct TImageCopy {
  int Width = 0, Height = 0;
  TVXPixelFormat Format = vxnull;
  std::vector<TRGB> Pixels;

  // Only 24-bit bitmaps get their pixels copied. For any other format Pixels stays empty, so two
  // such copies are equal whenever size and format match.
  static TImageCopy Of(TVXBitmap& b) {
    TImageCopy c{b.Width(), b.Height(), b.PixelFormat(), {}};
    if (b.PixelFormat() != vx24RGB) return c;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) c.Pixels.push_back(b.Pixels_vx24RGB(x, y));
    return c;
  }
  bool operator==(const TImageCopy& o) const {
    if (Width != o.Width || Height != o.Height || Format != o.Format || Pixels.size() != o.Pixels.size()) return false;
    for (size_t i = 0; i < Pixels.size(); ++i)
      if (!(Pixels[i] == o.Pixels[i])) return false;
    return true;
  }
};

// Two 24-bit bitmaps of the same size with the same pixels.
inline ::testing::AssertionResult SameImage(TVXBitmap& a, TVXBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
    return ::testing::AssertionFailure() << a.Width() << "x" << a.Height() << " format " << int(a.PixelFormat())
                                         << " against " << b.Width() << "x" << b.Height() << " format "
                                         << int(b.PixelFormat());
  // Any other format fails even when the bitmaps are identical, because only 24-bit pixels are
  // read. The first differing pixel in row order is reported.
  if (a.PixelFormat() != vx24RGB) return ::testing::AssertionFailure() << "not 24-bit";
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const TRGB p = a.Pixels_vx24RGB(x, y), q = b.Pixels_vx24RGB(x, y);
      if (!(p == q))
        return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << int(p.r) << "," << int(p.g)
                                             << "," << int(p.b) << " against " << int(q.r) << "," << int(q.g) << ","
                                             << int(q.b);
    }
  return ::testing::AssertionSuccess();
}

// Channel is a 24-bit grey image of component C (0 blue, 1 green, 2 red) of Source.
inline ::testing::AssertionResult GreyChannelOf(TVXBitmap& Channel, TVXBitmap& Source, int C) {
  if (Channel.PixelFormat() != vx24RGB || Channel.Width() != Source.Width() || Channel.Height() != Source.Height())
    return ::testing::AssertionFailure() << "channel " << C << " is " << Channel.Width() << "x" << Channel.Height()
                                         << " format " << int(Channel.PixelFormat());
  for (int y = 0; y < Source.Height(); ++y)
    for (int x = 0; x < Source.Width(); ++x) {
      const TRGB s = Source.Pixels_vx24RGB(x, y), g = Channel.Pixels_vx24RGB(x, y);
      // Any C other than 0 or 1 compares with the red component. Source is read as 24-bit without
      // its format being checked.
      const uint8_t want = C == 0 ? s.b : C == 1 ? s.g : s.r;
      if (g.r != want || g.g != want || g.b != want)
        return ::testing::AssertionFailure() << "channel " << C << " pixel (" << x << "," << y << ") is " << int(g.r)
                                             << "," << int(g.g) << "," << int(g.b) << ", component is " << int(want);
    }
  return ::testing::AssertionSuccess();
}

// A form on headless hosts, with a scripted open dialog installed and a folder for its files.
class TFormRig {
public:
  // install takes dialog, which is declared first and so already constructed. The folder name
  // joins process id, suite and test name, so separate processes and tests get separate folders.
  // The folder is emptied first in case a previous run left it. The constructor must run inside a
  // test, because it reads current_test_info.
  TFormRig() : install(dialog) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("vx_app_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    form = std::make_unique<TForm1>();
    form->OnBusy = [this](bool b) { busy.push_back(b); };
  }
  // The form is destroyed before its folder is removed. Permissions are restored so that a test
  // which locked the folder cannot block removal. The error_code overloads keep the destructor
  // from throwing.
  ~TFormRig() {
    form.reset();
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir, ec);
  }

  // Each view must be hosted by a TVXHeadlessHost for this reference to be valid.
  TVXHeadlessHost& Host(TVantrixView& v) { return *dynamic_cast<TVXHeadlessHost*>(form->HostOf(&v)); }
  // Delivers pending messages and repaints of every view.
  void Pump() {
    for (TVantrixView* v : Views()) Host(*v).Pump();
  }
  std::vector<TVantrixView*> Views() {
    return {form->VantrixViewDest.get(), form->VantrixViewSrc.get(), form->vxvR.get(), form->vxvG.get(),
            form->vxvB.get()};
  }
  // "Open..." with the dialog choosing File.
  void Open(const std::string& File) {
    dialog.Choose(File);
    form->btnOpen.Click();
    Pump();
  }
  std::string Write(const std::string& Name, const std::vector<uint8_t>& Data) {
    const std::filesystem::path p = dir / Name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
    return p.string();
  }

  TVXScriptedOpenDialog dialog;
  TVXOpenDialogInstall install;
  std::filesystem::path dir;
  std::unique_ptr<TForm1> form;
  // Holds one entry per OnBusy call, in call order.
  std::vector<bool> busy;
};

}  // namespace vx::test::app
