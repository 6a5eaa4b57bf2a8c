#pragma once
// The file format registry: the one process-wide list of the image file formats the library
// knows. Each entry ties a format id to a display name, its file extensions, the parameter-dialog
// pages that apply to it, and the functions that read, write and recognise it. Detection walks it
// for content tests, the IO component looks entries up by id, the open dialog builds its filter
// from it. The list is built on first use (or by VXInitializeFileFormats) and held by the global
// settings object; VXFinalizeFileFormats tears it down. Plug-ins add and remove entries at run time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/object.h"
#include "base/property.h"
#include "base/set.h"
#include "bitmap/bitmap.h"
#include "io/reader.h"
#include "io/writer.h"

namespace vx {

class TVXStream;
class TIOParams;

// ---- format ids ------------------------------------------------------------------------------
// 0 names no format. Ids 15, 22 and 23 are video formats without an entry; 30 and 35 to 98 are
// unassigned; 4096 and above belong to formats registered at run time by plug-ins.
constexpr int32_t fftUnknown = 0;
constexpr int32_t fftTIFF = 1;
constexpr int32_t fftGIF = 2;
constexpr int32_t fftJPEG = 3;
constexpr int32_t fftPCX = 4;
constexpr int32_t fftBMP = 5;
constexpr int32_t fftICO = 6;
constexpr int32_t fftCUR = 7;
constexpr int32_t fftPNG = 8;
constexpr int32_t fftWMF = 9;
constexpr int32_t fftEMF = 10;
constexpr int32_t fftTGA = 11;
constexpr int32_t fftPXM = 12;
constexpr int32_t fftJP2 = 13;
constexpr int32_t fftJ2K = 14;
constexpr int32_t fftAVI = 15;
constexpr int32_t fftWBMP = 16;
constexpr int32_t fftPS = 17;
constexpr int32_t fftPDF = 18;
constexpr int32_t fftDCX = 19;
constexpr int32_t fftRAW = 20;
constexpr int32_t fftBMPRAW = 21;
constexpr int32_t fftWMV = 22;
constexpr int32_t fftMPEG = 23;
constexpr int32_t fftPSD = 24;
constexpr int32_t fftVectorObjects = 25;
constexpr int32_t fftLayers = 26;
constexpr int32_t fftVectorAll = 27;
constexpr int32_t fftDICOM = 28;
constexpr int32_t fftHDP = 29;
constexpr int32_t fftSVG = 31;
constexpr int32_t fftDDS = 32;
constexpr int32_t fftHEIF = 33;
constexpr int32_t fftWEBP = 34;
constexpr int32_t fftOtherWIC = 99;

// ---- dialog pages ----------------------------------------------------------------------------
// Element n is bit n of the 16-bit value.
enum TPreviewParam : uint8_t {
  ppALL, ppAUTO, ppJPEG, ppTIFF, ppGIF, ppBMP, ppPCX, ppPNG, ppTGA, ppJ2000
};
using TPreviewParams = TVXSet<TPreviewParam, uint16_t>;

// ---- entry functions -------------------------------------------------------------------------
// The read and write function types and the progress record are the reader and writer contracts
// (io/reader.h, io/writer.h).
// True when the content at the stream's position is of format TryingFormat. The caller puts the
// stream position back after the call.
using TVXTryImageStream = bool (*)(TVXStream& Stream, int32_t TryingFormat);

// The shared placeholders of the internal formats: they only signal availability. The read
// placeholder marks a format this build cannot read (it fails the load with a reason); the write
// placeholder marks one it cannot write (it fails the save likewise); the try placeholder answers
// false.
void VXInternalReadImageStream(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                               TProgressRec& Progress, bool Preview);
void VXInternalWriteImageStream(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                                TProgressRec& Progress);
bool VXInternalTryImageStream(TVXStream& Stream, int32_t TryingFormat);

// ---- entry -----------------------------------------------------------------------------------
class TVXFileFormatInfo : public TVXObject {
public:
  TVXFileFormatInfo() = default;
  TVXFileFormatInfo(int32_t AFileType, std::string AFullName, std::string AExtensions,
                    bool AInternalFormat, TPreviewParams ADialogPage,
                    TVXReadImageStream AReadFunction, TVXWriteImageStream AWriteFunction,
                    TVXTryImageStream ATryFunction);

  // Properties (getter Name(), setter SetName(v); base/property.h). The registry changes
  // ReadFunction, WriteFunction and Extensions of registered entries at run time.
  VX_PROPERTY(int32_t, FileType, 0)          // format id; 0 never names an entry
  VX_PROPERTY_CREF(std::string, FullName)    // display name, e.g. "TIFF Image"
  // Upper-case extensions without dot, separated by ";"; may be empty.
  VX_PROPERTY_CREF(std::string, Extensions)
  VX_PROPERTY(bool, InternalFormat, false)   // read and written by the IO component's own operations
  VX_PROPERTY(TPreviewParams, DialogPage)
  VX_PROPERTY(TVXReadImageStream, ReadFunction, nullptr)    // null: cannot be read
  VX_PROPERTY(TVXWriteImageStream, WriteFunction, nullptr)  // null: cannot be written
  VX_PROPERTY(TVXTryImageStream, TryFunction, nullptr)      // null: never tried by detection

  // The first extension, lower-cased ("tiff" for TIFF); empty when there is none.
  std::string SuitableExtension() const;
};

using TVXFileFormatEntries = std::vector<std::unique_ptr<TVXFileFormatInfo>>;

// The registry list as the global settings hold it: the entries in registration order, owned.
class TVXFileFormatList {
public:
  TVXFileFormatEntries Entries;
};

// ---- start-up and shutdown -------------------------------------------------------------------
// Builds the registry once: installs the default LZW coder hooks into the global settings, then
// registers the built-in formats. Every registry function calls it, so calling it is optional;
// concurrent first uses build the list once.
void VXInitializeFileFormats();
// Frees every entry in list order, then the list, and clears the settings field. A later
// registry use builds the list again.
void VXFinalizeFileFormats();
// The built-in entries in registration order, one per named format descriptor
// (io/format_descriptor.h). The rows served by platform codecs are included only when
// PlatformCodecs is true; start-up passes VXPlatformCodecsAvailable().
TVXFileFormatEntries VXBuildFileFormatList(bool PlatformCodecs);
// Whether the platform's imaging codec service exists (the library adapters under codecs/: the
// image libraries of this system) and is not turned off by WICFileTypes "-".
bool VXPlatformCodecsAvailable();

// ---- list operations -------------------------------------------------------------------------
// Every function takes the registry's lock, so lookups and changes may come from any thread. An
// entry pointer handed out stays valid until that entry is unregistered or the registry is
// finalized: remove entries only where no one still holds them.

// Appends the entry; the list owns it. Duplicate ids are allowed; lookups find the first.
void VXRegisterFileFormat(std::unique_ptr<TVXFileFormatInfo> FileFormatInfo);
// Removes and frees the first entry with that id; nothing when there is none.
void VXUnregisterFileFormat(int32_t FileType);
// Number of entries and the entry at a list index (null when out of range; the platform-codec
// entry refreshed from WICFileTypes as by VXFileFormatByType).
int VXFileFormatCount();
TVXFileFormatInfo* VXFileFormatAt(int Index);

// The (FileType, TryFunction) pairs of the entries with a content test, in list order: a copy,
// so that the tests can run without holding the list (and may themselves use the registry).
std::vector<std::pair<int32_t, TVXTryImageStream>> VXFileFormatTryFunctions();

// The first entry with that id, or null (always null for 0). The platform-codec entry (99) gets
// its extensions rebuilt from the setting WICFileTypes first.
TVXFileFormatInfo* VXFileFormatByType(int32_t FileType);
// The entry for an extension given with or without a leading dot, in any case, or null.
// Extensions listed in WICFileTypes go to the platform-codec entry when one is registered.
TVXFileFormatInfo* VXFileFormatByExtension(const std::string& Extension);
// Number of extensions of a format (0 for no entry or an empty list) and the extension at a
// zero-based index, as stored (empty when out of range). An empty item ends the list.
int VXFileFormatExtCount(int32_t FileType);
std::string VXFileFormatExt(int32_t FileType, int Index);

// The id of the entry for an extension (with or without its dot, any case); without an entry,
// 23 for mpe/mpg/mpeg, 22 for wmv, else 0.
int32_t VXFileTypeFromExtension(const std::string& Extension);
int32_t VXFileTypeFromExtension(const char* Extension);
// A path is a file name, not an extension: it goes to VXFileTypeFromFileName. (A path converts to
// a string silently, which would look the whole name up as an extension.)
int32_t VXFileTypeFromExtension(const std::filesystem::path& FileName) = delete;
// The same for the extension of a file name (from the last "." of its last component on).
int32_t VXFileTypeFromFileName(const std::filesystem::path& FileName);
// The id a file of that extension is saved as: VXFileTypeFromExtension's, unless that entry cannot
// write or is "Other images" (the platform-codec entry, which takes the extensions of WICFileTypes
// for reading) and a built-in entry listing the extension itself can (".jp2" has a writer of its
// own), or a format whose library adapter reads the extension writes it (".avif": HEIF). Else
// "Other images", which writes the formats without a row of their own (".jxl").
int32_t VXSaveFileTypeFromExtension(const std::string& Extension);
// The extension of a file name, dot included ("" when its last component has no dot).
std::string VXExtractFileExt(const std::string& FileName);

// True when the entry has a reader of its own (not null, not the read placeholder).
bool VXHasReader(const TVXFileFormatInfo* Entry);
// True when the entry has a writer of its own (not null, not the write placeholder); the save
// dialog's filter and the save pipeline ask this, not whether WriteFunction is set.
bool VXHasWriter(const TVXFileFormatInfo* Entry);
// Whether files of the format id can be written by this build.
bool VXFileFormatCanWrite(int32_t FileType);

// GIF is readable only while a GIF LZW decoder hook is installed in the global settings and
// writable only while an encoder hook is; the dialogs call this before building their filters.
void VXUpdateGIFAvailability();

}  // namespace vx
