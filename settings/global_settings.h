#pragma once
// The process-wide settings object: defaults and tuning values that components read when an
// operation starts. Nothing is persisted; every value starts from its default in each process.
#include <cstdint>
#include <memory>
#include <string>

#include "settings/settings_types.h"

namespace vx {

class TVXComponent;
class TVXFileFormatList;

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
  int32_t DefaultCoresCount = -1;  // -1: not yet counted
  int32_t ImageProcMaxThreads() const { return fImageProcMaxThreads; }
  void SetImageProcMaxThreads(int32_t Value) { fImageProcMaxThreads = Value <= 0 ? 1 : Value; }
  int64_t ImageProcThreadsMinSize = 65536;
  // Processor cores: counted once on first use, then kept.
  int32_t GetCoreCount();
  // Threads an operation on a W x H image may use.
  int32_t ThreadsFor(int64_t W, int64_t H);

  uint32_t BufferedReadStreamSize = 1024;
  TResampleFilter DefaultResampleFilter = rfFastLinear;
  TResampleFilter DefaultPreviewsZoomFilter = rfFastLinear;

  // Bitmap storage.
  int64_t DefMinFileSize = -1;  // -1: from the physical memory
  bool AutoLocateOnDisk = true;
  bool AutoFragmentBitmap = true;
  std::string DefTempPath;

  int32_t DefaultDPIX = 300, DefaultDPIY = 300;
  // The most pixels a reader allocates for one image (width x height); larger declared sizes fail
  // the load before anything is allocated. A program that opens larger images may raise it.
  int64_t MaxImagePixels = int64_t(1) << 28;
  int32_t SystemDPIX = 96, SystemDPIY = 96;

  // Weights, in percent, of every colour-to-grey conversion.
  int32_t RedToGrayCoef = 21, GreenToGrayCoef = 71, BlueToGrayCoef = 8;

  bool UseGDIPlus = true;  // antialiased drawing through the platform's 2-D rasteriser
  bool EnableCMS = false;
  bool UseCMYKProfile = true;
  bool ApplyColorProfileOnRendering = true;

  TVXConvertColorFunction ConvertColorFunction = nullptr;  // installed by the colour-conversion codecs
  TGIFLZWDecompFunc DefGIF_LZWDECOMPFUNC = nullptr;        // installed by the GIF codec
  TGIFLZWCompFunc DefGIF_LZWCOMPFUNC = nullptr;
  TTIFFLZWDecompFunc DefTIFF_LZWDECOMPFUNC = nullptr;      // installed by the TIFF codec
  TTIFFLZWCompFunc DefTIFF_LZWCOMPFUNC = nullptr;

  bool UseWindowsOpenSaveDialogs = false;
  std::string WICFileTypes;  // "-" turns platform codecs off
  std::string PreviewAdditionalMultipageExts = "mpg,mpeg,wmv,avi";
  bool UseRelativeStreams = false;
  int32_t OpenDialogMaxMultiSelFiles = 1000;
  TVXMakerNoteHandling EXIFMakerNotesHandling = vxmhDecodeOrDiscardRaw;
  int32_t MinZoomDisplayGrid = 400;
  int32_t ThumbnailSize = 250;
  TIOParamDefaults IOParamDefaults;
  TVXColorReduction ColorReduction;
  // The file format registry's list (io/file_formats.h builds it on first use; null before).
  std::shared_ptr<TVXFileFormatList> FileFormats;

  // Machine facts recorded at creation.
  int32_t OSGeneration = 3;      // above 2: strings are Unicode
  bool IsRemoteSession = false;
  int32_t ScreenColorDepth = 32;
  int32_t EdgeWidth = 2, BorderWidth = 1, ScrollBarWidth = 17;
  bool HasMMX = false;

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

}  // namespace vx
