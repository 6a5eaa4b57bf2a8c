#pragma once
// Sets one global setting, through its getter and setter, for the lifetime of the scope:
//   SettingScope<bool> cms(&TVXVantrixGlobalSettings::EnableCMS, &TVXVantrixGlobalSettings::SetEnableCMS, true);
#include "settings/global_settings.h"

namespace vx::test {

template <typename T>
class SettingScope {
public:
  using TSettings = TVXVantrixGlobalSettings;
  SettingScope(T (TSettings::*get)() const, void (TSettings::*set)(T), T value)
      : fSet(set), fOld((VXGlobalSettings().*get)()) {
    (VXGlobalSettings().*set)(value);
  }
  ~SettingScope() { (VXGlobalSettings().*fSet)(fOld); }
  SettingScope(const SettingScope&) = delete;
  SettingScope& operator=(const SettingScope&) = delete;

private:
  void (TSettings::*fSet)(T);
  T fOld;
};

}  // namespace vx::test
