/*
 * Builds the save filter by keeping, from the full image filter, the entries whose first mask
 * names a format with a writer. It then runs the platform save dialog preselected on the entry of
 * the proposed name's format, or PNG's. When the returned name lacks a writable extension, it
 * appends the first extension of the chosen entry.
 */
#include "io/save_dialog.h"

#include "base/text.h"
#include "io/file_formats.h"
#include "io/open_dialog.h"
#include "platform/open_dialog.h"
#include "platform/save_dialog.h"

namespace vx {

namespace {

// The format of a filter entry: the one its first mask ("*.png") names.
int32_t EntryFormat(const TVXFilterEntry& Entry) {
  // Masks "*.png;*.apng" give "*.png", then ".png" for the lookup; a first mask not starting with
  // "*." gives 0.
  const std::string first = Entry.Masks.substr(0, Entry.Masks.find(';'));
  return first.rfind("*.", 0) == 0 ? VXFileTypeFromExtension(first.substr(1)) : 0;
}

}  // namespace

std::string VXWritableFileFilter() {
  std::string filter;
  // Kept entries are joined as text|masks pairs separated by "|".
  for (const TVXFilterEntry& e : VXSplitFilter(VXBuildFileFilter(true, vxsfImagesOnly, -1, "", false)))
    if (VXFileFormatCanWrite(EntryFormat(e))) filter += (filter.empty() ? "" : "|") + e.Text + "|" + e.Masks;
  return filter;
}

std::string VXExecuteSaveDialog(const std::string& ProposedName, const std::string& Title) {
  TVXSaveDialogRequest r;
  r.Title = Title;
  r.Filter = VXWritableFileFilter();
  r.FileName = ProposedName;
  const std::vector<TVXFilterEntry> entries = VXSplitFilter(r.Filter);
  if (entries.empty()) return {};
  const int32_t proposed = VXSaveFileTypeFromExtension(VXExtractFileExt(ProposedName));
  const int32_t start = VXFileFormatCanWrite(proposed) ? proposed : fftPNG;
  for (size_t i = 0; i < entries.size(); ++i)
    if (EntryFormat(entries[i]) == start) r.FilterIndex = int(i) + 1;
  const auto extensionOf = [&](int Index) {
    // An index outside the entries falls back to the first entry.
    const TVXFilterEntry& e = entries[size_t(Index >= 1 && Index <= int(entries.size()) ? Index - 1 : 0)];
    // The extension is the first mask without "*.": "*.jpg;*.jpeg" gives "jpg".
    return e.Masks.substr(2, e.Masks.find(';') == std::string::npos ? std::string::npos : e.Masks.find(';') - 2);
  };
  r.DefaultExt = extensionOf(r.FilterIndex);
  const TVXSaveDialogAnswer a = VXSaveDialog().Run(r);
  if (!a.Accepted || a.FileName.empty()) return {};
  if (VXFileFormatCanWrite(VXSaveFileTypeFromExtension(VXExtractFileExt(a.FileName)))) return a.FileName;
  // The dialog's chosen entry decides the extension; without one the entry it started on is used.
  return a.FileName + "." + extensionOf(a.FilterIndex > 0 ? a.FilterIndex : r.FilterIndex);
}

}  // namespace vx
