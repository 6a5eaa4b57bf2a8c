#pragma once
// The JPEG reader, over the system libjpeg (libjpeg-turbo, 6b API). libjpeg does the entropy
// decoding, the inverse DCT (scaled by 1/2, 1/4 or 1/8 when asked), upsampling and the YCbCr and
// YCCK conversions; this reader feeds it the stream, turns its errors into the abort flag, keeps
// its markers, chooses the decoder settings and writes the decoded rows into the bitmap.
//
// Files: JPEG/JFIF, baseline, progressive, arithmetic-coded, with restart markers; grey, RGB,
// YCbCr, CMYK and YCCK. The SOI is looked for within the first 150 bytes from the stream's
// position (a JPEG preceded by a little other data still loads).
//
// Pixel formats: vx24RGB; with the native option grey files are vx8g and CMYK/YCCK files vxCMYK
// (Adobe form: the complemented inks, as vxCMYK holds them). Colour rows are decoded straight into
// the bitmap's blue-green-red rows; CMYK into vx24RGB and colour-managed rows go through one row
// buffer and the row colour conversion (codecs/common/convert_color.h), and so do the rows of a
// bitmap not held in one block of memory (written one at a time through ScanLine).
//
// Threads: a sequential file of one scan whose restart markers fall at whole MCU rows is decoded
// in bands of restart intervals on the threads the budget gives (ThreadsFor of the image), when
// libjpeg's rows go straight into the bitmap (no colour management or conversion, full size, the
// whole image): the rows, warnings and failures are those of one thread, which decodes the file
// again when a band warns or fails (codecs/jpeg/jpeg_read_bands_internal.h).
//
// Parameters filled: Width/Height (decoded size), OriginalWidth/OriginalHeight, BitsPerSample,
// SamplesPerPixel, ImageCount, DpiX/DpiY (JFIF density, else the Exif resolution), the JPEG_
// group (colour space, progressive, scale used, warning count and last code, markers), and, with
// GetMetaData, IPTC_Info (APP13), XMP_Info (APP1), the Exif fields and thumbnail (APP1) and the
// input ICC profile (APP2 chunks). Inputs: JPEG_Scale (with Width/Height as the wanted size for
// ioJPEG_AUTOCALC), JPEG_DCTMethod, JPEG_GetExifThumbnail, JPEG_EnableAdjustOrientation,
// NativePixelFormat, GetMetaData.
//
// Failure: libjpeg's errors end the read with the abort flag and libjpeg's message as the reason
// ("JPEG error: ..."), keeping the rows decoded so far; its warnings (a premature end of the data,
// which libjpeg pads) only count in JPEG_WarningTot. Before libjpeg allocates its buffers the
// declared size passes VXCheckImageSize, and the data left must be able to code every block of the
// image (VXCheckDataCanFill: a Huffman-coded block takes at least two 1-bit codes, one in a
// progressive file's DC scan; arithmetic-coded data has no such bound); a file that passes and
// ends early still loads padded, with the warning. The image is claimed from the load's memory
// budget (VXClaimMemory; the claim stays with it), and for the decode the row buffers and, for a
// file of several scans, the coefficients libjpeg keeps of every block; libjpeg's whole-image
// arrays are held to the budget. A file may hold at most VXJpegScanLimit scans.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// The most scans a file may hold. Each scan passes over every block of its components, so a small
// file of many scans would otherwise keep the decoder busy for minutes: a file of Blocks blocks
// may hold as many scans as make kVXJpegScanWork block visits, at least kVXJpegMinScans (a
// progressive file has a few dozen useful scans) and at most kVXJpegMaxScans.
constexpr int kVXJpegMaxScans = 1000;
constexpr int kVXJpegMinScans = 40;
constexpr int64_t kVXJpegScanWork = int64_t(1) << 21;
int VXJpegScanLimit(int64_t Blocks);

// How one datastream is read: the reader options, in the order the table of uses gives them.
// The named constructors below give the settings of each use.
struct TVXJPEGReadOptions {
  // An abbreviated datastream holding only tables (a TIFF file's JPEGTables), read before the
  // data stream; null for none. Its position is where its SOI is.
  TVXStream* Tables = nullptr;
  // Grey into vx8g and CMYK into vxCMYK instead of vx24RGB.
  bool NativePixelFormat = false;
  // The rows wanted; negative means all rows of the image. Fewer decoded rows than this aborts.
  int RowLimit = -1;
  // Load the APP2 ICC profile into the parameters' input profile before decoding.
  bool ReadICC = true;
  // At the end, free the colour transform the decode built (the profile then counts as applied);
  // when clear, the transform stays in the profile for the following strips.
  bool ReleaseICCTransform = true;
  // The CMYK data is not in Adobe (complemented) form: every ink byte is complemented.
  bool InvertCMYK = false;
  // Interpret the Exif, IPTC and XMP markers (and the thumbnail request) when GetMetaData is set.
  bool ReadMetadata = true;
  // Leave YCbCr data unconverted: the rows hold the three components in file order.
  bool RawColor = false;
  // Read the header and markers, set the size, decode nothing.
  bool HeaderOnly = false;

  // A whole JPEG file.
  static TVXJPEGReadOptions File(const TIOParams& Params, bool HeaderOnly = false);
  // A strip or tile of a new-style JPEG TIFF: Tables from JPEGTables (or null), RawColor when tables
  // exist and the photometric interpretation is RGB.
  static TVXJPEGReadOptions TIFFStrip(TVXStream* Tables, bool NativePixelFormat, bool RawColor);
  // An old-style JPEG TIFF: at most RowLimit rows (RowsPerStrip; negative for all), the ICC
  // profile only when the datastream is the whole image (no strip byte counts).
  static TVXJPEGReadOptions OldStyleTIFF(int RowLimit, bool ReadICC);
};

// Reads the JPEG datastream at Stream's position into Bitmap. Fails through Progress (abort flag
// and reason); never throws. Returns the number of rows decoded (0 for a header-only read).
int ReadJPEG(TVXStream& Stream, TVXBitmap& Bitmap, const TVXJPEGReadOptions& Options,
             TProgressRec& Progress, TIOParams& Params);

// The same over a datastream held in memory (a TIFF strip or tile, a DICOM frame), with an
// optional tables datastream (TablesSize 0 for none). The bytes are read in place, not copied.
int VXReadJPEGBuffer(const uint8_t* Data, size_t Size, const uint8_t* Tables, size_t TablesSize,
                     TVXBitmap& Bitmap, TVXJPEGReadOptions Options, TProgressRec& Progress,
                     TIOParams& Params);

// A part of an image in memory that a datastream is decoded into in place: the image's rows lie
// Step bytes apart from Row0 (TVXBitmap::RowBlock), it is Width x Height pixels of Format, and the
// datastream's top-left pixel goes to (X, Y). Decoded rows and columns outside the image are
// dropped.
struct TVXJPEGWindow {
  uint8_t* Row0 = nullptr;
  std::ptrdiff_t Step = 0;
  int64_t Width = 0, Height = 0;
  TVXPixelFormat Format = vx24RGB;
  int64_t X = 0, Y = 0;
};

struct TVXJpegDecoder;

// Reads datastreams held in memory one after another (the strips or tiles of one TIFF image) with
// one libjpeg decompressor, as VXReadJPEGBuffer reads each: the tables datastream is read before
// every datastream, and a datastream that leaves a table where the tables datastream has none
// gets the next one a new decompressor, so that no datastream sees another's tables.
class TVXJPEGSequence {
public:
  // The tables (TablesSize 0 for none) must stay in place while the sequence is used.
  TVXJPEGSequence(const uint8_t* Tables, size_t TablesSize, const TVXJPEGReadOptions& Options);
  ~TVXJPEGSequence();
  TVXJPEGSequence(const TVXJPEGSequence&) = delete;
  TVXJPEGSequence& operator=(const TVXJPEGSequence&) = delete;

  // Reads the datastream at Data. With a Window whose Format is the pixel format the datastream
  // decodes to, its rows go straight into the window and *InWindow is set; otherwise (no window,
  // another pixel format) into Bitmap, sized to the datastream. Returns the rows decoded; fails
  // through Progress as VXReadJPEGBuffer does.
  int Read(const uint8_t* Data, size_t Size, const TVXJPEGWindow* Window, TVXBitmap& Bitmap, bool* InWindow,
           TProgressRec& Progress, TIOParams& Params);

private:
  const uint8_t* fTables;
  size_t fTablesSize;
  TVXJPEGReadOptions fOptions;
  std::unique_ptr<TVXJpegDecoder> fDecoder;
  uint32_t fTableSlots = 0;  // the table slots the tables datastream fills (a bit each)
  std::vector<uint8_t> fBuffer;  // rows that do not go straight into their place
};

// The registry's read function: a whole file (Exif thumbnail request, orientation, metadata);
// Preview reads the header only.
void VXReadJPEG(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                bool Preview);

}  // namespace vx
