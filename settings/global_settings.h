#pragma once
// The process-wide settings object: defaults and tuning values that components read when an
// operation starts. Nothing is persisted; every value starts from its default in each process.
// Every setting is a property (base/property.h): `VXGlobalSettings().DefaultDPIX()` reads it,
// `VXGlobalSettings().SetDefaultDPIX(72)` writes it. The records IOParamDefaults and
// ColorReduction are reached through a reference getter and changed in place
// (`VXGlobalSettings().IOParamDefaults().JPEG_Quality = 90`).
#include <cstdint>
#include <memory>
#include <string>

#include "base/property.h"
#include "settings/settings_types.h"

namespace vx {

class TVXComponent;
class TVXFileFormatList;
using TVXFileFormatListPtr = std::shared_ptr<TVXFileFormatList>;

// Implemented by components whose texts depend on the message language.
class IVXLanguageRefresh {
public:
  virtual ~IVXLanguageRefresh() = default;
  virtual void RefreshLanguage() = 0;
};

class TVXVantrixGlobalSettings {
public:
  TVXVantrixGlobalSettings();
  ~TVXVantrixGlobalSettings();
  TVXVantrixGlobalSettings(const TVXVantrixGlobalSettings&) = delete;
  TVXVantrixGlobalSettings& operator=(const TVXVantrixGlobalSettings&) = delete;

  // Message language; changing it refreshes every component of the application tree that
  // implements IVXLanguageRefresh (depth first).
  TMsgLanguage MsgLanguage() const { return fMsgLanguage; }
  void SetMsgLanguage(TMsgLanguage Value);
  // Root of the application's component tree walked by SetMsgLanguage (may be null). The
  // settings watch it and forget it when it is destroyed.
  TVXComponent* Application() const { return fApplication; }
  void SetApplication(TVXComponent* app);

  // Thread budget.
  VX_PROPERTY(int32_t, DefaultCoresCount, -1)  // -1: not yet counted
  int32_t ImageProcMaxThreads() const { return fImageProcMaxThreads; }
  void SetImageProcMaxThreads(int32_t Value) { fImageProcMaxThreads = Value <= 0 ? 1 : Value; }
  VX_PROPERTY(int64_t, ImageProcThreadsMinSize, 65536)
  // Processor cores: counted once on first use, then kept.
  int32_t GetCoreCount();
  // Threads an operation on a W x H image may use.
  int32_t ThreadsFor(int64_t W, int64_t H);

  VX_PROPERTY(uint32_t, BufferedReadStreamSize, 1024)
  VX_PROPERTY(TResampleFilter, DefaultResampleFilter, rfFastLinear)
  VX_PROPERTY(TResampleFilter, DefaultPreviewsZoomFilter, rfFastLinear)

  // Bitmap storage.
  VX_PROPERTY(int64_t, DefMinFileSize, -1)  // -1: from the physical memory
  VX_PROPERTY(bool, AutoLocateOnDisk, true)
  VX_PROPERTY(bool, AutoFragmentBitmap, true)
  VX_PROPERTY_CREF(std::string, DefTempPath)

  VX_PROPERTY(int32_t, DefaultDPIX, 300)
  VX_PROPERTY(int32_t, DefaultDPIY, 300)
  // The most pixels a reader allocates for one image (width x height); larger declared sizes fail
  // the load before anything is allocated. A program that opens larger images may raise it.
  VX_PROPERTY(int64_t, MaxImagePixels, int64_t(1) << 28)
  // The most memory one load may claim in all: the image, the reader's buffers, canvases,
  // thumbnails and the planes of the libraries that decode for it. A file that needs more fails
  // with a reason instead of taking the machine's memory.
  VX_PROPERTY(int64_t, MaxLoadMemory, int64_t(1) << 30)
  // The most memory the inflated rows of a non-interlaced PNG image may take for the image to be
  // decoded in one piece (the faster way; it also counts within MaxLoadMemory). Larger images,
  // and every image when 0, are decoded row by row.
  VX_PROPERTY(int64_t, PNGWholeImageMemory, int64_t(256) << 20)
  VX_PROPERTY(int32_t, SystemDPIX, 96)
  VX_PROPERTY(int32_t, SystemDPIY, 96)

  // Weights, in percent, of every colour-to-grey conversion.
  VX_PROPERTY(int32_t, RedToGrayCoef, 21)
  VX_PROPERTY(int32_t, GreenToGrayCoef, 71)
  VX_PROPERTY(int32_t, BlueToGrayCoef, 8)

  VX_PROPERTY(bool, UseGDIPlus, true)  // antialiased drawing through the platform's 2-D rasteriser
  VX_PROPERTY(bool, EnableCMS, false)
  VX_PROPERTY(bool, UseCMYKProfile, true)
  VX_PROPERTY(bool, ApplyColorProfileOnRendering, true)

  // The row colour conversion of the readers: the built-in one from start-up, replaceable.
  VX_PROPERTY(TVXConvertColorFunction, ConvertColorFunction, &VXConvertColorRow)
  VX_PROPERTY(TGIFLZWDecompFunc, DefGIF_LZWDECOMPFUNC, nullptr)  // installed by the GIF codec
  VX_PROPERTY(TGIFLZWCompFunc, DefGIF_LZWCOMPFUNC, nullptr)
  VX_PROPERTY(TTIFFLZWDecompFunc, DefTIFF_LZWDECOMPFUNC, nullptr)  // installed by the TIFF codec
  VX_PROPERTY(TTIFFLZWCompFunc, DefTIFF_LZWCOMPFUNC, nullptr)

  // DICOM: where a window comes from when the file gives none (a radiology viewer's default: the
  // actual pixel range), and whether the pixel data element is also kept in DICOM_Tags.
  VX_PROPERTY(TVXDICOMWindowingStrategy, DICOMWindowingStrategy, vxwsCalculateFromActualPixels)
  VX_PROPERTY(bool, DICOMKeepMainImageTag, true)

  VX_PROPERTY(bool, UseWindowsOpenSaveDialogs, false)
  VX_PROPERTY_CREF(std::string, WICFileTypes)  // "-" turns platform codecs off
  VX_PROPERTY_CREF(std::string, PreviewAdditionalMultipageExts, "mpg,mpeg,wmv,avi")
  VX_PROPERTY(bool, UseRelativeStreams, false)
  VX_PROPERTY(int32_t, OpenDialogMaxMultiSelFiles, 1000)
  VX_PROPERTY(TVXMakerNoteHandling, EXIFMakerNotesHandling, vxmhDecodeOrDiscardRaw)
  VX_PROPERTY(int32_t, MinZoomDisplayGrid, 400)
  VX_PROPERTY(int32_t, ThumbnailSize, 250)
  VX_PROPERTY_REF(TIOParamDefaults, IOParamDefaults)
  VX_PROPERTY_REF(TVXColorReduction, ColorReduction)
  // The file format registry's list (io/file_formats.h builds it on first use; null before).
  VX_PROPERTY_CREF(TVXFileFormatListPtr, FileFormats)

  // Machine facts recorded at creation.
  VX_PROPERTY(int32_t, OSGeneration, 3)  // above 2: strings are Unicode
  VX_PROPERTY(bool, IsRemoteSession, false)
  VX_PROPERTY(int32_t, ScreenColorDepth, 32)
  VX_PROPERTY(int32_t, EdgeWidth, 2)
  VX_PROPERTY(int32_t, BorderWidth, 1)
  VX_PROPERTY(int32_t, ScrollBarWidth, 17)
  VX_PROPERTY(bool, HasMMX, false)

private:
  TMsgLanguage fMsgLanguage = msSystem;
  TVXComponent* fApplication = nullptr;
  std::unique_ptr<TVXComponent> fApplicationWatch;  // receives the application's free notification
  int32_t fImageProcMaxThreads = 4;
};

// The one settings object, created on first call.
TVXVantrixGlobalSettings& VXGlobalSettings();
// Frees the settings object; the next VXGlobalSettings() starts again from the defaults.
void DestroySingletonInstance();

// The default of WICFileTypes: the wildcard extensions the library adapters serve under id 99
// ("*.avif;*.jp2;..."). Defined by the adapters (codecs/adapters), which settings/ does not include.
std::string VXDefaultWICFileTypes();

}  // namespace vx
