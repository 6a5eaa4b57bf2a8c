#include "settings/global_settings.h"

#include <cstdlib>
#include <memory>

#include "base/object.h"
#include "platform/system.h"

namespace vx {

namespace {
std::unique_ptr<TVXVantrixGlobalSettings> gSettings;

void RefreshTree(TVXComponent* c) {
  if (!c) return;
  if (auto* r = dynamic_cast<IVXLanguageRefresh*>(c)) r->RefreshLanguage();
  for (int i = 0; i < c->ComponentCount(); ++i) RefreshTree(c->Components(i));
}
}  // namespace

TVXVantrixGlobalSettings::TVXVantrixGlobalSettings() {
  const TVXScreenInfo& s = VXScreenInfo();
  SystemDPIX = s.DPIX;
  SystemDPIY = s.DPIY;
  ScreenColorDepth = s.ColorDepth;
  EdgeWidth = s.EdgeWidth;
  BorderWidth = s.BorderWidth;
  ScrollBarWidth = s.ScrollBarWidth;
  IsRemoteSession = std::getenv("SSH_CONNECTION") != nullptr;
#if defined(__x86_64__) || defined(__i386__)
  HasMMX = __builtin_cpu_supports("mmx");
#endif
}

void TVXVantrixGlobalSettings::SetMsgLanguage(TMsgLanguage Value) {
  if (Value == fMsgLanguage) return;
  fMsgLanguage = Value;
  RefreshTree(fApplication);
}

int32_t TVXVantrixGlobalSettings::GetCoreCount() {
  if (DefaultCoresCount < 0) {
    DefaultCoresCount = 1;
    DefaultCoresCount = VXProcessorCores();
  }
  return DefaultCoresCount;
}

int32_t TVXVantrixGlobalSettings::ThreadsFor(int64_t W, int64_t H) {
  if (W * H < ImageProcThreadsMinSize) return 1;
  int32_t cores = GetCoreCount();
  return fImageProcMaxThreads < cores ? fImageProcMaxThreads : cores;
}

TVXVantrixGlobalSettings& VXGlobalSettings() {
  if (!gSettings) gSettings = std::make_unique<TVXVantrixGlobalSettings>();
  return *gSettings;
}

void DestroySingletonInstance() { gSettings.reset(); }

}  // namespace vx
