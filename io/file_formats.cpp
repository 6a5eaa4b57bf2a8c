#include "io/file_formats.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/text.h"
#include "io/adapter_writer.h"
#include "io/format_descriptor.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// The items of an extension list: each item is the text up to the next ";" (or the rest); an
// empty item ends the list.
std::vector<std::string> ExtensionItems(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    if (end == start) break;
    items.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

std::string RemoveAll(std::string s, const std::string& what) {
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p)) s.erase(p, what.size());
  return s;
}

// Guards the list: building it, changing it, and rebuilding the platform-codec entry's extensions.
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

// The LZW coders that GIF and TIFF use by default. The codecs that provide them hand them in
// here: whenever the list is built (at start-up, and again after VXFinalizeFileFormats) a
// missing decoder hook gets the built-in one. A hook removed later stays removed until then.
void InstallDefaultLZWHooks(TVXVantrixGlobalSettings& s) {
  if (!s.DefGIF_LZWDECOMPFUNC()) s.SetDefGIF_LZWDECOMPFUNC(VXBuiltinGIFLZWDecompFunc());
  if (!s.DefGIF_LZWCOMPFUNC()) s.SetDefGIF_LZWCOMPFUNC(VXBuiltinGIFLZWCompFunc());
  if (!s.DefTIFF_LZWDECOMPFUNC()) s.SetDefTIFF_LZWDECOMPFUNC(VXBuiltinTIFFLZWDecompFunc());
  if (!s.DefTIFF_LZWCOMPFUNC()) s.SetDefTIFF_LZWCOMPFUNC(VXBuiltinTIFFLZWCompFunc());
}

// With the registry mutex held: the entries, built on first use.
TVXFileFormatEntries& EntriesLocked() {
  TVXVantrixGlobalSettings& s = VXGlobalSettings();
  if (!s.FileFormats()) {
    InstallDefaultLZWHooks(s);
    auto list = std::make_shared<TVXFileFormatList>();
    list->Entries = VXBuildFileFormatList(VXPlatformCodecsAvailable());
    s.SetFileFormats(std::move(list));
  }
  return s.FileFormats()->Entries;
}

// With the mutex held: the platform-codec entry takes its extensions from WICFileTypes (wildcard
// patterns such as "*.jxr;*.webp"), stripped of every "*" and "." and upper-cased.
void RefreshOtherWICLocked(TVXFileFormatInfo& e) {
  std::string ext;
  for (char c : VXGlobalSettings().WICFileTypes())
    if (c != '*' && c != '.') ext += c;
  e.SetExtensions(text::UpperCase(ext));
}

TVXFileFormatInfo* ByTypeLocked(int32_t FileType) {
  if (FileType == fftUnknown) return nullptr;
  for (auto& e : EntriesLocked()) {
    if (e->FileType() != FileType) continue;
    if (FileType == fftOtherWIC) RefreshOtherWICLocked(*e);
    return e.get();
  }
  return nullptr;
}

}  // namespace

// ---- placeholders ----------------------------------------------------------------------------

void VXInternalReadImageStream(TVXStream&, TVXBitmap&, TIOParams&, TProgressRec& Progress, bool) {
  VXAbort(Progress, "this build has no reader for the format");
}
void VXInternalWriteImageStream(TVXStream&, TVXBitmap&, TIOParams&, TProgressRec& Progress) {
  VXAbort(Progress, "this build has no writer for the format");
}
bool VXInternalTryImageStream(TVXStream&, int32_t) { return false; }

// ---- entry -----------------------------------------------------------------------------------

TVXFileFormatInfo::TVXFileFormatInfo(int32_t AFileType, std::string AFullName,
                                     std::string AExtensions, bool AInternalFormat,
                                     TPreviewParams ADialogPage, TVXReadImageStream AReadFunction,
                                     TVXWriteImageStream AWriteFunction,
                                     TVXTryImageStream ATryFunction)
    : fFileType(AFileType),
      fFullName(std::move(AFullName)),
      fExtensions(std::move(AExtensions)),
      fInternalFormat(AInternalFormat),
      fDialogPage(ADialogPage),
      fReadFunction(AReadFunction),
      fWriteFunction(AWriteFunction),
      fTryFunction(ATryFunction) {}

std::string TVXFileFormatInfo::SuitableExtension() const {
  return text::LowerCase(fExtensions.substr(0, fExtensions.find(';')));
}

// ---- start-up and shutdown -------------------------------------------------------------------

bool VXPlatformCodecsAvailable() {
  return VXLibraryAdaptersAvailable() && VXGlobalSettings().WICFileTypes() != "-";
}

namespace {
TVXReadImageStream BuiltinReaderOrPlaceholder(int32_t FileType) {
  TVXReadImageStream r = VXBuiltinReadFunction(FileType);
  return r ? r : &VXInternalReadImageStream;
}
TVXWriteImageStream BuiltinWriterOrPlaceholder(int32_t FileType) {
  TVXWriteImageStream w = VXBuiltinWriteFunction(FileType);
  return w ? w : &VXInternalWriteImageStream;
}
}  // namespace

bool VXHasReader(const TVXFileFormatInfo* E) {
  return E && E->ReadFunction() && E->ReadFunction() != &VXInternalReadImageStream;
}

bool VXHasWriter(const TVXFileFormatInfo* E) {
  return E && E->WriteFunction() && E->WriteFunction() != &VXInternalWriteImageStream;
}

bool VXFileFormatCanWrite(int32_t FileType) { return VXHasWriter(VXFileFormatByType(FileType)); }

TVXFileFormatEntries VXBuildFileFormatList(bool PlatformCodecs) {
  TVXFileFormatEntries list;
  for (const TVXFormatDescriptor* d : VXFormatDescriptors()) {
    if (!d->FullName) continue;  // adds to another row, or names an id without one
    if (d->LibraryAdapter && !PlatformCodecs) continue;
    list.push_back(std::make_unique<TVXFileFormatInfo>(
        d->FileType, d->FullName, RemoveAll(d->Extensions, "*."), true, d->DialogPage,
        d->Readable ? (d->Read ? d->Read : &VXInternalReadImageStream) : nullptr,
        d->Writable ? (d->Write ? d->Write : &VXInternalWriteImageStream) : nullptr, &VXInternalTryImageStream));
  }
  return list;
}

void VXInitializeFileFormats() {
  std::lock_guard<std::mutex> g(RegistryMutex());
  EntriesLocked();
}

void VXFinalizeFileFormats() {
  std::lock_guard<std::mutex> g(RegistryMutex());
  TVXVantrixGlobalSettings& s = VXGlobalSettings();
  if (!s.FileFormats()) return;
  for (auto& e : s.FileFormats()->Entries) e.reset();  // in list order
  s.FileFormats()->Entries.clear();
  s.SetFileFormats(nullptr);
}

// ---- list operations -------------------------------------------------------------------------

void VXRegisterFileFormat(std::unique_ptr<TVXFileFormatInfo> FileFormatInfo) {
  if (!FileFormatInfo) return;
  std::lock_guard<std::mutex> g(RegistryMutex());
  EntriesLocked().push_back(std::move(FileFormatInfo));
}

void VXUnregisterFileFormat(int32_t FileType) {
  std::lock_guard<std::mutex> g(RegistryMutex());
  TVXFileFormatInfo* e = ByTypeLocked(FileType);
  if (!e) return;
  auto& list = EntriesLocked();
  list.erase(std::find_if(list.begin(), list.end(), [e](const auto& p) { return p.get() == e; }));
}

int VXFileFormatCount() {
  std::lock_guard<std::mutex> g(RegistryMutex());
  return static_cast<int>(EntriesLocked().size());
}

TVXFileFormatInfo* VXFileFormatAt(int Index) {
  std::lock_guard<std::mutex> g(RegistryMutex());
  auto& list = EntriesLocked();
  if (Index < 0 || static_cast<size_t>(Index) >= list.size()) return nullptr;
  TVXFileFormatInfo* e = list[static_cast<size_t>(Index)].get();
  // The platform-codec entry is handed out with its current extensions, as by id.
  if (e->FileType() == fftOtherWIC) RefreshOtherWICLocked(*e);
  return e;
}

std::vector<std::pair<int32_t, TVXTryImageStream>> VXFileFormatTryFunctions() {
  std::lock_guard<std::mutex> g(RegistryMutex());
  std::vector<std::pair<int32_t, TVXTryImageStream>> out;
  for (auto& e : EntriesLocked())
    if (e->TryFunction()) out.emplace_back(e->FileType(), e->TryFunction());
  return out;
}

TVXFileFormatInfo* VXFileFormatByType(int32_t FileType) {
  std::lock_guard<std::mutex> g(RegistryMutex());
  return ByTypeLocked(FileType);
}

TVXFileFormatInfo* VXFileFormatByExtension(const std::string& Extension) {
  std::string ext = text::LowerCase(Extension);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);

  std::lock_guard<std::mutex> g(RegistryMutex());
  // The platform codecs take precedence for every extension they list.
  std::string wic = text::UpperCase(VXGlobalSettings().WICFileTypes()) + ";";
  if (wic.find("." + text::UpperCase(ext) + ";") != std::string::npos) {
    if (TVXFileFormatInfo* e = ByTypeLocked(fftOtherWIC)) return e;
    // No platform-codec entry is registered: the built-in formats still answer.
  }
  for (auto& e : EntriesLocked()) {
    // The platform-codec entry is compared with its current extensions, not a stale copy.
    if (e->FileType() == fftOtherWIC) RefreshOtherWICLocked(*e);
    for (const std::string& item : ExtensionItems(e->Extensions()))
      if (text::LowerCase(item) == ext) return e.get();
  }
  return nullptr;
}

int VXFileFormatExtCount(int32_t FileType) {
  std::lock_guard<std::mutex> g(RegistryMutex());
  TVXFileFormatInfo* e = ByTypeLocked(FileType);
  return e ? static_cast<int>(ExtensionItems(e->Extensions()).size()) : 0;
}

std::string VXFileFormatExt(int32_t FileType, int Index) {
  std::lock_guard<std::mutex> g(RegistryMutex());
  TVXFileFormatInfo* e = ByTypeLocked(FileType);
  if (!e || Index < 0) return {};
  std::vector<std::string> items = ExtensionItems(e->Extensions());
  return static_cast<size_t>(Index) < items.size() ? items[static_cast<size_t>(Index)] : std::string();
}

int32_t VXFileTypeFromExtension(const std::string& Extension) {
  std::string ext = text::LowerCase(Extension);
  if (TVXFileFormatInfo* e = VXFileFormatByExtension(ext)) return e->FileType();
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  if (ext == "mpe" || ext == "mpg" || ext == "mpeg") return fftMPEG;
  if (ext == "wmv") return fftWMV;
  return fftUnknown;
}

int32_t VXSaveFileTypeFromExtension(const std::string& Extension) {
  const int32_t type = VXFileTypeFromExtension(Extension);
  // "Other images" writes only the formats that have no row of their own (JPEG XL): a row of its
  // own comes first.
  if (type == fftUnknown || (type != fftOtherWIC && VXFileFormatCanWrite(type))) return type;
  std::string ext = text::LowerCase(Extension);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  std::lock_guard<std::mutex> g(RegistryMutex());
  for (auto& e : EntriesLocked()) {
    if (e->FileType() == fftOtherWIC || !VXHasWriter(e.get())) continue;
    for (const std::string& item : ExtensionItems(e->Extensions()))
      if (text::LowerCase(item) == ext) return e->FileType();
  }
  // An extension only "Other images" lists: the format whose library adapter reads it and that
  // writes it (".avif": HEIF, which codes AV1 for that name).
  if (type == fftOtherWIC)
    if (const int32_t writer = VXLibraryAdapterWriterType(ext)) return writer;
  return type;
}

int32_t VXFileTypeFromExtension(const char* Extension) {
  return VXFileTypeFromExtension(std::string(Extension ? Extension : ""));
}

int32_t VXFileTypeFromFileName(const std::filesystem::path& FileName) {
  return VXFileTypeFromExtension(VXExtractFileExt(FileName.string()));
}

std::string VXExtractFileExt(const std::string& FileName) {
  size_t slash = FileName.find_last_of('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = FileName.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return {};
  return FileName.substr(dot);
}

void VXUpdateGIFAvailability() {
  std::lock_guard<std::mutex> g(RegistryMutex());
  TVXFileFormatInfo* e = ByTypeLocked(fftGIF);
  if (!e) return;
  const TVXVantrixGlobalSettings& s = VXGlobalSettings();
  e->SetReadFunction(s.DefGIF_LZWDECOMPFUNC() ? BuiltinReaderOrPlaceholder(fftGIF) : nullptr);
  e->SetWriteFunction(s.DefGIF_LZWCOMPFUNC() ? BuiltinWriterOrPlaceholder(fftGIF) : nullptr);
}

}  // namespace vx
