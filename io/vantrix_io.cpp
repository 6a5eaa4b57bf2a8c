// TVantrixIO: life cycle, attachment, the shared pipeline steps (progress, finish, update,
// preparation, resolution adjustment) and the worker threads. The load operations themselves
// are in io_load.cpp.
#include "io/vantrix_io.h"

#include <algorithm>

#include "base/exception.h"
#include "base/math.h"
#include "bitmap/canvas.h"
#include "bitmap/resample.h"
#include "settings/global_settings.h"

namespace vx {

TVantrixIO::TVantrixIO(TVXComponent* AOwner) : TVXComponent(AOwner) {
  BindBitmap(nullptr);
  fParams = std::make_unique<TIOParams>(this);
}

TVantrixIO::~TVantrixIO() {
  WaitThreads(false);
  if (fView) fView->IOViewComponent()->RemoveFreeNotification(this);
}

TIOParams& TVantrixIO::ActiveParams() {
  if (fBitmap && fBitmap->Params()) return *fBitmap->Params();
  return *fParams;
}

void TVantrixIO::SetAttachedVantrix(IVXIOView* View) {
  if (fView == View) return;
  if (fView) fView->IOViewComponent()->RemoveFreeNotification(this);
  fView = View;
  BindBitmap(View ? View->IOViewBitmap() : nullptr);
  if (View) View->IOViewComponent()->FreeNotification(this);
}

// Loads go into the given bitmap, or into a bitmap of the component's own when there is none.
void TVantrixIO::BindBitmap(TVXBitmap* Bitmap) {
  fOwnsBitmap = Bitmap == nullptr;
  fOwnedBitmap = fOwnsBitmap ? std::make_unique<TVXBitmap>() : nullptr;
  fBitmap = fOwnsBitmap ? fOwnedBitmap.get() : Bitmap;
}

void TVantrixIO::SetAttachedVXBitmap(TVXBitmap* Bitmap) {
  if (!Bitmap && fView) return;
  if (fView) {
    fView->IOViewComponent()->RemoveFreeNotification(this);
    fView = nullptr;
  }
  BindBitmap(Bitmap);
}

void TVantrixIO::Notification(TVXComponent* AComponent, TOperation Operation) {
  TVXComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && fView && AComponent == fView->IOViewComponent()) {
    fView = nullptr;
    // The view's bitmap goes with it: load into a bitmap of our own from now on.
    BindBitmap(nullptr);
  }
}

// ---- events ---------------------------------------------------------------------------------

void TVantrixIO::ReportProgress(TVXObject* Sender, int per) {
  if (!OnProgress) return;
  if (InWorkerThread() && fView && fView->IOViewHasParent()) fView->IOViewPostMessage(VX_MSG_PROGRESS, per);
  else OnProgress(Sender, per);
}

void TVantrixIO::SignalFinish() {
  ReportProgress(this, 100);
  if (!OnFinishWork) return;
  if (InWorkerThread() && fView && fView->IOViewHasParent()) fView->IOViewPostMessage(VX_MSG_ENDWORK, 0);
  else OnFinishWork(this);
}

void TVantrixIO::NotifyImageLoaded() {
  if (!fView || !fView->IOViewHasParent()) return;
  if (InWorkerThread()) fView->IOViewPostMessage(VX_MSG_IMAGELOADED, 0);
  else fView->IOViewImageLoaded(this);
}

void TVantrixIO::Update() {
  if (!fView) return;
  if (!InWorkerThread()) fView->IOViewUpdate();
  else if (fView->IOViewHasParent()) fView->IOViewPostMessage(VX_MSG_UPDATE, 0);
  fView->IOViewImageChange();
}

void TVantrixIO::ClearModified(bool Force) {
  if (fBitmap) fBitmap->SetModified(false);
  if (fView && (Force || fView->IOViewLayersCount() == 1)) fView->IOViewClearModified();
}

void TVantrixIO::CheckAttachedBitmap() {
  if (!fView) return;
  if (fView->IOViewAsyncLoading() && !InWorkerThread()) fView->IOViewWaitForImageReady();
  if (!fView->IOViewBitmapValid()) fView->IOViewCreateBitmap();
  if (!fView->IOViewBitmapValid()) throw EVXException("Active layer does not contain bitmap");
  fBitmap = fView->IOViewBitmap();
}

bool TVantrixIO::PrepareBitmap(TVXPixelFormatSet Restriction) {
  CheckAttachedBitmap();
  if (!fBitmap) return false;
  return Restriction.empty() || Restriction.contains(fBitmap->PixelFormat()) || fBitmap->IsEmpty();
}

TProgressRec TVantrixIO::MakeProgressRec() {
  TProgressRec r;
  // Readers report progress through here: a worker asked to suspend stops at this point.
  r.fOnProgress = [this](TVXObject* Sender, int per) {
    SuspensionPoint();
    ReportProgress(Sender, per);
  };
  r.Sender = this;
  r.Aborting = &fAborting;
  return r;
}

// ---- resolution -------------------------------------------------------------------------------

namespace {

// Src at NW x NH in its own pixel format (and palette), nearest pixel, no filtering.
void ResizeUnfiltered(TVXBitmap& Src, TVXBitmap& Dest, int NW, int NH) {
  if (!Dest.Allocate(NW, NH, Src.PixelFormat())) return;
  if (Src.PixelFormat() == vx8p)
    for (int i = 0; i < Src.GetPaletteLength() && i < Dest.GetPaletteLength(); ++i) Dest.SetPalette(i, Src.GetPalette(i));
  TVXCanvas(Dest).StretchDraw(TRect{0, 0, NW, NH}, Src);
}

}  // namespace

void TVantrixIO::AdjustDPIToSquarePixels() {
  if (!PrepareBitmap()) return;
  TIOParams& p = ActiveParams();
  const int dx = p.DpiX(), dy = p.DpiY();
  if (dx == dy || dx < 1 || dy < 1) return;
  if (fBitmap->Width() < 1 || fBitmap->Height() < 1 || p.Width() < 1 || p.Height() < 1) return;
  // A wide image has its height rescaled to the horizontal resolution, any other its width to
  // the vertical one.
  const bool wide = p.Height() < p.Width();
  int nw = p.Width(), nh = p.Height();
  if (wide) nh = static_cast<int>(Trunc(static_cast<double>(p.Height()) / dy * dx));
  else nw = static_cast<int>(Trunc(static_cast<double>(p.Width()) / dx * dy));
  nw = std::max(nw, 1);
  nh = std::max(nh, 1);
  // The alpha channel is resized on its own, always without filtering.
  std::unique_ptr<TVXBitmap> alpha = fBitmap->HasAlphaChannel() ? fBitmap->DetachAlphaChannel() : nullptr;
  TVXBitmap resized;
  if (FilteredAdjustDPI()) {
    if (fBitmap->PixelFormat() != vx24RGB) fBitmap->SetPixelFormat(vx24RGB);
    if (resized.Allocate(nw, nh, vx24RGB)) VXResample(*fBitmap, resized, VXGlobalSettings().DefaultResampleFilter());
  } else {
    ResizeUnfiltered(*fBitmap, resized, nw, nh);
  }
  if (resized.IsEmpty()) {  // no memory for the new size: the image stays as read, and says so
    if (alpha) fBitmap->ReplaceAlphaChannel(std::move(alpha));
    return;
  }
  fBitmap->AssignImage(&resized);
  if (alpha) {
    auto channel = std::make_unique<TVXBitmap>();
    ResizeUnfiltered(*alpha, *channel, nw, nh);
    fBitmap->ReplaceAlphaChannel(std::move(channel));
  }
  p.SetWidth(nw);
  p.SetHeight(nh);
  if (wide) p.SetDpiY(dx);
  else p.SetDpiX(dy);
  fBitmap->Changed();
}

// ---- worker threads -----------------------------------------------------------------------------

namespace {

// The component and worker record of the calling thread, when it is a load worker.
struct TWorkerSelf {
  const TVantrixIO* Owner = nullptr;
  void* Worker = nullptr;
};
thread_local TWorkerSelf tSelf;

}  // namespace

// A thread-local record rather than a search of the list under the lock: a worker asks this
// on every progress report, and must never wait for the lock that SuspendThreads holds.
bool TVantrixIO::InWorkerThread() const { return tSelf.Owner == this; }

bool TVantrixIO::ShouldGoAsync() { return !fOwnsBitmap && fAsyncMode && !InWorkerThread(); }

void TVantrixIO::SuspensionPoint() {
  if (!InWorkerThread()) return;
  auto* w = static_cast<TWorker*>(tSelf.Worker);
  if (!w->SuspendRequested.load()) return;
  std::unique_lock<std::mutex> l(fSuspendLock);
  w->State = TWorker::Parked;
  fResume.wait(l, [w] { return !w->SuspendRequested.load(); });
  w->State = TWorker::Running;
}

void TVantrixIO::StartThread(std::function<void()> Work) {
  auto worker = std::make_shared<TWorker>();
  std::lock_guard<std::mutex> g(fThreadLock);
  fWorkers.push_back(worker);
  fThreadCount = static_cast<int>(fWorkers.size());
  auto run = [this, worker, Work = std::move(Work)] {
    tSelf = {this, worker.get()};
    try {
      SuspensionPoint();  // a worker started while others are suspended runs; see SuspendThreads
      Work();
    } catch (...) {
      fAborting = true;
    }
    worker->State = TWorker::Done;  // what is left cannot touch the bitmap: counts as stopped
    tSelf = {};
    std::lock_guard<std::mutex> g2(fThreadLock);
    fWorkers.erase(std::find(fWorkers.begin(), fWorkers.end(), worker));
    fThreadCount = static_cast<int>(fWorkers.size());
    fNoThreadsLeft.notify_all();  // under the lock: the component cannot go away before this returns
  };
  try {
    std::thread(std::move(run)).detach();
  } catch (...) {
    fWorkers.pop_back();
    fThreadCount = static_cast<int>(fWorkers.size());
    throw;
  }
}

void TVantrixIO::SuspendThreads() {
  std::lock_guard<std::mutex> g(fThreadLock);
  const void* self = InWorkerThread() ? tSelf.Worker : nullptr;
  for (auto& w : fWorkers)
    if (w.get() != self) w->SuspendRequested = true;
  for (auto& w : fWorkers)
    while (w.get() != self && w->State.load() == TWorker::Running) std::this_thread::yield();
}

void TVantrixIO::ResumeThreads() {
  std::lock_guard<std::mutex> g(fThreadLock);
  {
    std::lock_guard<std::mutex> s(fSuspendLock);
    for (auto& w : fWorkers) w->SuspendRequested = false;
  }
  fResume.notify_all();
}

void TVantrixIO::WaitThreads(bool AbortAll) {
  ResumeThreads();
  const int self = InWorkerThread() ? 1 : 0;
  std::unique_lock<std::mutex> g(fThreadLock);
  if (AbortAll && static_cast<int>(fWorkers.size()) > self) fAborting = true;
  fNoThreadsLeft.wait(g, [this, self] { return static_cast<int>(fWorkers.size()) <= self; });
}

}  // namespace vx
