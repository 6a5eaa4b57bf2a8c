#pragma once
// A rig for the operation tests: a random vx24RGB image, a copy of it as it was, and a component
// bound to it with undo on that records its progress reports and finish events.
#include <memory>
#include <vector>

#include "proc/vantrix_proc.h"
#include "proc_test_util.h"

namespace vx::test {

struct TOpRig {
  std::unique_ptr<TVXBitmap> Image;
  TVXBitmap Before;
  std::unique_ptr<TVantrixProc> Proc;
  std::vector<int> Progress;
  int Finished = 0;

  TOpRig(int w, int h, uint32_t seed) : Image(RandomRGB(w, h, seed)) {
    Before.AssignEx(Image.get(), false);
    Proc = TVantrixProc::CreateFromBitmap(Image.get());
    Proc->SetAutoUndo(true);
    Proc->OnProgress = [this](TVXObject*, int per) { Progress.push_back(per); };
    Proc->OnFinishWork = [this](TVXObject*) { ++Finished; };
  }
  TVantrixProc* operator->() { return Proc.get(); }
  TVXBitmap& operator*() { return *Image; }
  bool Unchanged() { return SameImage(*Image, Before); }
  // Nothing at all happened: same pixels, no undo entry, no event.
  bool Untouched() { return Unchanged() && Proc->UndoCount() == 0 && Progress.empty() && Finished == 0; }
};

}  // namespace vx::test
