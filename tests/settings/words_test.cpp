// The word table: English first, translations overwriting what they translate, the language
// taken from the settings or from the process locale, and refills only on a change of language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "settings/global_settings.h"
#include "settings/words.h"

using namespace vx;

namespace {

// Sets the locale variables for one test and restores them (and the settings) afterwards.
class SettingsWords : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* v : kVars) {
      const char* old = std::getenv(v);
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
      ::unsetenv(v);
    }
    DestroySingletonInstance();
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name, value->c_str(), 1);
      else ::unsetenv(name);
    }
    DestroySingletonInstance();
  }
  static void SetLocale(const char* locale) { ::setenv("LANG", locale, 1); }

private:
  static constexpr const char* kVars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace

TEST_F(SettingsWords, EnglishSlotsAndOutOfRangeIndices) {
  VXGlobalSettings().SetMsgLanguage(msEnglish);
  EXPECT_EQ(VXWord(214), "Adjust RGB");
  EXPECT_EQ(VXWord(203), "Resize Canvas to %dx%d");
  EXPECT_EQ(VXWord(129), "All Image Files");
  EXPECT_EQ(VXWord(3), "");  // a slot without a word
  EXPECT_EQ(VXWord(-1), "");
  EXPECT_EQ(VXWord(VXWordCount), "");
}

TEST_F(SettingsWords, TranslationsOverwriteOnlyWhatTheyTranslate) {
  VXGlobalSettings().SetMsgLanguage(msItalian);
  EXPECT_EQ(VXWord(214), "Regola RGB");
  EXPECT_EQ(VXWord(205), "Convert to %d colors");  // untranslated: stays English
  VXGlobalSettings().SetMsgLanguage(msGerman);
  EXPECT_EQ(VXWord(282), "Pinsel");
  VXGlobalSettings().SetMsgLanguage(msJapanese);  // a language without a table of its own
  EXPECT_EQ(VXWord(282), "Paint Brush");
}

TEST_F(SettingsWords, TheTableIsFilledOncePerLanguageChange) {
  VXGlobalSettings().SetMsgLanguage(msFrench);
  VXWord(0);
  const int fills = VXWordTableFillCount();
  VXWord(1);
  VXWord(2);
  EXPECT_EQ(VXWordTableFillCount(), fills);
  VXGlobalSettings().SetMsgLanguage(msEnglish);
  EXPECT_EQ(VXWord(0), "Preview");
  EXPECT_EQ(VXWordTableFillCount(), fills + 1);
}

TEST_F(SettingsWords, SystemLanguageFollowsTheLocale) {
  struct Case {
    const char* locale;
    TMsgLanguage language;
    bool english;
    const char* word0;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", msGerman, false, "Vorschau"},
      {"en_GB.UTF-8", msEnglish, true, "Preview"},
      {"C", msEnglish, true, "Preview"},
      {"zh_TW.UTF-8", msChineseTraditionalBig5, false, "Preview"},
      {"zh_CN", msChinese, false, "Preview"},
      {"zh", msSystem, false, "Preview"},  // unknown Chinese script: the table holds English
      {"hr_HR", msSerbian, false, "Preview"},
      {"nb_NO", msNorwegian, false, "Preview"},
      {"it_IT@euro", msItalian, false, "Anteprima"},
  };
  for (const Case& c : cases) {
    SetLocale(c.locale);
    EXPECT_EQ(CurrentMsgLanguage(), c.language) << c.locale;
    EXPECT_EQ(MsgLanguage_IsEnglish(), c.english) << c.locale;
    EXPECT_EQ(VXWord(0), c.word0) << c.locale;
  }
  // An explicit setting wins over the locale.
  SetLocale("de_DE.UTF-8");
  VXGlobalSettings().SetMsgLanguage(msSpanish);
  EXPECT_EQ(CurrentMsgLanguage(), msSpanish);
  EXPECT_FALSE(MsgLanguage_IsEnglish());
  EXPECT_EQ(VXWord(0), "Vista previa");
}

TEST_F(SettingsWords, LanguageRecords) {
  EXPECT_EQ(VXLanguageRecord(msGreek).CharSet, 161);
  EXPECT_EQ(VXLanguageRecord(msGreek).CodePage, 1253);
  EXPECT_STREQ(VXLanguageRecord(msFarsi).FontName, "Tahoma");
  EXPECT_EQ(VXLanguageRecord(msFarsi).CharSet, 178);
  EXPECT_EQ(VXLanguageRecord(msCzech).CodePage, 1250);
  EXPECT_EQ(VXLanguageRecord(msSystem).CodePage, 0);
  EXPECT_EQ(VXLanguageRecord(msNorwegian).CodePage, 1252);
}
