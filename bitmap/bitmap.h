#pragma once
// TVXBitmap: the in-memory image of the library. It holds a rectangle of pixels in one of the
// pixel formats, stored in one of three places (a memory block, a temporary file, or a platform
// bitmap), with an optional palette and alpha channel. All pixel access goes through row
// addressing (ScanLine, GetRow, GetSegment), so the same code works whatever the storage.
//
// The implementation is split by topic: bitmap_storage.cpp (allocation, locations, rows),
// bitmap_tbitmap.cpp (platform bitmap storage), bitmap_assign.cpp (assignment, wrapping, copies),
// bitmap_pixels.cpp (typed accessors, palette, fill), bitmap_convert.cpp (format changes, with
// the conversions in convert_rows.cpp, convert_bilevel.cpp, quantize.cpp and color_convert.cpp),
// bitmap_alpha.cpp (alpha channel operations, Full), bitmap_render.cpp and bitmap_draw.cpp
// (rendering into other bitmaps and canvases, with render_rows.cpp, render_ops.cpp and the
// resamplers of resample.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/types.h"
#include "bitmap/mask.h"
#include "bitmap/pixel_formats.h"
#include "settings/settings_types.h"

namespace vx {

class TVXPlatformBitmap;
class TVXPlatformGraphic;
class TVXCanvas;
class TVXFileBuffer;
class TVXBitmap;
class TVXStream;

// A coordinate table for rendering: Data points at Length entries, either the caller's (Built
// empty) or Built's own (a table handed back by a render; copying it leaves Data pointing into
// the original's Built).
struct TVXCoordTable {
  const int32_t* Data = nullptr;
  int32_t Length = 0;
  std::vector<int32_t> Built;
};

class TIOParams;

// The parameters record a bitmap carries while ParamsEnabled is true is the IO side's attachment:
// io/ creates, copies and frees it (io/io_params.cpp defines these), bitmap/ knows only its name.
// Create: a record attached to Owner (it starts at the bitmap's size, 0 dpi).
TIOParams* VXCreateBitmapParams(TVXBitmap& Owner);
void VXAssignBitmapParams(TIOParams& Dest, const TIOParams& Source);
void VXFreeBitmapParams(TIOParams* Params);
struct TVXBitmapParamsDeleter {
  void operator()(TIOParams* Params) const { VXFreeBitmapParams(Params); }
};

using TVXNotifyEvent = std::function<void(TVXObject* Sender)>;
using TVXProgressEvent = std::function<void(TVXObject* Sender, int per)>;
// Produces one pixel of a virtual bitmap at Dest (BitsPerPixel div 8 bytes).
using TVXRenderVirtualPixelEvent = std::function<void(TVXObject* Sender, int SrcX, int SrcY, void* Dest)>;

// Direction of gradient fills.
enum TVXGradientDirection : uint8_t { gdHorizontal, gdVertical };
enum TVXMergeMethod : uint8_t { vxmmMax, vxmmMin, vxmmAdd, vxmmSubtract, vxmmReplaceWithSrc };
enum TVXHAlign : uint8_t { vxhLeft, vxhCenter, vxhRight };
enum TVXVAlign : uint8_t { vxvTop, vxvCenter, vxvBottom };
enum TFlipDir : uint8_t { fdHorizontal, fdVertical, fdNone };

// Supplies the rows of a virtual bitmap.
class TVXVirtualBitmapProvider {
public:
  virtual ~TVXVirtualBitmapProvider() = default;
  virtual void* GetRow(TVXBitmap& Bitmap, int Row) = 0;
};

// Abstract pixel container.
class TVXBaseBitmap : public TVXObject {
public:
  TVXDataAccess Access() const { return fAccess; }
  void SetAccess(TVXDataAccess a) { fAccess = a; }

  virtual void* GetScanLine(int Row) = 0;
  virtual int GetBitCount() = 0;
  virtual int GetHeight() = 0;
  virtual int GetWidth() = 0;
  virtual void SetWidth(int Value) = 0;
  virtual void SetHeight(int Value) = 0;
  virtual TVXPixelFormat GetPixelFormat() = 0;
  virtual int64_t GetRowLen() = 0;
  virtual TRGB* GetPaletteBuffer() = 0;
  virtual TRGB GetPalette(int index) = 0;
  virtual void SetPalette(int index, TRGB Value) = 0;
  virtual int GetPaletteLength() = 0;
  virtual int GetPaletteUsed() = 0;
  virtual void SetPaletteUsed(int Value) = 0;
  virtual bool Allocate(int ImageWidth, int ImageHeight, TVXPixelFormat ImagePixelFormat) = 0;
  virtual bool Allocate(int ImageWidth, int ImageHeight, TColor FillColor, int Alpha) = 0;
  virtual void Assign(TVXObject* Source) = 0;
  virtual void AssignImage(TVXBaseBitmap* Source) = 0;
  virtual void CopyPaletteTo(TVXBaseBitmap* Dest) = 0;

  // Property-style helpers over the virtual operations.
  void* ScanLine(int Row) { return GetScanLine(Row); }
  int Width() { return GetWidth(); }
  int Height() { return GetHeight(); }
  int BitCount() { return GetBitCount(); }
  int64_t Rowlen() { return GetRowLen(); }
  TVXPixelFormat PixelFormat() { return GetPixelFormat(); }
  int PaletteUsed() { return GetPaletteUsed(); }

protected:
  TVXDataAccess fAccess{vxdRead, vxdWrite};
};

class TVXBitmap : public TVXBaseBitmap {
public:
  TVXBitmap();
  TVXBitmap(int ImageWidth, int ImageHeight, TVXPixelFormat ImagePixelFormat);
  explicit TVXBitmap(TVXBitmap* image);
  explicit TVXBitmap(TVXPlatformBitmap* image);
  TVXBitmap(TVXBitmap* image, const TRect& Rect);           // Right and Bottom inclusive
  TVXBitmap(TVXPlatformBitmap* image, const TRect& Rect);   // Right and Bottom inclusive
  // An alpha channel: vx8g, IsAlpha, filled with 255 (vxTBitmap taken as vxMemory).
  static std::unique_ptr<TVXBitmap> CreateAsAlphaChannel(int ImageWidth, int ImageHeight, TVXLocation ImageLocation);
  ~TVXBitmap() override;

  // Virtual constructor: a new empty bitmap of this bitmap's class.
  virtual std::unique_ptr<TVXBitmap> Create() const { return std::make_unique<TVXBitmap>(); }

  // ---- TVXBaseBitmap ----
  void* GetScanLine(int Row) override;
  int GetBitCount() override;
  int GetHeight() override;
  int GetWidth() override;
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  TVXPixelFormat GetPixelFormat() override;
  int64_t GetRowLen() override;
  TRGB* GetPaletteBuffer() override { return fRGBPalette.empty() ? nullptr : fRGBPalette.data(); }
  TRGB GetPalette(int index) override;
  void SetPalette(int index, TRGB Value) override;
  int GetPaletteLength() override { return static_cast<int>(fRGBPalette.size()); }
  int GetPaletteUsed() override { return fPaletteUsed; }
  void SetPaletteUsed(int Value) override { fPaletteUsed = Value; }
  bool Allocate(int ImageWidth, int ImageHeight, TVXPixelFormat ImagePixelFormat) override;
  bool Allocate(int ImageWidth, int ImageHeight, TColor FillColor, int Alpha = 255) override;
  void Assign(TVXObject* Source) override { AssignEx(Source, true); }
  void AssignImage(TVXBaseBitmap* Source) override;
  void CopyPaletteTo(TVXBaseBitmap* Dest) override;

  // ---- size, format, storage ----
  int ChannelCount();
  void SetPixelFormat(TVXPixelFormat Value);  // converts the pixels, keeping the alpha channel
  // Fills this bitmap, already allocated in its target format, with Source's pixels converted
  // (nothing when the sizes differ), then assigns Source's alpha channel to this one. Pairs that
  // go through vx24RGB first convert Source itself to vx24RGB: a lasting change of Source.
  void CopyAndConvertFormat(TVXBitmap* Source);
  TVXLocation Location() const { return fLocation; }
  void SetLocation(TVXLocation Value);
  TVXMemoryAllocator MemoryAllocator() const { return fMemoryAllocator; }
  void SetMemoryAllocator(TVXMemoryAllocator Value);  // releases the image first
  int64_t MinFileSize() const { return fMinFileSize; }
  void SetMinFileSize(int64_t Value) { fMinFileSize = Value; }
  int BitAlignment() const { return fBitAlignment; }
  void SetBitAlignment(int Value) { fBitAlignment = Value > 0 ? Value : 32; }
  TVXBitmapOrigin Origin() const { return fOrigin; }
  void SetOrigin(TVXBitmapOrigin Value);  // flips the rows so every ScanLine keeps its image row
  bool Full() const { return fFull; }
  void SetFull(bool v) { fFull = v; }
  bool IsAlpha() const { return fIsAlpha; }
  void SetIsAlpha(bool v) { fIsAlpha = v; }
  bool IsVirtual() const { return fIsVirtual; }
  void SetIsVirtual(bool v) { fIsVirtual = v; }
  bool IsEncapsulated() const { return fEncapsulatedFromMemory || fEncapsulatedFromTBitmap; }
  // Number of memory fragments (0 for a contiguous block or other storage).
  int FragmentsCount() const { return fFragmentsCount; }
  // Name of the temporary file of vxFile storage, empty otherwise.
  std::string TempFileName() const;

  void Clear() { SetWidth(0); SetHeight(0); }
  bool IsEmpty();
  void FreeImage(bool freeAlpha);

  // ---- rows and pixels ----
  // Row 0 is the top row. In vxFile a ScanLine address is valid until the next ScanLine call on
  // this bitmap. Rows outside 0..Height-1 give null (never an address outside the image).
  void* GetRow(int Row);
  void FreeRow(int Row);
  // When the rows lie at a fixed distance in one memory block (contiguous vxMemory storage, not
  // virtual): the address of row 0, with Step set to the signed distance from a row to the next
  // (negative for bottom-up storage). Null for every other storage, which is read through ScanLine.
  uint8_t* RowBlock(std::ptrdiff_t& Step);
  void* GetSegment(int Row, int Col, int Width);

  bool Pixels_vx1g(int x, int y);
  void SetPixels_vx1g(int x, int y, bool v);
  uint8_t Pixels_vx8(int x, int y);
  void SetPixels_vx8(int x, int y, uint8_t v);
  uint16_t Pixels_vx16g(int x, int y);
  void SetPixels_vx16g(int x, int y, uint16_t v);
  TRGB Pixels_vx24RGB(int x, int y);
  void SetPixels_vx24RGB(int x, int y, TRGB v);
  TRGBA Pixels_vx32RGB(int x, int y);
  void SetPixels_vx32RGB(int x, int y, TRGBA v);
  float Pixels_vx32f(int x, int y);
  void SetPixels_vx32f(int x, int y, float v);
  TCMYK Pixels_vxCMYK(int x, int y);
  void SetPixels_vxCMYK(int x, int y, TCMYK v);
  TCIELab Pixels_vxCIELab(int x, int y);
  void SetPixels_vxCIELab(int x, int y, TCIELab v);
  TRGB48 Pixels_vx48RGB(int x, int y);
  void SetPixels_vx48RGB(int x, int y, TRGB48 v);
  TRGB* PPixels_vx24RGB(int x, int y);
  TRGBA* PPixels_vx32RGB(int x, int y);
  TRGB48* PPixels_vx48RGB(int x, int y);

  // Converting accessors: one pixel of any format as a colour.
  TRGB Pixels(int x, int y);
  void SetPixels(int x, int y, TRGB v);
  // Sets every pixel; the meaning of Value depends on the format (grey level, colour value...).
  void Fill(double Value);

  // ---- alpha channel ----
  virtual TVXBitmap* GetAlphaChannel();  // created on demand, filled with 255
  virtual TVXBitmap* GetAlphaChannelOpt() { return fAlphaChannel.get(); }
  TVXBitmap* AlphaChannel() { return GetAlphaChannel(); }
  TVXBitmap* AlphaChannelOpt() { return GetAlphaChannelOpt(); }
  bool HasAlphaChannel() const { return fAlphaChannel != nullptr; }
  // Frees the alpha channel without blending (RemoveAlphaChannel can blend first).
  void FreeAlphaChannel();
  // The operations below live in bitmap_alpha.cpp. Each keeps the channel at the owner's size.
  // On a vx24RGB image with Merge, blends every pixel over BackgroundColor first; then frees the
  // channel. Nothing for an alpha channel or a bitmap without one.
  void RemoveAlphaChannel(bool Merge = false, TColor BackgroundColor = clWhite);
  // Takes Value (vx8g of this size; converted and resized when it is not) as the channel.
  void ReplaceAlphaChannel(std::unique_ptr<TVXBitmap> Value);
  // Hands the channel (created first when asked) to the caller; the bitmap has none afterwards.
  std::unique_ptr<TVXBitmap> DetachAlphaChannel(bool CreateIfNotExists = false);
  // Converts the channel to vx8g and resamples it to this size (smoothly when AntiAlias), or
  // creates it when there is none.
  void SyncAlphaChannel(bool AntiAlias = false);
  // One alpha value (the channel created on demand); on an alpha channel its own pixels.
  uint8_t Alpha(int x, int y);
  void SetAlpha(int x, int y, uint8_t Value);
  // Fills of the channel (values 0..255); rectangles are inclusive and clipped to the image.
  void AlphaFill(int Value);
  void AlphaFill(int StartValue, int EndValue, TVXGradientDirection Direction);
  void AlphaFillRect(int x1, int y1, int x2, int y2, int Value);
  void AlphaFillRect(int x1, int y1, int x2, int y2, int StartValue, int EndValue, TVXGradientDirection Direction);
  // Moves the fourth bytes of a vx32RGB image into the channel (RGBAtoAlpha) or the channel into
  // the fourth bytes, converting from or to vx32RGB when UpdatePixelFormat.
  void SynchronizeRGBA(bool RGBAtoAlpha, bool UpdatePixelFormat = true);
  // Full := every pixel holds the maximum of its format.
  void SyncFull();
  // Gives the pixels whose colour lies in MinColor..MaxColor (per component) the alpha Alpha.
  void SetTransparentColors(TRGB MinColor, TRGB MaxColor, int Alpha);
  void SetTransparentColors(TColor MinColor, TColor MaxColor, int Alpha);
  // Softens the channel's edges with a ramp FeatherDepth pixels wide (city-block distance when
  // Quick, Euclidean otherwise).
  void FeatherAlphaEdges(int FeatherDepth, bool Quick = false);

  // ---- copying and wrapping ----
  void AssignEx(TVXObject* Source, bool AssignParams);
  void SwitchTo(TVXBitmap* Target);
  void EncapsulateMemory(void* mem, int bmpWidth, int bmpHeight, TVXPixelFormat bmpPixelFormat,
                         bool DoFreeImage, TVXBitmapOrigin Origin = vxboBOTTOMLEFT);
  void EncapsulateTBitmap(TVXPlatformBitmap* obj, bool DoFreeImage);
  // Copies a caller's rows (SrcRowLen bytes apart, SrcOrigin order) into this bitmap, allocating it.
  void CopyFromMemory(const void* SrcBuffer, int SrcWidth, int SrcHeight, TVXPixelFormat SrcPixelFormat,
                      TVXBitmapOrigin SrcOrigin, int64_t SrcRowLen);
  void CopyToTBitmap(TVXPlatformBitmap& Dest);
  void CopyFromTBitmap(TVXPlatformBitmap& Source);
  // ---- raw record (bitmap_raw.cpp) ----
  // The flat record that rebuilds this bitmap exactly: size, format, palette, display attributes,
  // rows (top first, each of the row length that Width, the format and BitAlignment give) and the
  // alpha channel (rows of a 32-bit aligned vx8g row). Layout in bitmap/raw_record.h.
  // Its size in bytes.
  int64_t CalcRAWSize();
  // Writes the record into Buffer (CalcRAWSize bytes) when given, else into Stream at its
  // position; with StreamHasSize the stream is first grown to hold the rows.
  void SaveRAWToBufferOrStream(void* Buffer, TVXStream* Stream, bool StreamHasSize);
  // Reads a record from Buffer (BufferSize bytes) when given, else from Stream at its position.
  // Every field is bounded by the bytes that remain before anything is allocated; false for a
  // wrong magic, a negative version, a field out of range, a record shorter than it declares,
  // or a failed allocation. A record refused before the allocation leaves the bitmap unchanged.
  bool LoadRAWFromBufferOrStream(const void* Buffer, TVXStream* Stream, int64_t BufferSize);

  // ---- clipboard (codecs/clipboard/bitmap_clipboard.cpp; platform/clipboard.h) ----
  // Puts the image on the platform clipboard: as a device-independent bitmap, with the raw record
  // when IncludeVantrixFormat, and as PNG when IncludePNGFormat and the alpha channel is not fully
  // opaque. DpiX/DpiY are recorded in the bitmap and PNG formats. False when nothing was put
  // (an image under 2 x 2 pixels, too large, or a clipboard that cannot be opened).
  bool CopyToClipboard(bool IncludeVantrixFormat = true, bool IncludePNGFormat = true, int DpiX = 96, int DpiY = 96);
  // Replaces the image with the clipboard's: the raw record, else PNG, else the bitmap format.
  // False, with the image unchanged, when none of them holds an image that can be read.
  bool PasteFromClipboard();

  // ---- regions (bitmap_regions.cpp); rectangles given by corners are inclusive ----
  // Copies a RectWidth x RectHeight rectangle from (SrcX, SrcY) to (DstX, DstY) of Dest, clipped;
  // between equal formats (and vx1g into vx24RGB), optionally through an ellipse, optionally
  // with the alpha channel.
  void CopyToEx(TVXBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth, int RectHeight,
                bool CopyAlpha, bool EllipticalCopy);
  void CopyRectTo(TVXBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth, int RectHeight,
                  bool CopyAlpha) {
    CopyToEx(Dest, SrcX, SrcY, DstX, DstY, RectWidth, RectHeight, CopyAlpha, false);
  }
  // Combines this bitmap's alpha values into Dest's alpha channel over a rectangle.
  void MergeAlphaRectTo(TVXBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth, int RectHeight,
                        TVXMergeMethod MergeMethod, double MergePercent);
  // Composites this bitmap, through its alpha channel, into Dest at (DstX, DstY), clipped to Dest
  // (bitmap_merge.cpp; the pixel rule is in alpha_merge.h). Dest's alpha channel, when it has one,
  // takes the combined alpha and its Full flag is brought up to date; without one Dest stays opaque.
  void MergeWithAlpha(TVXBitmap& Dest, int DstX, int DstY, int Transparency = 255,
                      TVXRenderOperation Operation = vxlNormal, double Opacity = 1.0);
  void AssignRect(TVXObject* Source, const TRect& SourceRect, bool AssignParams);
  void FillRect(int x1, int y1, int x2, int y2, double Value);
  void GradientFill(double StartValue, double EndValue, TVXGradientDirection Direction);
  void GradientFillRect(int x1, int y1, int x2, int y2, double StartValue, double EndValue,
                        TVXGradientDirection Direction);
  void MoveRegion(int x1, int y1, int x2, int y2, int DstX, int DstY, double BackgroundValue, bool FillSource);
  // Keeps a rectangle that may extend beyond the image; FillColor (clNone: undefined) fills the rest.
  void Crop(int x1, int y1, int x2, int y2, TColor FillColor);
  void Crop(const TRect& Rect, TColor FillColor) { Crop(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, FillColor); }
  bool CropAlpha();
  // Changes the canvas size keeping the pixels placed by the alignments.
  void Resize(int NewWidth, int NewHeight, double BackgroundValue, int FillAlpha, TVXHAlign HorizAlign,
              TVXVAlign VertAlign);
  // Adds (or with negative values removes) columns and rows at each side.
  void ResizeBy(int AddLeft, int AddTop, int AddRight, int AddBottom, double BackgroundValue, int FillAlpha);
  void Flip(TFlipDir Dir);
  // ---- right-angle turns and orientation (bitmap_orient.cpp) ----
  // Pixels move exactly, in every pixel format (vx1g bit by bit); the alpha channel turns with
  // the image; palette, Full flag and storage location are kept. The quarter turns, the transpose
  // and the transverse swap width and height. An empty bitmap is left alone; when the turned
  // image cannot be allocated the bitmap is left unchanged.
  void Rotate90();    // a quarter turn clockwise: pixel (x, y) goes to (H - 1 - y, x)
  void Rotate180();   // pixel (x, y) goes to (W - 1 - x, H - 1 - y)
  void Rotate270();   // a quarter turn counter-clockwise: pixel (x, y) goes to (y, W - 1 - x)
  void Transpose();   // mirrored across the main diagonal: pixel (x, y) goes to (y, x)
  void Transverse();  // mirrored across the other diagonal: pixel (x, y) goes to (H - 1 - y, W - 1 - x)
  // Turns an image stored with a TIFF/Exif orientation upright, as TIFF 6.0 defines the values:
  // 1 nothing, 2 mirror left-right, 3 rotate 180, 4 mirror top-bottom, 5 transpose, 6 rotate 90
  // clockwise, 7 transverse, 8 rotate 90 counter-clockwise. Other values change nothing and
  // answer false.
  bool AdjustOrientation(int Orientation);
  // The platform bitmap of vxTBitmap storage (synchronised), or null.
  TVXPlatformBitmap* VclBitmap();

  // ---- notification and parameters ----
  void Changed();
  bool Modified() const { return fModified; }
  void SetModified(bool v);
  bool ParamsEnabled() const { return fParamsEnabled; }
  void SetParamsEnabled(bool v);
  TIOParams* Params() const { return fParamsEnabled ? fIOParams.get() : nullptr; }
  // Whether the format is in AllowedFormats; when not and AutoConvert, converts to the first
  // allowed format of the current format's preference list (or the highest allowed format).
  bool CheckFormat(TVXPixelFormatSet AllowedFormats, bool AutoConvert);

  const std::string& Filename() const { return fFilename; }
  void SetFilename(const std::string& v) { fFilename = v; }
  int FileType() const { return fFileType; }
  void SetFileType(int v) { fFileType = v; }
  TVXComponent* OwnerComponent() const { return fOwner; }
  void SetOwnerComponent(TVXComponent* o) { fOwner = o; }

  // ---- rendering attributes (drawing and grey stretching) ----
  TVXDitherMethod DefaultDitherMethod() const { return fDefaultDitherMethod; }
  void SetDefaultDitherMethod(TVXDitherMethod v) { fDefaultDitherMethod = v; }
  // Grey range stretched to 0..255 when drawn (equal values: off). For vx16g images they are
  // 16-bit levels.
  double BlackValue() const { return fBlackValue; }
  void SetBlackValue(double v) { fBlackValue = v; }
  double WhiteValue() const { return fWhiteValue; }
  void SetWhiteValue(double v) { fWhiteValue = v; }
  // Display adjustments applied while drawing, the pixels unchanged: ChannelOffset (index 0
  // red, 1 green, 2 blue) added when EnableChannelOffset, then Contrast (0 = off), then the
  // black/white stretch. Indexes 0..3 are stored; others read 0 and are not written.
  int32_t ChannelOffset(int Index) const { return Index >= 0 && Index < 4 ? fChannelOffset[Index] : 0; }
  void SetChannelOffset(int Index, int32_t v) {
    if (Index >= 0 && Index < 4) fChannelOffset[Index] = v;
  }
  bool EnableChannelOffset() const { return fEnableChannelOffset; }
  void SetEnableChannelOffset(bool v) { fEnableChannelOffset = v; }
  int32_t Contrast() const { return fContrast; }
  void SetContrast(int32_t v) { fContrast = v; }
  // When present and not empty, only the pixels inside it (in this bitmap's coordinates) are
  // adjusted and combined by the render operation. Owned by the bitmap; null: none.
  TVXMask* AdjustmentsMask() const { return fAdjustmentsMask.get(); }
  void SetAdjustmentsMask(std::unique_ptr<TVXMask> v) { fAdjustmentsMask = std::move(v); }
  int32_t CanvasCurrentAlpha() const { return fCanvasCurrentAlpha; }
  void SetCanvasCurrentAlpha(int32_t v) { fCanvasCurrentAlpha = v; }

  // Applies the BlackValue/WhiteValue stretch to the pixels of a vx8g, vx16g (16-bit levels) or
  // vx24RGB image for good and sets both values to 0; nothing when they are equal.
  void StretchValues();

  // ---- rendering into other bitmaps (bitmap_render.cpp, bitmap_draw.cpp) ----
  // Draws the source rectangle (xSrc, ySrc, dxSrc, dySrc) of this bitmap scaled into the
  // destination rectangle (xDst, yDst, dxDst, dyDst) of ABitmap, which must be vx24RGB (any other
  // destination is left alone). Parts of the destination rectangle outside ABitmap are clipped and
  // the source start moves by the rounded equivalent amount.
  // XLUT/YLUT (may be null) map destination columns and rows, counted from xDst/yDst, to source
  // columns and rows: a table with Data set is used as is (entries outside the source are taken
  // to its edge; a short table limits the columns or rows drawn); an empty one is built and,
  // unless FreeTables, handed back.
  // UpdRect (may be null) limits the destination pixels touched: Left..Right and Top..Bottom,
  // both inclusive (an exclusive paint rectangle passed as is repaints one extra column and row,
  // which is harmless).
  // Filter rfNone, or equal source and destination sizes, map pixels directly; any other filter
  // resamples the source into a temporary first (resample.h), which is then drawn 1:1.
  // Blending: with EnableAlpha and an alpha channel whose Full flag is clear, each pixel moves
  // towards the (operated) source by Trunc(Opacity x min(Transparency, alpha)) / 256; without
  // one, by Trunc(Transparency x Opacity) / 256 when Transparency < 255 or Opacity < 1. So full
  // alpha leaves 1/256 of the destination (255 over 0 gives 254). SolidBackground: the
  // destination's rows repeat, so a row whose source row equals the previous one's is copied.
  void RenderToTVXBitmap(TVXBitmap& ABitmap, TVXCoordTable* XLUT, TVXCoordTable* YLUT,
                         const TRect* UpdRect, int xDst, int yDst, int dxDst, int dyDst, int xSrc,
                         int ySrc, int dxSrc, int dySrc, bool EnableAlpha, bool SolidBackground,
                         int Transparency, TResampleFilter Filter, bool FreeTables,
                         TVXRenderOperation RenderOperation, double Opacity);
  // RenderToTVXBitmap with tables of its own, no update rectangle and no solid background.
  void RenderToTVXBitmapEx(TVXBitmap& Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc,
                           int dxSrc, int dySrc, bool bEnableAlpha = true, int Transparency = 255,
                           TResampleFilter Filter = rfNone, TVXRenderOperation RenderOperation = vxlNormal,
                           double Opacity = 1.0);
  // The same into a platform bitmap (rendered in place when it is 24-bit, else through a 24-bit
  // copy drawn back in its format).
  void RenderToTBitmap(TVXPlatformBitmap& ABitmap, TVXCoordTable* XLUT, TVXCoordTable* YLUT,
                       const TRect* UpdRect, int xDst, int yDst, int dxDst, int dyDst, int xSrc,
                       int ySrc, int dxSrc, int dySrc, bool EnableAlpha, bool SolidBackground,
                       int Transparency, TResampleFilter Filter, bool FreeTables,
                       TVXRenderOperation RenderOperation, double Opacity);
  void RenderToTBitmapEx(TVXPlatformBitmap& Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc,
                         int ySrc, int dxSrc, int dySrc, int Transparency = 255, TResampleFilter Filter = rfNone,
                         TVXRenderOperation RenderOperation = vxlNormal, double Opacity = 1.0);
  // Copies of the whole bitmap, of SrcRect (exclusive right and bottom, cut to the bitmap), or of
  // SrcRect scaled into DestRect through Filter; always with the alpha channel, vxlNormal,
  // transparency 255, opacity 1. An empty rectangle draws nothing.
  void DrawToTVXBitmap(TVXBitmap& Dest, int XDest, int YDest);
  void DrawToTVXBitmap(TVXBitmap& Dest, int XDest, int YDest, const TRect& SrcRect);
  void DrawToTVXBitmap(TVXBitmap& Dest, const TRect& DestRect, const TRect& SrcRect, TResampleFilter Filter);
  // A scaling copy of SrcRect into DestRect (exclusive right and bottom) that steps through the
  // source in 2.14 fixed point on the direct path, or resamples through Filter first; blended
  // with the alpha channel, Transparency and Opacity.
  void StretchRectTo(TVXBitmap& Dest, const TRect& DestRect, const TRect& SrcRect, TResampleFilter Filter = rfNone,
                     int Transparency = 255, double Opacity = 1.0);

  // ---- rendering onto a canvas (bitmap/canvas.h) ----
  // Renders with the alpha channel into the canvas area (xDst, yDst, dxDst, dyDst), cut to the
  // canvas and its clip rectangle.
  void RenderToCanvasWithAlpha(TVXCanvas& Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc,
                               int dxSrc, int dySrc, int Transparency = 255, TResampleFilter Filter = rfNone,
                               TVXRenderOperation RenderOperation = vxlNormal, double Opacity = 1.0);
  // Output for printing: the whole bitmap resampled to the destination size (1-bit images through
  // the 1-bit resampler), blended over BackgroundColor where it has alpha, with the gamma table
  // v' = clamp(Round((v/255)^(1/Gamma) x 255)) when Gamma is not 1 and above 0. MaintainAR fits
  // the image into the rectangle keeping its proportions, centred; BackgroundColor (unless clNone)
  // fills the rest of the rectangle. Filter rfNone samples the nearest pixels.
  void RenderToCanvas(TVXCanvas& DestCanvas, int xDst, int yDst, int dxDst, int dyDst, TResampleFilter Filter = rfNone,
                      double Gamma = 1.0, TColor BackgroundColor = clWhite, bool MaintainAR = false);
  void RenderToCanvas(TVXCanvas& DestCanvas, const TRect& DestRect, TResampleFilter Filter = rfNone,
                      double Gamma = 1.0, TColor BackgroundColor = clWhite, bool MaintainAR = false);
  // At natural size, no filter, white background; with alpha through RenderToCanvasWithAlpha.
  void DrawToCanvas(TVXCanvas& DestCanvas, int xDst, int yDst);
  void DrawToCanvasWithAlpha(TVXCanvas& DestCanvas, int xDst, int yDst, int Transparency = 255, double Opacity = 1.0);

  // ---- events ----
  TVXNotifyEvent OnChanged;
  TVXProgressEvent OnProgress;
  TVXRenderVirtualPixelEvent OnRenderVirtualPixel;
  void SetVirtualBitmapProvider(std::unique_ptr<TVXVirtualBitmapProvider> p) { fVirtualBitmapProvider = std::move(p); }

protected:
  bool CreateStorage();                 // steps of allocation after the size checks
  bool AllocateMemoryBlock(int64_t S);  // vxMemory contiguous, then fragments
  bool AllocateFragments();
  bool CreateFile(int64_t S);
  bool SetupTBitmap();                  // vxTBitmap; throws on formats the platform cannot hold
  void SyncTBitmap();                   // re-reads the platform bitmap's size and format
  void RebuildTBitmapCache();
  void PushPaletteToTBitmap();
  void UpdateCounts();                  // bit count, channels, row length from size and format
  void ReleaseWorkingRows();
  void UnmapRow(void* Buffer, int Row, bool Writable);
  void* RowAddress(int Row, bool keep);
  void CopyRowsFrom(TVXBitmap& Src);
  void CopyAttributesFrom(TVXBitmap& Src, bool AssignParams);
  void ResizeStored(int NewWidth, int NewHeight);
  void TakeBackAttributes(TVXBitmap& Tmp);
  void ConvertTo(TVXPixelFormat Value);        // memory and file storage: through a temporary copy
  void ConvertTBitmapTo(TVXPixelFormat Value);  // platform bitmap storage: the platform bitmap kept
  // Right-angle turns (bitmap_orient.cpp): a copy turned by a turn that swaps width and height,
  // stored like this bitmap (null when it cannot be allocated), and taking such a copy's pixels
  // over in place of this bitmap's own.
  std::unique_ptr<TVXBitmap> TurnedCopy(int Turn);
  void TakeTurned(TVXBitmap& Turned);
  void TurnBy(int Kind);

private:
  friend class TVXBitmapAccessGuard;
  std::unique_ptr<TVXFileBuffer> fmemmap;
  void* fWorkingMap = nullptr;
  int fWorkingRow = -1;
  bool fWorkingWritable = false;  // the working row was mapped with write access
  std::vector<TRGB> fRGBPalette;
  int32_t fPaletteUsed = 256;
  std::unique_ptr<TVXBitmap> fAlphaChannel;
  uint8_t* fMemory = nullptr;
  void* fRealMemory = nullptr;
  TVXPlatformBitmap* fBitmap = nullptr;  // owned unless fEncapsulatedFromTBitmap
  std::vector<uint8_t*> fBitmapScanlines;
  std::vector<void*> fScanlinesToUnMapPtr;
  std::vector<int> fScanlinesToUnMapRow;
  std::vector<bool> fScanlinesToUnMapWritable;
  TVXBitmapOrigin fOrigin = vxboBOTTOMLEFT;
  std::string fFilename;
  int32_t fFileType = 0;
  int32_t fWidth = 0, fHeight = 0, fBitCount = 0, fChannelCount = 0;
  int64_t fRowLen = 0;
  TVXPixelFormat fPixelFormat = vxnull;
  bool fIsAlpha = false;
  TVXLocation fLocation = vxFile;
  bool fFull = false;
  bool fEncapsulatedFromTBitmap = false, fEncapsulatedFromMemory = false;
  int64_t fMinFileSize = 0;
  int32_t fBitAlignment = 32;
  TVXMemoryAllocator fMemoryAllocator = vxmaAuto;
  bool fFullReallocate = true;
  bool fModified = false;
  int32_t fFragmentsCount = 0, fRowsPerFragment = 0;
  std::vector<void*> fFragments;
  std::unique_ptr<TVXVirtualBitmapProvider> fVirtualBitmapProvider;
  std::vector<uint8_t> fVirtualBitmapRowBuffer;
  bool fIsVirtual = false;
  std::unique_ptr<TIOParams, TVXBitmapParamsDeleter> fIOParams;
  bool fParamsEnabled = false;
  TVXComponent* fOwner = nullptr;
  TVXDitherMethod fDefaultDitherMethod = vxThreshold;
  double fBlackValue = 0, fWhiteValue = 0;
  int32_t fChannelOffset[4] = {0, 0, 0, 0};
  bool fEnableChannelOffset = false;
  int32_t fContrast = 0;
  std::unique_ptr<TVXMask> fAdjustmentsMask;
  int32_t fCanvasCurrentAlpha = -1;
};

// Sets a bitmap's Access for the lifetime of the guard and restores it afterwards (operations
// that overwrite every pixel make the destination write-only, so vxFile rows are not read back).
class TVXBitmapAccessGuard {
public:
  TVXBitmapAccessGuard(TVXBitmap& b, TVXDataAccess a) : fBmp(b), fOld(b.Access()) { b.SetAccess(a); }
  ~TVXBitmapAccessGuard() { fBmp.SetAccess(fOld); }
  TVXBitmapAccessGuard(const TVXBitmapAccessGuard&) = delete;
  TVXBitmapAccessGuard& operator=(const TVXBitmapAccessGuard&) = delete;

private:
  TVXBitmap& fBmp;
  TVXDataAccess fOld;
};

// Preference list of CheckFormat for a format (ends at the first vxnull).
const TVXPixelFormat* VXFormatPreferences(TVXPixelFormat pf);

}  // namespace vx
