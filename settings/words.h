#pragma once
// The word table: every user-visible word of the library (undo captions, dialog labels, filter
// texts) is looked up by number in the current message language. English fills the table first;
// a language's own table then overwrites the words it translates, so a missing translation
// reads as English.
#include <cstdint>
#include <string>

#include "settings/settings_types.h"

namespace vx {

constexpr int VXWordCount = 803;

// Text of slot Index in the current language ("" for an empty or unknown slot). The table is
// refilled first when the current language differs from the one it was filled for.
std::string VXWord(int Index);

// The language in force: the MsgLanguage setting, or for msSystem the one chosen from the
// process locale (LC_ALL, LC_MESSAGES, LANG).
TMsgLanguage CurrentMsgLanguage();
// True for msEnglish, or for msSystem on an English locale.
bool MsgLanguage_IsEnglish();
// The message language of a locale name such as "de_DE.UTF-8" or "zh_TW" (msEnglish for
// languages without a table, msSystem for Chinese of an unknown script).
TMsgLanguage VXLanguageFromLocale(const std::string& Locale);

// What dialogs need to show a language: character set, font name (may be empty) and the code
// page its built-in texts were written in.
struct TVXLanguageRecord {
  int32_t CharSet;  // 0 = default
  const char* FontName;
  int32_t CodePage;
};
TVXLanguageRecord VXLanguageRecord(TMsgLanguage Language);

// How many times the table has been filled in this process (for diagnostics and tests).
int VXWordTableFillCount();

}  // namespace vx
