#pragma once
// TVantrixProc: the non-visual component through which image operations run on one bound image
// (a view's bitmap, a standalone TVXBitmap or a platform bitmap). It gives every operation the
// same frame: a gate that checks there is a bitmap and brings it into an accepted pixel format,
// an optional undo snapshot taken before the change, progress, the notification of the bound
// view after the change, and an end-of-operation event.
//
// The implementation is split by topic: vantrix_proc.cpp (binding, gate, update, selection
// frame), proc_undo.cpp (undo and redo), proc_channels.cpp (channel operations).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/set.h"
#include "base/types.h"
#include "bitmap/bitmap.h"
#include "proc/proc_view.h"
#include "bitmap/progress.h"
#include "proc/channel.h"
#include "proc/graph_filter.h"
#include "proc/monochrome.h"
#include "proc/pixel_convert.h"
#include "proc/region_rows.h"
#include "proc/undo_store.h"

namespace vx {

class TVXMask;
class TVXPlatformBitmap;

using TVXSaveUndoEvent = std::function<void(TVXObject* Sender, TVXUndoSource Source)>;
// Lets the application restore an entry itself: setting bHandled stops the library's restore.
using TVXOnUndoRedoEvent = std::function<void(TVXObject* Sender, bool bIsUndo, TVXUndoSource Source,
                                              TVXObject* UndoObj, int iIndex, bool& bHandled)>;

// Operation codes recorded in undo entries.
constexpr int VXOpSetFromRGBChannels = 133;
constexpr int VXOpFilter = 9;
constexpr int VXOpConvertToColors = 26;
constexpr int VXOpConvertPixelsPalette = 27;
constexpr int VXOpConvertTo24Bit = 28;
constexpr int VXOpConvertPixelsDither = 29;
constexpr int VXOpBWFloydSteinberg = 30;
constexpr int VXOpBWLocalThreshold = 31;
constexpr int VXOpBWOrdered = 32;
constexpr int VXOpBWThreshold = 33;
constexpr int VXOpConvertToGray = 34;
constexpr int VXOpConvertToPalette = 35;
constexpr int VXOpSepia = 36;
constexpr int VXOpConvolve = 37;
constexpr int VXOpNegative = 68;
// Word-table slot of the merge's undo caption ("Adjust RGB").
constexpr int VXWordAdjustRGB = 214;

// ---- codes of the colour adjustments, resample, canvas and crop operations ----
constexpr int VXOpIntensityRGBAll = 57;
constexpr int VXOpContrast = 23;
constexpr int VXOpHSVvar = 55;
constexpr int VXOpHSLvar = 54;
constexpr int VXOpGammaCorrect = 51;
constexpr int VXOpThreshold = 94;
constexpr int VXOpThreshold2 = 95;
constexpr int VXOpHistEqualize = 53;
constexpr int VXOpHistAutoEqualize = 52;
constexpr int VXOpResample = 82;
constexpr int VXOpImageResize = 83;
constexpr int VXOpCrop = 38;
constexpr int VXOpClear = 19;

class TVantrixProc : public TVXComponent {
public:
  // An unbound component with an empty bitmap of its own; AutoUndo is on when Owner is given.
  explicit TVantrixProc(TVXComponent* AOwner = nullptr);
  // A component without owner, AutoUndo off, bound to Bitmap (not owned).
  static std::unique_ptr<TVantrixProc> CreateFromBitmap(TVXBitmap* Bitmap);
  static std::unique_ptr<TVantrixProc> CreateFromBitmap(TVXPlatformBitmap* Bitmap);
  ~TVantrixProc() override;

  // ---- binding ----
  // Binds a view (unbinding anything else); null gives the component a new empty bitmap of its own.
  IVXProcView* AttachedVantrix() const { return fVantrixView; }
  void SetAttachedVantrix(IVXProcView* View);
  // Binds a bitmap the component does not own. Null while a view is bound changes nothing;
  // otherwise null leaves the component without a bitmap.
  TVXBitmap* AttachedVXBitmap() const { return fVXBitmap; }
  void SetAttachedVXBitmap(TVXBitmap* Bitmap);
  // Binds a platform bitmap (a device-format one is switched to 24 bits first), wrapped by a
  // bitmap of the component's own. Null: as for SetAttachedVXBitmap.
  TVXPlatformBitmap* AttachedBitmap() const { return fBitmap; }
  void SetAttachedBitmap(TVXPlatformBitmap* Bitmap);
  // Whether the bitmap worked on was created by (and is freed with) this component.
  bool VXBitmapCreated() const { return fVXBitmapCreated; }

  // ---- properties ----
  bool AutoUndo() const { return fAutoUndo; }
  void SetAutoUndo(bool v) { fAutoUndo = v; }
  bool AutoConvertFormat() const { return fAutoConvertFormat; }
  void SetAutoConvertFormat(bool v) { fAutoConvertFormat = v; }
  // The component's own selection, used when no view is bound (Right and Bottom exclusive).
  bool Selected() const { return fSelected; }
  void SetSelected(bool v) { fSelected = v; }
  TRect SelectedRect() const { return fSelectedRect; }
  void SetSelectedRect(const TRect& r) { fSelectedRect = r; }
  int MViewIndex() const { return fMViewIndex; }
  void SetMViewIndex(int v) { fMViewIndex = v; }
  // Maximum number of entries per store (writing does not trim the stores).
  int UndoLimit() const { return fUndoLimit; }
  void SetUndoLimit(int v) { fUndoLimit = v; }
  // Where image snapshots are kept: vxFile (default) and vxMemory as named, vxTBitmap in platform
  // bitmaps (memory for formats a platform bitmap cannot hold). Changing it drops the newest
  // undo entry first.
  TVXLocation UndoLocation() const { return fUndoLocation; }
  void SetUndoLocation(TVXLocation v);

  // ---- events ----
  TVXProgressEvent OnProgress;
  TVXNotifyEvent OnFinishWork;
  TVXSaveUndoEvent OnSaveUndo;
  TVXOnUndoRedoEvent OnUndoRedoEvent;

  // ---- frame ----
  // Waits for the bound view's image, then raises EVXException "Active layer does not contain
  // bitmap" when there is no bitmap or the view's current layer holds none.
  void RequireBitmap();
  // The operation gate: true when there is a bitmap in (or converted to) one of AllowedFormats
  // (an empty set accepts any format).
  bool PrepareOperation(TVXPixelFormatSet AllowedFormats, bool CheckBitmap = true);
  // Reports 100 % and raises OnFinishWork (each only when assigned).
  virtual void FinishOperation();
  // After a change: the bitmap signals it, the bound view repaints and is told.
  void Update();
  // The frame of operations that honour a selection: undo, gate, and the region to work on.
  // ProcBitmap is the bound bitmap, or with ExtractROI and a non-empty selection mask a copy of
  // the mask's bounding box that the component owns until EndImageProcessing.
  bool BeginImageProcessing(TVXPixelFormatSet allowedFormats, int& x1, int& y1, int& x2, int& y2,
                            const std::string& OpName, TVXBitmap*& ProcBitmap, TVXMask*& mask, int OpID = 0,
                            bool ExtractROI = true);
  // Copies a region bitmap back through the mask and frees it; then Update.
  void EndImageProcessing(TVXBitmap* ProcBitmap, TVXMask* mask);
  // The selected region: the whole bitmap by default (Right and Bottom exclusive); true when
  // a selection (the view's, or the component's own) gives it.
  bool GetReSel(int& fSX1, int& fSY1, int& fSX2, int& fSY2, const TPoint*& PolySel, int& PolySelCount,
                TVXMask*& mask);

  // ---- undo and redo (proc_undo.cpp) ----
  virtual bool GetCanUndo() const { return fUndoList.Count() > 0; }
  virtual bool GetCanRedo() const { return fRedoList.Count() > 0; }
  virtual int GetUndoCount() const { return fUndoList.Count(); }
  virtual int GetRedoCount() const { return fRedoList.Count(); }
  // Caption of the entry Index places from the newest (0 = newest); "" out of range.
  virtual std::string GetRedoCaptions(int Index) const;
  virtual std::string GetUndoCaptions(int Index) const;
  bool CanUndo() const { return GetCanUndo(); }
  bool CanRedo() const { return GetCanRedo(); }
  int UndoCount() const { return GetUndoCount(); }
  int RedoCount() const { return GetRedoCount(); }
  std::string UndoCaptions(int Index) const { return GetUndoCaptions(Index); }
  std::string RedoCaptions(int Index) const { return GetRedoCaptions(Index); }

  virtual void SaveUndo(TVXUndoSource Source = vxuImage, bool ClearRedo = true);
  virtual void SaveUndo(const std::string& Caption, TVXUndoSource Source = vxuImage, bool ClearRedo = true,
                        int Operation = 0);
  void SaveUndoCaptioned(const std::string& Caption, TVXUndoSource Source = vxuImage);
  virtual void ClearUndo();
  void ClearUndoAt(int Position);
  virtual void ClearAllUndo();
  virtual void Undo(bool AutoRedo = false);
  virtual void UndoAt(int Position, bool AutoRedo = false);
  // Info of the undo entry Position places from the newest; false out of range.
  virtual bool GetUndoInfo(int Position, TVXUndoStoreInfo& Info) const;
  virtual bool GetUndoInfo(int Position, std::string& Caption, TVXUndoSource& Source) const;
  virtual void SaveRedo(TVXUndoSource Source = vxuImage);
  virtual void SaveRedo(const std::string& Caption, TVXUndoSource Source = vxuImage);
  virtual void ClearAllRedo();
  virtual void ClearRedo();
  virtual void ClearRedoAt(int Position);
  virtual void Redo(bool AutoUndo = false);
  virtual void RedoAt(int Position, bool AutoUndo = false);
  virtual bool GetRedoInfo(int Position, TVXUndoStoreInfo& Info) const;
  virtual bool GetRedoInfo(int Position, std::string& Caption, TVXUndoSource& Source) const;
  const TVXUndoStore& UndoList() const { return fUndoList; }
  const TVXUndoStore& RedoList() const { return fRedoList; }

  // ---- clipboard (codecs/clipboard/proc_clipboard.cpp; platform/clipboard.h) ----
  // Copies the bound image, or with a selection its bounding box with the pixels outside the
  // selection transparent, to the clipboard (see TVXBitmap::CopyToClipboard). False when nothing
  // was put.
  bool CopyToClipboard(bool IncludeVantrixFormat = true, bool IncludePNGFormat = true);
  // Replaces the bound image with the clipboard's (raw record, PNG, bitmap file; the first that
  // reads), with an undo entry when AutoUndo, then Update. False, with nothing changed (no undo
  // entry either), when the clipboard holds no readable image; Reason (may be null) says why.
  bool PasteFromClipboard(std::string* Reason = nullptr);

  // ---- channel operations (proc_channels.cpp) ----
  // Grey images of the red, green and blue components into the caller's bitmaps.
  void GetRGBChannelAll(TVXBitmap& BitmapR, TVXBitmap& BitmapG, TVXBitmap& BitmapB);
  // One component as a new grey image owned by the caller, or null (also for a value outside
  // TVXChannel).
  std::unique_ptr<TVXBitmap> GetRGBChannel(TVXChannel ch);
  // The same by the component's byte position in a vx24RGB pixel: 0 blue, 1 green, 2 red (the
  // reverse of TVXChannel, where vxcRed is 0; hence a name of its own rather than an overload
  // that an int argument would pick silently). Indexes above 2 read red, below 0 blue.
  std::unique_ptr<TVXBitmap> GetRGBChannelByIndex(int ByteIndex);
  void GetHSVChannelAll(TVXBitmap& BitmapH, TVXBitmap& BitmapS, TVXBitmap& BitmapV);
  std::unique_ptr<TVXBitmap> GetHSVChannel(int ch);  // 0 hue, 1 saturation, 2 value
  // Replaces the bound image with the colour image made of three grey channel images.
  void SetFromRGBChannels(TVXBitmap& BitmapR, TVXBitmap& BitmapG, TVXBitmap& BitmapB);

  // ---- tone (proc_tone.cpp) ----
  // In the selection frame, undo captions from the word table. The negative of any format (a
  // palette image: its palette when the whole image is selected, otherwise the selected pixels
  // are recoloured within the palette); grey and sepia of vx24RGB (Depth: its low byte).
  void Negative();
  void ConvertToGray();
  void ConvertToSepia(int32_t Depth);
  // A vx1g image to vx24RGB (white and black); any other image: nothing at all.
  void ConvertTo24Bit();

  // ---- colour adjustments (proc_color.cpp) ----
  // In the selection frame, on vx24RGB and vx32RGB (GammaCorrect also vx48RGB; Threshold2 and
  // HistAutoEqualize vx24RGB only), the fourth byte of vx32RGB untouched; every mapping goes
  // through tables built once. Offsets of red, green and blue (sums clamped, no wrap).
  void IntensityRGBAll(int32_t r, int32_t g, int32_t b);
  // Contrast around the mean colour of the whole bound image (0: no change; infinite amounts and
  // NaN saturate).
  void Contrast(double vv);
  // Hue offsets in degrees (any size: the hue wraps fully), saturation and value on 0..99.
  void HSVvar(int32_t oHue, int32_t oSat, int32_t oVal);
  // Hue offsets in degrees (wrapping fully), saturation and lightness in percent.
  void HSLvar(int32_t oHue, int32_t oSat, int32_t oLum);
  // Gamma of the chosen channels over the whole bitmap worked on (the selection's bounding box
  // with a mask); a Gamma <= 0 or NaN changes nothing and records nothing.
  void GammaCorrect(double Gamma, TVXChannels Channel);
  void Threshold(TRGB DownLimit, TRGB UpLimit, TRGB DownVal, TRGB UpVal);
  // Results are clamped to 0..255; LoThreshold 0 lifts nothing, so (0, 255) is the identity.
  void Threshold2(int32_t LoThreshold, int32_t HiThreshold, bool Red, bool Green, bool Blue);
  void HistEqualize(TRGB LoThresh, TRGB HiThresh);
  void HistAutoEqualize();

  // ---- resample, canvas and crop (proc_resample.cpp, proc_crop.cpp) ----
  // The colour of added canvas, crop margins and Clear when no view is bound (a bound view's
  // background colour is used instead). Default white.
  TColor Background() const { return fBackground; }
  void SetBackground(TColor v) { fBackground = v; }
  // Scales the image to the size VXResampleTargetSize (proc/resample_size.h) gives, alpha channel
  // included; a request that leaves the size as it is does nothing. The size operations refuse
  // results beyond the MaxImagePixels setting before anything changes. Undo "Resize Image";
  // OnFinishWork is raised twice (once by the inner ResampleTo).
  void Resample(int NewWidth, int NewHeight, TResampleFilter FilterType, bool bMaintainAspectRatio);
  // By a factor: Round(ScaleBy x size), at least 1 pixel; nothing for ScaleBy <= 0 (or NaN).
  void Resample(double ScaleBy, TResampleFilter FilterType);
  // The bound image scaled into Target (its format; a palette image gives vx24RGB), alpha
  // channel included; the bound image and the undo stores are left alone.
  void ResampleTo(TVXBitmap& Target, int TargetWidth, int TargetHeight, TResampleFilter FilterType,
                  bool bMaintainAspectRatio);
  // Changes the canvas to NewWidth x NewHeight, the old image placed by the alignments, added
  // canvas in the background colour with alpha FillAlpha (255: no alpha channel is created).
  // Undo "Resize Canvas to WxH".
  void ImageResize(int NewWidth, int NewHeight, TVXHAlign HorizAlign, TVXVAlign VertAlign, int FillAlpha = 255);
  // Adds (negative: removes) canvas at each side. A distinct name: with ImageResize's other form
  // an argument list of plain numbers would silently pick one or the other. Amounts that leave no
  // pixel are refused before anything changes.
  void ImageResizeBy(int AddLeft, int AddTop, int AddRight, int AddBottom, int FillAlpha = 255);
  // Keeps the rectangle with inclusive corners; parts outside the image become white (in the
  // image's format). Undo "Crop Image". Nothing for the whole image or an inverted rectangle.
  void Crop(int x1, int y1, int x2, int y2);
  void Crop(const TRect& Rect) { Crop(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }
  // The part of the image that differs from Background (each of red, green and blue by more than
  // Tolerance), corners inclusive; with DoCrop the image is cropped to it. An image that is all
  // background gives (0, 0, 0, height - 1) and is not cropped.
  TRect AutoCrop(int Tolerance, TRGB Background, bool DoCrop);
  TRect AutoCrop(int Tolerance, TColor Background, bool DoCrop);  // system colours resolved
  // Fills the image with the background colour, in its own format. Undo "Clear".
  void Clear();
  // ---- black and white, colour reduction (proc_monochrome.cpp, over monochrome.h and
  // color_reduce.h) ----
  // On the whole image (a selection is ignored), from vx24RGB. The black-and-white ones make the
  // image vx1g (white = set bit).
  void ConvertToBWOrdered();
  // Threshold: a grey level; -1 the grey of the image's mean colour; -2 the maximum-entropy one.
  void ConvertToBWThreshold(int32_t Threshold);
  void ConvertToBW_FloydSteinberg();
  void ConvertToBWLocalThreshold(int32_t WinSize, TVXThreshMode Mode, int32_t Offset);
  // NumColors below 3: black and white (ordered, or the mean threshold); 3 .. 1024: each pixel
  // takes its colour from a palette of NumColors colours (vx24RGB stays), except that
  // vxDithering with at most 256 colours diffuses the error into a vx8p image; above 1024 no
  // pixel changes.
  void ConvertTo(int32_t NumColors, TVXDitherMethod DitherMethod);
  // As ConvertTo without dithering, the palette written into Palette (at least max(NumColors, 2)
  // entries; for an image of fewer colours only those found); NumColors 0 does nothing at all.
  void ConvertToPalette(int32_t NumColors, TRGB* Palette, TVXDitherMethod DitherMethod);

  // The image converted into PixelFormat (pixel_convert.h) from vx1g, vx8p, vx8g, vx16g,
  // vx24RGB, vxCMYK or vx48RGB (others are brought to one of these by the gate): vx8p through the
  // palette of PaletteType or the caller's Palette (1 .. 256 entries), vx1g black and white, both
  // by DitherType. CheckParametersOnly: only whether the conversion can be made, nothing done.
  // Returns the conversion's success; the image keeps its alpha channel.
  bool ConvertTo(TVXPixelFormat PixelFormat, TVXPaletteType PaletteType, TVXDitherType DitherType,
                 bool CheckParametersOnly = false);
  bool ConvertTo(TVXPixelFormat PixelFormat, const std::vector<TRGB>& Palette, TVXDitherType DitherType,
                 bool CheckParametersOnly = false);

  // ---- convolution filters (proc_filters.cpp, over convolve.h and graph_filter.h) ----
  // In the selection frame on vx24RGB. Kernel: KernelHeight rows of KernelWidth weights; sizes
  // below 1 or even, or a kernel shorter than KernelWidth x KernelHeight raise EVXException
  // before anything is saved or changed. Factor 0 changes no pixel.
  void Convolve(const std::vector<double>& Kernel, int KernelWidth, int KernelHeight, double Factor);
  void ApplyFilter(const TGraphFilter& filter);
  // A preset by number (0 .. 8, VXFilterPresets()); other numbers change nothing.
  void ApplyFilterPreset(int32_t filter);

protected:
  // The fill colour of the canvas operations: the bound view's background, else Background.
  TColor FillBackground() { return fVantrixView ? fVantrixView->ViewBackground() : fBackground; }
  void Notification(TVXComponent* AComponent, TOperation Operation) override;
  // The progress sink handed to routines: OnProgress with this component, or none.
  TVXProgressSink ProgressSink() { return OnProgress ? TVXProgressSink{OnProgress, this} : TVXProgressSink{}; }
  // Runs Work, which edits the bound bitmap. When it raises, the bitmap is put back as it was
  // (from Snapshot, this operation's undo snapshot, or from a private copy) before the
  // exception goes on.
  void RunEdit(TVXBitmap* Snapshot, const std::function<void()>& Work);
  // Saves an image undo entry like SaveUndo and returns its snapshot (null when none was stored).
  TVXBitmap* SaveUndoImage(const std::string& Caption, bool ClearRedo, int Operation);
  // The frame of the operations that honour a selection (see proc/region_rows.h): RequireBitmap,
  // the undo entry (with AutoUndo, before the gate), BeginImageProcessing, Work on the bitmap and
  // region it gives (cut to that bitmap), EndImageProcessing (copy back through the mask,
  // Update), FinishOperation. A Work that raises leaves the bound image as it was and the
  // exception goes on. False when the gate refused (nothing else happened).
  using TVXRegionWork = std::function<void(TVXBitmap& Bitmap, const TVXRegion& Region)>;
  bool RunInSelection(TVXPixelFormatSet Formats, const std::string& Caption, int OpID, const TVXRegionWork& Work);
  // The frame of the operations that ignore a selection: the gate (nothing at all when it
  // refuses), the undo entry with AutoUndo, Work on the bound bitmap (rolled back when it
  // raises), Update, FinishOperation.
  bool RunOnWholeImage(TVXPixelFormatSet Formats, const std::string& Caption, int OpID,
                       const std::function<void(TVXBitmap& Bitmap)>& Work);

private:
  enum class TStore { Undo, Redo };
  void UseOwnBitmap(std::unique_ptr<TVXBitmap> b);
  void UseForeignBitmap(TVXBitmap* b);
  void DropView(bool ViewIsGoing);
  void OnViewBitmapChange(int Change);
  std::unique_ptr<TVXBitmap> MakeImageSnapshot();
  // Stores into Store (trimmed to UndoLimit first) and raises OnSaveUndo; returns the stored object.
  TVXObject* SaveEntry(TStore Store, const std::string& Caption, TVXUndoSource Source, bool ClearRedo,
                       int Operation);
  void StoreEntry(TVXUndoStore& Store, std::unique_ptr<TVXObject> Obj, const TVXUndoStoreInfo& Info);
  void RestoreAt(TStore From, int Position, bool AutoOther);
  void RestoreEntry(TVXUndoSource Source, TVXObject* Obj, int LayerIndex);

  bool fAutoUndo = false;
  IVXProcView* fVantrixView = nullptr;
  TVXComponent* fVantrixViewComponent = nullptr;
  TVXBitmapChangeHandle fVantrixViewBitmapChangeHandle = nullptr;
  TVXBitmap* fVXBitmap = nullptr;
  std::unique_ptr<TVXBitmap> fOwnBitmap;
  bool fVXBitmapCreated = false;
  bool fAutoConvertFormat = true;
  bool fSelected = false;
  TRect fSelectedRect{};
  TVXUndoStore fUndoList, fRedoList;
  TVXLocation fUndoLocation = vxFile;
  int fUndoLimit = 1;
  TVXPlatformBitmap* fBitmap = nullptr;
  int fMViewIndex = -1;
  std::unique_ptr<TVXBitmap> fROIBitmap;  // region bitmap between Begin/EndImageProcessing
  TColor fBackground = clWhite;
};

}  // namespace vx
