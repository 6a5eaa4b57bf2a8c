/*
 * Holds the one process-wide settings object, which VXGlobalSettings creates on first use and
 * DestroySingletonInstance frees. The constructor records machine facts from the screen info, the
 * environment and the CPU. A private watch component clears the application pointer when that
 * component is destroyed. Changing the message language walks the application's component tree.
 */
#include "settings/global_settings.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/object.h"
#include "platform/system.h"

namespace vx {

namespace {
std::unique_ptr<TVXVantrixGlobalSettings> gSettings;

// Clears the settings' application pointer when the application component goes away.
class TApplicationWatch : public TVXComponent {
public:
  explicit TApplicationWatch(TVXVantrixGlobalSettings& s) : fSettings(s) {}

protected:
  void Notification(TVXComponent* c, TOperation op) override {
    if (op == opRemove && c == fSettings.Application()) fSettings.SetApplication(nullptr);
  }

private:
  TVXVantrixGlobalSettings& fSettings;
};

// Depth first: the component itself, then each child recursively; a null root does nothing.
void RefreshTree(TVXComponent* c) {
  if (!c) return;
  if (auto* r = dynamic_cast<IVXLanguageRefresh*>(c)) r->RefreshLanguage();
  for (int i = 0; i < c->ComponentCount(); ++i) RefreshTree(c->Components(i));
}
}  // namespace

TVXVantrixGlobalSettings::TVXVantrixGlobalSettings()
    : fApplicationWatch(std::make_unique<TApplicationWatch>(*this)) {
  const TVXScreenInfo s = VXScreenInfo();
  SetSystemDPIX(s.DPIX);
  SetSystemDPIY(s.DPIY);
  SetScreenColorDepth(s.ColorDepth);
  SetEdgeWidth(s.EdgeWidth);
  SetBorderWidth(s.BorderWidth);
  SetScrollBarWidth(s.ScrollBarWidth);
  SetIsRemoteSession(std::getenv("SSH_CONNECTION") != nullptr);
  SetWICFileTypes(VXDefaultWICFileTypes());  // the extensions the library adapters serve
#if defined(__x86_64__) || defined(__i386__)
  SetHasMMX(__builtin_cpu_supports("mmx"));
#endif
}

// Unregisters from the application before the watch component is destroyed.
TVXVantrixGlobalSettings::~TVXVantrixGlobalSettings() { SetApplication(nullptr); }

void TVXVantrixGlobalSettings::SetApplication(TVXComponent* app) {
  // The same pointer returns early, so the watch is neither unregistered nor registered twice.
  if (app == fApplication) return;
  if (fApplication) fApplicationWatch->RemoveFreeNotification(fApplication);
  fApplication = app;
  if (app) fApplicationWatch->FreeNotification(app);
}

void TVXVantrixGlobalSettings::SetMsgLanguage(TMsgLanguage Value) {
  if (Value == fMsgLanguage) return;
  fMsgLanguage = Value;
  RefreshTree(fApplication);
}

int32_t TVXVantrixGlobalSettings::GetCoreCount() {
  // -1 means not yet counted; once set, later calls return the stored count.
  if (DefaultCoresCount() < 0) {
    SetDefaultCoresCount(1);
    SetDefaultCoresCount(VXProcessorCores());
  }
  return DefaultCoresCount();
}

int32_t TVXVantrixGlobalSettings::ThreadsFor(int64_t W, int64_t H) {
  int64_t pixels = 0;
  if (W <= 0 || H <= 0) return 1;
  // A product that overflows, such as 1e10 x 1e10, counts as INT64_MAX and so passes the size
  // threshold.
  if (__builtin_mul_overflow(W, H, &pixels)) pixels = INT64_MAX;  // beyond any threshold
  if (pixels < ImageProcThreadsMinSize()) return 1;
  int32_t cores = GetCoreCount();
  // 1000 x 1000 = 1e6 >= 65536, so with the cap of 4 and 8 cores this returns 4.
  return fImageProcMaxThreads < cores ? fImageProcMaxThreads : cores;
}

TVXVantrixGlobalSettings& VXGlobalSettings() {
  if (!gSettings) gSettings = std::make_unique<TVXVantrixGlobalSettings>();
  return *gSettings;
}

void DestroySingletonInstance() { gSettings.reset(); }

}  // namespace vx
