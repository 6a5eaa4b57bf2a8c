/*
 * Looks up the library's user-visible words by slot in the current message language. WordTable
 * keeps one array of VXWordCount strings behind a mutex. The array is built from the English
 * pairs, with the chosen language's pairs written over them. VXWord works out the language in
 * force on each call and refills the array only when that language differs from the one it holds.
 * VXLanguageRecord separately gives each language's character set, font and code page.
 */
#include "settings/words.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "settings/global_settings.h"

namespace vx {

namespace {

using Entry = std::pair<int, const char*>;

// English words, by slot.
const std::vector<Entry> kEnglish = {
    {0, "Preview"},           {1, "Original"},           {2, "Result"},
    {7, "Contrast"},          {23, "Equalization"},      {24, "Threshold"},
    {65, "Filter"},           {84, "Clear"},             {101, "Gamma correction"},
    {123, "Windows Video"},   {129, "All Image Files"},  {130, "All Files"},
    {170, "Convert Pixels"},  {171, "Convert to 24bit"}, {172, "Convert to Palette"},
    {173, "Sepia"},           {174, "Convolve"},         {183, "Auto-Equalization"},
    {191, "Monochrome"},      {203, "Resize Canvas to %dx%d"}, {205, "Convert to %d colors"},
    {212, "Adjust HSV"},      {213, "Adjust HSL"},       {214, "Adjust RGB"},
    {237, "Crop Image"},      {242, "Resize Image"},     {243, "Convert to Gray"},
    {246, "Negative"},        {271, "Remove Layer"},     {282, "Paint Brush"},
    {283, "Eraser"},          {295, "New Image Layer"},  {296, "New Shape Layer"},
    {297, "New Line Layer"},  {298, "New Polyline Layer"}, {299, "New Angle Layer"},
    {300, "New Text Layer"},
};

// Built-in translations (UTF-8). Slots a language leaves out keep their English text.
const std::vector<Entry> kItalian = {
    {0, "Anteprima"}, {1, "Originale"}, {2, "Risultato"}, {7, "Contrasto"}, {24, "Soglia"},
    {65, "Filtro"}, {84, "Cancella"}, {101, "Correzione gamma"}, {129, "Tutte le immagini"},
    {130, "Tutti i file"}, {173, "Seppia"}, {191, "Monocromatico"}, {214, "Regola RGB"},
    {237, "Ritaglia immagine"}, {242, "Ridimensiona immagine"}, {243, "Converti in grigio"},
    {246, "Negativo"}, {282, "Pennello"}, {283, "Gomma"},
};
const std::vector<Entry> kGerman = {
    {0, "Vorschau"}, {1, "Original"}, {2, "Ergebnis"}, {7, "Kontrast"}, {24, "Schwellenwert"},
    {65, "Filter"}, {84, "Löschen"}, {101, "Gammakorrektur"}, {129, "Alle Bilddateien"},
    {130, "Alle Dateien"}, {173, "Sepia"}, {191, "Schwarzweiß"}, {214, "RGB anpassen"},
    {237, "Bild zuschneiden"}, {242, "Bildgröße ändern"}, {243, "In Graustufen umwandeln"},
    {246, "Negativ"}, {282, "Pinsel"}, {283, "Radierer"},
};
const std::vector<Entry> kSpanish = {
    {0, "Vista previa"}, {1, "Original"}, {2, "Resultado"}, {7, "Contraste"}, {24, "Umbral"},
    {65, "Filtro"}, {84, "Borrar"}, {101, "Corrección gamma"}, {129, "Todas las imágenes"},
    {130, "Todos los archivos"}, {173, "Sepia"}, {191, "Monocromo"}, {214, "Ajustar RGB"},
    {237, "Recortar imagen"}, {242, "Redimensionar imagen"}, {243, "Convertir a gris"},
    {246, "Negativo"}, {282, "Pincel"}, {283, "Borrador"},
};
const std::vector<Entry> kFrench = {
    {0, "Aperçu"}, {1, "Original"}, {2, "Résultat"}, {7, "Contraste"}, {24, "Seuil"},
    {65, "Filtre"}, {84, "Effacer"}, {101, "Correction gamma"}, {129, "Tous les fichiers image"},
    {130, "Tous les fichiers"}, {173, "Sépia"}, {191, "Monochrome"}, {214, "Ajuster RVB"},
    {237, "Recadrer l'image"}, {242, "Redimensionner l'image"}, {243, "Convertir en gris"},
    {246, "Négatif"}, {282, "Pinceau"}, {283, "Gomme"},
};
const std::vector<Entry> kPortuguese = {
    {0, "Pré-visualização"}, {1, "Original"}, {2, "Resultado"}, {7, "Contraste"}, {24, "Limiar"},
    {65, "Filtro"}, {84, "Limpar"}, {129, "Todas as imagens"}, {130, "Todos os arquivos"},
    {173, "Sépia"}, {214, "Ajustar RGB"}, {246, "Negativo"}, {282, "Pincel"}, {283, "Borracha"},
};
const std::vector<Entry> kDutch = {
    {0, "Voorbeeld"}, {1, "Origineel"}, {2, "Resultaat"}, {7, "Contrast"}, {24, "Drempel"},
    {65, "Filter"}, {84, "Wissen"}, {129, "Alle afbeeldingen"}, {130, "Alle bestanden"},
    {214, "RGB aanpassen"}, {246, "Negatief"}, {282, "Penseel"}, {283, "Gum"},
};

// Languages without a table of their own give null, so Fill leaves them with the English words
// alone; English and msSystem are among them.
const std::vector<Entry>* TableOf(TMsgLanguage l) {
  switch (l) {
    case msItalian: return &kItalian;
    case msGerman: return &kGerman;
    case msSpanish: return &kSpanish;
    case msFrench: return &kFrench;
    case msPortuguese: return &kPortuguese;
    case msDutch: return &kDutch;
    default: return nullptr;
  }
}

// The first of LC_ALL, LC_MESSAGES and LANG that is set and non-empty wins. With none set the
// result is empty, which matches no code in VXLanguageFromLocale and so reads as msEnglish.
std::string ProcessLocale() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "";
}

// lock guards words, loaded and fills. loaded stays empty until the first fill, so the first
// VXWord call always fills.
struct WordTable {
  std::mutex lock;
  std::array<std::string, VXWordCount> words;
  std::optional<TMsgLanguage> loaded;
  int fills = 0;

  // Every slot is cleared first, so no text of the previous language survives in slots the new one
  // leaves out. Slot numbers index words unchecked, so every slot in a table must be below
  // VXWordCount.
  void Fill(TMsgLanguage l) {
    loaded = l;
    ++fills;
    for (auto& w : words) w.clear();
    for (const auto& [slot, text] : kEnglish) words[static_cast<size_t>(slot)] = text;
    if (const auto* t = TableOf(l))
      for (const auto& [slot, text] : *t) words[static_cast<size_t>(slot)] = text;
  }
};

WordTable& Table() {
  static WordTable t;
  return t;
}

}  // namespace

TMsgLanguage VXLanguageFromLocale(const std::string& Locale) {
  // "ll_CC.codeset@modifier": the language, then the country or script.
  std::string lang, region;
  size_t i = 0;
  // Letters up to the first non-letter form the lowercased language; the region after '_' or '-'
  // is uppercased. "de_DE.UTF-8" gives "de" and "DE", with the codeset never read. "zh-Hant-TW"
  // gives "zh" and "HANT", because the region stops at the second '-'.
  while (i < Locale.size() && std::isalpha(static_cast<unsigned char>(Locale[i])))
    lang += static_cast<char>(std::tolower(static_cast<unsigned char>(Locale[i++])));
  if (i < Locale.size() && (Locale[i] == '_' || Locale[i] == '-')) {
    ++i;
    while (i < Locale.size() && std::isalpha(static_cast<unsigned char>(Locale[i])))
      region += static_cast<char>(std::toupper(static_cast<unsigned char>(Locale[i++])));
  }
  // Chinese needs a region to pick a script. "zh" alone, or with an unlisted region, gives
  // msSystem.
  if (lang == "zh") {
    if (region == "TW" || region == "HK" || region == "MO" || region == "HANT") return msChineseTraditionalBig5;
    if (region == "CN" || region == "SG" || region == "HANS") return msChinese;
    return msSystem;
  }
  struct Map {
    const char* code;
    TMsgLanguage lang;
  };
  static const Map kMap[] = {
      {"ar", msArabic}, {"cs", msCzech}, {"da", msDanish}, {"de", msGerman}, {"el", msGreek},
      {"es", msSpanish}, {"fi", msFinnish}, {"fr", msFrench}, {"hu", msHungarian}, {"it", msItalian},
      {"ja", msJapanese}, {"ko", msKorean}, {"nl", msDutch}, {"no", msNorwegian}, {"nb", msNorwegian},
      {"nn", msNorwegian}, {"pl", msPolish}, {"pt", msPortuguese}, {"ru", msRussian}, {"sr", msSerbian},
      {"hr", msSerbian}, {"sv", msSwedish}, {"tr", msTurkish}, {"fa", msFarsi},
  };
  // Codes must match exactly. Anything unlisted, such as "en" or "C", falls through to msEnglish,
  // and "hr" shares msSerbian.
  for (const Map& m : kMap)
    if (lang == m.code) return m.lang;
  return msEnglish;
}

TMsgLanguage CurrentMsgLanguage() {
  TMsgLanguage setting = VXGlobalSettings().MsgLanguage();
  // The locale is read again on every call, so a change of the environment shows on the next
  // lookup. The result can still be msSystem, which Fill treats as English.
  return setting != msSystem ? setting : VXLanguageFromLocale(ProcessLocale());
}

// Tests the setting, not the words shown: msJapanese has no table and reads as English, yet gives
// false.
bool MsgLanguage_IsEnglish() {
  TMsgLanguage setting = VXGlobalSettings().MsgLanguage();
  if (setting == msEnglish) return true;
  return setting == msSystem && VXLanguageFromLocale(ProcessLocale()) == msEnglish;
}

std::string VXWord(int Index) {
  TMsgLanguage l = CurrentMsgLanguage();
  WordTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  // The refill comes before the index check, so a call with a bad index still loads the current
  // language and counts as a fill.
  if (!t.loaded || *t.loaded != l) t.Fill(l);
  if (Index < 0 || Index >= VXWordCount) return "";
  // Returns a copy, so the text outlives a later refill.
  return t.words[static_cast<size_t>(Index)];
}

int VXWordTableFillCount() {
  WordTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.fills;
}

// Only msSystem gives code page 0, and unlisted languages, including those with built-in tables,
// share the default record. Only Farsi and Arabic name a font.
TVXLanguageRecord VXLanguageRecord(TMsgLanguage Language) {
  switch (Language) {
    case msSystem: return {0, "", 0};
    case msGreek: return {161, "", 1253};
    case msRussian: return {204, "", 1251};
    case msPolish:
    case msCzech:
    case msHungarian:
    case msSerbian: return {0, "", 1250};
    case msJapanese: return {0, "", 932};
    case msFarsi: return {178, "Tahoma", 1256};
    case msArabic: return {0, "Tahoma", 1256};
    case msChinese: return {0, "", 936};
    case msChineseTraditionalBig5: return {0, "", 950};
    case msTurkish: return {0, "", 1254};
    case msKorean: return {0, "", 949};
    default: return {0, "", 1252};
  }
}

}  // namespace vx
