// TVantrixIO: life cycle, attachment, the shared pipeline steps (progress, finish, update,
// preparation, resolution adjustment) and the worker threads. The load operations themselves
// are in io_load.cpp.
#include "io/vantrix_io.h"

#include <algorithm>
#include <cstring>

#include "base/exception.h"
#include "base/math.h"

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
  r.fOnProgress = [this](TVXObject* Sender, int per) { ReportProgress(Sender, per); };
  r.Sender = this;
  r.Aborting = &fAborting;
  return r;
}

// ---- resolution -------------------------------------------------------------------------------

namespace {

// Nearest-neighbour resize of any byte-addressed format (and of 1-bit rows) into Dest.
void ResizeNearest(TVXBitmap& Src, TVXBitmap& Dest, int NW, int NH) {
  const int W = Src.Width(), H = Src.Height();
  const TVXPixelFormat pf = Src.PixelFormat();
  Dest.Allocate(NW, NH, pf);
  if (pf == vx8p)
    for (int i = 0; i < Src.GetPaletteLength() && i < Dest.GetPaletteLength(); ++i) Dest.SetPalette(i, Src.GetPalette(i));
  const int bpp = BitsOf(pf);
  std::vector<uint8_t> row(static_cast<size_t>(Src.Rowlen()));
  for (int y = 0; y < NH; ++y) {
    const int sy = static_cast<int>(int64_t(y) * H / NH);
    std::memcpy(row.data(), Src.ScanLine(sy), row.size());
    auto* d = static_cast<uint8_t*>(Dest.ScanLine(y));
    for (int x = 0; x < NW; ++x) {
      const int sx = static_cast<int>(int64_t(x) * W / NW);
      if (bpp == 1) {
        const bool b = (row[size_t(sx) >> 3] >> (7 - (sx & 7))) & 1;
        d[x >> 3] = b ? (d[x >> 3] | (0x80 >> (x & 7))) : (d[x >> 3] & ~(0x80 >> (x & 7)));
      } else {
        const size_t n = size_t(bpp / 8);
        std::memcpy(d + size_t(x) * n, row.data() + size_t(sx) * n, n);
      }
    }
  }
}

}  // namespace

void TVantrixIO::AdjustDPIToSquarePixels() {
  if (!PrepareBitmap()) return;
  TIOParams& p = ActiveParams();
  const int dx = p.DpiX, dy = p.DpiY;
  if (dx == dy || dx < 1 || dy < 1) return;
  if (fBitmap->Width() < 1 || fBitmap->Height() < 1 || p.Width < 1 || p.Height < 1) return;
  int nw = p.Width, nh = p.Height;
  if (p.Height < p.Width) {
    nh = static_cast<int>(Trunc(static_cast<double>(p.Height) / dy * dx));
    p.DpiY = dx;
  } else {
    nw = static_cast<int>(Trunc(static_cast<double>(p.Width) / dx * dy));
    p.DpiX = dy;
  }
  nw = std::max(nw, 1);
  nh = std::max(nh, 1);
  p.Width = nw;
  p.Height = nh;
  // Without a filtered resampler in this build both settings resize without filtering.
  std::unique_ptr<TVXBitmap> alpha = fBitmap->HasAlphaChannel() ? fBitmap->DetachAlphaChannel() : nullptr;
  TVXBitmap tmp;
  ResizeNearest(*fBitmap, tmp, nw, nh);
  fBitmap->Allocate(nw, nh, tmp.PixelFormat());
  if (tmp.PixelFormat() == vx8p)
    for (int i = 0; i < tmp.GetPaletteLength() && i < fBitmap->GetPaletteLength(); ++i) fBitmap->SetPalette(i, tmp.GetPalette(i));
  std::vector<uint8_t> row(static_cast<size_t>(tmp.Rowlen()));
  for (int y = 0; y < nh; ++y) {
    std::memcpy(row.data(), tmp.ScanLine(y), row.size());
    std::memcpy(fBitmap->ScanLine(y), row.data(), std::min<size_t>(row.size(), size_t(fBitmap->Rowlen())));
  }
  if (alpha) {
    auto na = std::make_unique<TVXBitmap>();
    ResizeNearest(*alpha, *na, nw, nh);
    fBitmap->ReplaceAlphaChannel(std::move(na));
  }
  fBitmap->Changed();
}

// ---- worker threads -----------------------------------------------------------------------------

bool TVantrixIO::InWorkerThread() {
  std::lock_guard<std::mutex> g(fThreadLock);
  return std::find(fThreadIds.begin(), fThreadIds.end(), std::this_thread::get_id()) != fThreadIds.end();
}

int TVantrixIO::ThreadsCount() {
  std::lock_guard<std::mutex> g(fThreadLock);
  return fRunning;
}

bool TVantrixIO::ShouldGoAsync() { return !fOwnsBitmap && fAsyncMode && !InWorkerThread(); }

void TVantrixIO::StartThread(std::function<void()> Work) {
  std::lock_guard<std::mutex> g(fThreadLock);
  ++fRunning;
  std::thread t([this, Work = std::move(Work)] {
    {
      std::lock_guard<std::mutex> g2(fThreadLock);
      fThreadIds.push_back(std::this_thread::get_id());
    }
    try {
      Work();
    } catch (...) {
      fAborting = true;
    }
    std::lock_guard<std::mutex> g2(fThreadLock);
    fThreadIds.erase(std::find(fThreadIds.begin(), fThreadIds.end(), std::this_thread::get_id()));
    --fRunning;
    fNoThreadsLeft.notify_all();  // under the lock: the component cannot go away before this returns
  });
  t.detach();
}

void TVantrixIO::WaitThreads(bool AbortAll) {
  std::unique_lock<std::mutex> g(fThreadLock);
  if (AbortAll && fRunning > 0) fAborting = true;
  fNoThreadsLeft.wait(g, [this] { return fRunning == 0; });
}

}  // namespace vx
