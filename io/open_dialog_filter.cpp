// The file-type filter of the open and save dialogs, built from the format registry, and the
// filter entry a dialog starts with.
#include <algorithm>
#include <bitset>

#include "base/text.h"
#include "io/file_formats.h"
#include "io/open_dialog.h"
#include "settings/words.h"

namespace vx {

namespace {

// The order in which the formats are listed first; the remaining registry entries follow.
constexpr int32_t kPriority[] = {3, 8, 5, 1, 2, 28, 20, 26, 24, 31, 18, 17, 13, 14, 33, 34, 29, 9, 10, 6, 7};
constexpr int32_t kLayerFormats[] = {18, 24, 26, 31};
constexpr int32_t kVectorFormats[] = {25, 27};
// Formats whose files hold several images (required of a multi-image save).
constexpr int32_t kMultiImageFormats[] = {1, 2, 6, 15, 17, 18, 19, 28, 8222};

// Word table slots.
constexpr int kWordWindowsVideo = 123, kWordAllImageFiles = 129, kWordAllFiles = 130;

template <size_t N>
bool In(const int32_t (&set)[N], int32_t id) {
  return std::find(std::begin(set), std::end(set), id) != std::end(set);
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

class TFilterBuilder {
public:
  TFilterBuilder(bool ForSaving, int32_t DefaultFormat, bool MultiImageSaving)
      : fSaving(ForSaving), fDefault(DefaultFormat), fMulti(MultiImageSaving) {
    // No vector-objects component exists in this library, so a save filter never offers the
    // vector formats.
    if (fSaving)
      for (int32_t id : kVectorFormats) fListed.set(static_cast<size_t>(id));
  }

  void Add(const TVXFileFormatInfo* e) {
    if (!e || e->Extensions().empty()) return;
    const int32_t id = e->FileType();
    const bool remembered = id >= 0 && id < 255;
    if (remembered && fListed.test(static_cast<size_t>(id))) return;
    if (fSaving ? (!e->WriteFunction() || (fMulti && !In(kMultiImageFormats, id))) : !e->ReadFunction())
      return;

    std::string masks;
    // The extension items up to the first empty one.
    for (size_t start = 0; start < e->Extensions().size();) {
      size_t end = std::min(e->Extensions().find(';', start), e->Extensions().size());
      if (end == start) break;
      std::string mask = "*." + text::LowerCase(e->Extensions().substr(start, end - start));
      start = end + 1;
      fAll += mask + ";";
      masks += (masks.empty() ? "" : ";") + mask;
    }
    if (masks.empty()) return;  // an extension list starting with ";" names nothing
    const std::string display = id == fftRAW ? "*.cr2;*.crw;*.dng;*.nef;*.raw;*.orf;*.nrw..." : masks;
    const std::string entry = e->FullName() + " (" + display + ")|" + masks;
    fFilter += "|" + entry;
    if (id == fDefault) fDefaultEntry = entry;
    if (remembered) fListed.set(static_cast<size_t>(id));
  }

  // One fixed entry (the video formats); Masks end with ";" in the all-images list.
  void AddFixed(int32_t id, const std::string& text, const std::string& masks) {
    fAll += masks + ";";
    const std::string entry = text + " (" + masks + ")|" + masks;
    fFilter += "|" + entry;
    if (id == fDefault) fDefaultEntry = entry;
  }

  void AddExtended(const std::string& x) {
    if (Trim(x).empty()) return;
    // The masks are the second part of each pair.
    size_t start = 0;
    for (int part = 0; start <= x.size(); ++part) {
      size_t bar = x.find('|', start);
      if (bar == std::string::npos) bar = x.size();
      if (part % 2 == 1) {
        std::string masks = Trim(x.substr(start, bar - start));
        if (!masks.empty()) fAll += masks + ";";
      }
      start = bar + 1;
    }
    fFilter += "|" + Trim(x);
    if (!fDefaultEntry.empty()) fDefaultEntry += "|" + Trim(x);
  }

  std::string Result(TVXShowFormats M) const {
    if (fSaving) return !fDefaultEntry.empty() ? fDefaultEntry : fFilter.substr(fFilter.empty() ? 0 : 1);
    std::string allImages;
    if (M != vxsfAllOnly) {
      std::string masks = fAll;
      if (!masks.empty()) masks.pop_back();
      allImages = VXWord(kWordAllImageFiles) + " (*.jpeg;*.jpg;*.gif;*.bmp;*.tiff...)|" + masks + "|";
    }
    const std::string allFiles = VXWord(kWordAllFiles) + " (*.*)|*.*";
    if (!fDefaultEntry.empty()) return fDefaultEntry + "|" + allImages + allFiles;
    return allImages + allFiles + fFilter;
  }

  bool Saving() const { return fSaving; }

private:
  bool fSaving;
  int32_t fDefault;
  bool fMulti;
  std::bitset<256> fListed;
  std::string fFilter;        // every entry, each starting with "|"
  std::string fAll;           // the masks of the all-images entry, each ending with ";"
  std::string fDefaultEntry;  // the entry of the default format
};

}  // namespace

std::string VXBuildFileFilter(bool ForSaving, TVXShowFormats ShowFormats, int32_t DefaultFormat,
                              const std::string& ExtendedFilters, bool MultiImageSaving) {
  VXUpdateGIFAvailability();
  TFilterBuilder b(ForSaving, DefaultFormat, MultiImageSaving);
  const TVXShowFormats M = ShowFormats;

  if (M == vxsfLayerFormatsOnly || M == vxsfLayerFormatsPriority)
    for (int32_t id : kPriority)
      if (In(kLayerFormats, id)) b.Add(VXFileFormatByType(id));

  if (M == vxsfImagesAndVideos || M == vxsfImagesOnly || M == vxsfAllOnly || M == vxsfLayerFormatsPriority) {
    for (int32_t id : kPriority) b.Add(VXFileFormatByType(id));
    for (int i = 0; i < VXFileFormatCount(); ++i) b.Add(VXFileFormatAt(i));
  }

  if (M == vxsfImagesAndVideos || M == vxsfVideosOnly || M == vxsfAllOnly) {
    b.AddFixed(fftAVI, VXWord(kWordWindowsVideo), "*.avi");
    if (!ForSaving) {
      b.AddFixed(fftMPEG, "MPEG Video", "*.mpeg;*.mpg");
      b.AddFixed(fftWMV, "Windows Media Video", "*.wmv");
    }
  }

  b.AddExtended(ExtendedFilters);
  return b.Result(M);
}

namespace {

// The entry (from 1) that holds position Pos of Filter: the "|" before it, halved, plus 1.
int EntryAt(const std::string& Filter, size_t Pos) {
  return static_cast<int>(std::count(Filter.begin(), Filter.begin() + static_cast<std::ptrdiff_t>(Pos), '|')) / 2 + 1;
}

}  // namespace

int VXInitialFilterIndex(const std::string& Filter, const std::string& FileName, int32_t FilterDefault,
                         int FilterIndex, bool SaveDialog) {
  int index = FilterIndex;
  const std::string ext = text::LowerCase(VXExtractFileExt(FileName));
  if (!FileName.empty() && !ext.empty()) {
    size_t p = Filter.find(ext);
    if (p != std::string::npos) index = EntryAt(Filter, p);
  }
  if (FilterDefault > 0) {
    const std::string first = VXFileFormatExt(FilterDefault, 0);
    if (!first.empty()) {
      const std::string dotted = "." + text::LowerCase(first);
      // In an open filter the first two occurrences lie in the all-images entry.
      size_t p = Filter.find(dotted);
      for (int n = SaveDialog ? 1 : 3; n > 1 && p != std::string::npos; --n) p = Filter.find(dotted, p + 1);
      if (p != std::string::npos && (FileName.empty() || VXFileTypeFromExtension(ext) == FilterDefault))
        index = EntryAt(Filter, p);
    }
  }
  return index == 0 ? 1 : index;
}

}  // namespace vx
