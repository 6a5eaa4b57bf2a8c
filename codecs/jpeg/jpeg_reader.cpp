// The JPEG reader's decode of one datastream (see jpeg_reader.h): header, markers, decoder
// settings, rows into the bitmap, and the end of the decode.
#include "codecs/jpeg/jpeg_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/math.h"
#include "bitmap/color_space.h"
#include "codecs/common/image_size.h"
#include "codecs/exif/exif_container.h"
#include "codecs/jpeg/jpeg_exif.h"
#include "codecs/jpeg/jpeg_lib_internal.h"
#include "codecs/jpeg/jpeg_markers.h"
#include "codecs/jpeg/jpeg_read_bands_internal.h"
#include "codecs/common/resolution.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// Rows asked of libjpeg per call: enough for every upsampler to write straight into the rows
// given (a call for fewer rows than its output group makes libjpeg copy through its own buffer).
constexpr int kRowsPerCall = 16;

// Destroys the decompression object on every way out.
struct TDecoderHandle {
  std::unique_ptr<TVXJpegDecoder> D = std::make_unique<TVXJpegDecoder>();
  ~TDecoderHandle() { VXJpegDestroy(*D); }
};

std::vector<TVXJpegSegment> SavedSegments(const jpeg_decompress_struct& info) {
  std::vector<TVXJpegSegment> segments;
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
    segments.push_back({static_cast<uint8_t>(m->marker), m->data, m->data_length});
  return segments;
}

bool ColorSpaceOf(J_COLOR_SPACE cs, TIOJPEGColorspace* Space, int* Samples) {
  switch (cs) {
    case JCS_GRAYSCALE: *Space = ioJPEG_GRAYLEV; *Samples = 1; return true;
    case JCS_RGB: *Space = ioJPEG_RGB; *Samples = 3; return true;
    case JCS_YCbCr: *Space = ioJPEG_YCbCr; *Samples = 3; return true;
    case JCS_CMYK: *Space = ioJPEG_CMYK; *Samples = 4; return true;
    case JCS_YCCK: *Space = ioJPEG_YCbCrK; *Samples = 4; return true;
    default: return false;
  }
}

J_DCT_METHOD DctMethodOf(TIOJPEGDctMethod m) {
  switch (m) {
    case ioJPEG_IFAST: return JDCT_IFAST;
    case ioJPEG_FLOAT: return JDCT_FLOAT;
    default: return JDCT_ISLOW;
  }
}

// The scale denominator: fixed, or for ioJPEG_AUTOCALC the largest reduction that still gives at
// least the wanted Width x Height.
int ScaleDenominator(const TIOParams& P, int64_t W, int64_t H) {
  switch (P.JPEG_Scale()) {
    case ioJPEG_HALF: return 2;
    case ioJPEG_QUARTER: return 4;
    case ioJPEG_EIGHTH: return 8;
    case ioJPEG_AUTOCALC:
      if (P.Width() < 1 || P.Height() < 1) return 1;
      for (int s : {8, 4, 2})
        if (W / s >= P.Width() && H / s >= P.Height()) return s;
      return 1;
    default: return 1;
  }
}

// Why libjpeg stopped: a stream that failed (the data then ended there), else libjpeg's message.
std::string JpegError(const TVXJpegDecoder& d) {
  if (d.ReadFailed) return std::string("the JPEG data could not be read: ") + d.ReadError;
  return std::string("JPEG error: ") + d.Message;
}

// How decoded rows reach the bitmap.
enum TRowPath {
  rpDirect,    // libjpeg writes the bitmap's rows (grey into vx8g, BGR into vx24RGB, raw YCbCr, CMYK into vxCMYK)
  rpManaged,   // BGR rows through the row colour conversion (colour management)
  rpCMYKToRGB  // CMYK rows converted into vx24RGB
};

// Complements every byte: CMYK that is not in the Adobe (complemented) form.
void Complement(uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
}

// Where a decode's rows go: the rows of the bitmap sized to the datastream, or a window of an
// image. Rows at fixed addresses (Row0 set) can be handed to libjpeg; other storage is written
// through ScanLine, one row at a time.
struct TRowTarget {
  TVXBitmap* Bitmap = nullptr;  // written through ScanLine when Row0 is null
  uint8_t* Row0 = nullptr;
  std::ptrdiff_t Step = 0;
  int64_t Width = 0, Height = 0;  // the target's size
  int64_t X = 0, Y = 0;           // where the decoded top-left pixel goes
  int Bpp = 3;
  bool Clip = false;  // rows outside the target are dropped (a window), not a failure

  // Pixel X of target row Y + R, or null when that row is outside the target (or cannot be had).
  uint8_t* Row(int64_t R) {
    const int64_t y = Y + R;
    if (y < 0 || y >= Height) return nullptr;
    if (Row0) return Row0 + y * Step + X * Bpp;
    auto* p = static_cast<uint8_t*>(Bitmap->ScanLine(static_cast<int>(y)));
    return p ? p + X * Bpp : nullptr;
  }
  // How many of W decoded pixels a row takes.
  int64_t Columns(int64_t W) const { return X < 0 ? 0 : std::clamp<int64_t>(Width - X, 0, W); }
};

// Decodes the rows, at most Limit, into T. Rows that T takes whole at fixed addresses are decoded
// in place; the others through Buffer (grown as needed). Returns the rows produced; true in
// *Failed when libjpeg failed (the reason is given) or the read was stopped.
int DecodeRows(TVXJpegDecoder& d, TRowTarget& T, TRowPath Path, bool Invert, int Limit, std::vector<uint8_t>& Buffer,
               TProgressRec& Progress, TIOParams& P, bool* Failed) {
  jpeg_decompress_struct& info = d.Info;
  const int w = static_cast<int>(info.output_width);
  const int comps = info.output_components;
  const size_t bufferRow = size_t(w) * size_t(comps);
  const int64_t cols = T.Columns(w);
  const bool inPlace = Path == rpDirect && T.Row0 && cols == w;
  if (Buffer.size() < bufferRow * kRowsPerCall) Buffer.resize(bufferRow * kRowsPerCall);
  JSAMPROW rows[kRowsPerCall];
  uint8_t* dest[kRowsPerCall];
  const TVXConvertColorFunction convert = VXGlobalSettings().ConvertColorFunction();
  const int inSpace = Path == rpCMYKToRGB ? vxcmsCMYK : vxcmsBGR;
  const int h = static_cast<int>(info.output_height);
  const double per1 = h > 0 ? 100.0 / h : 0;
  int r = 0, lastPer = -1;
  *Failed = false;
  while (info.output_scanline < info.output_height && r < Limit) {
    if (VXAborted(Progress)) {
      *Failed = true;
      break;
    }
    const int n = std::min({kRowsPerCall, Limit - r, h - r});
    for (int i = 0; i < n; ++i) {
      dest[i] = T.Row0 ? T.Row(r + i) : nullptr;
      rows[i] = inPlace && dest[i] ? dest[i] : Buffer.data() + bufferRow * size_t(i);
    }
    JDIMENSION got = 0;
    if (!VXJpegReadRows(d, rows, JDIMENSION(n), &got)) {
      *Failed = true;
      VXAbort(Progress, JpegError(d));
      return r;
    }
    for (int i = 0; i < int(got); ++i) {
      if (Invert) Complement(rows[i], bufferRow);
      if (rows[i] == dest[i]) continue;
      // ScanLine addresses may hold only until the next call: each is taken when its row is written.
      uint8_t* to = T.Row0 ? dest[i] : T.Row(r + i);
      if (!to) {
        if (T.Clip) continue;
        *Failed = true;
        VXAbort(Progress, "the image rows cannot be written");
        return r + i;
      }
      if (Path == rpDirect) std::memcpy(to, rows[i], size_t(cols) * size_t(comps));
      else convert(rows[i], inSpace, to, vxcmsBGR, int(cols), &P);
    }
    r += int(got);
    Progress.val += int32_t(got);
    if (got == 0) break;  // libjpeg produced nothing (cannot happen with a blocking source)
    const int per = static_cast<int>(Trunc(r * per1));
    if (per != lastPer && Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, per);
    lastPer = per;
  }
  return r;
}

// The source of a datastream: a stream from its position, or bytes in memory (none when both
// are unset).
struct TInput {
  TVXStream* Stream = nullptr;
  const uint8_t* Data = nullptr;
  size_t Size = 0;
};

void Attach(TVXJpegDecoder& d, const TInput& In) {
  if (In.Stream) VXJpegAttach(d, *In.Stream);
  else VXJpegAttachMemory(d, In.Data, In.Size);
}

// The table slots libjpeg holds a table in: bits 0-3 quantisation, 4-7 DC, 8-11 AC Huffman.
uint32_t TableSlots(const jpeg_decompress_struct& I) {
  uint32_t m = 0;
  for (int i = 0; i < NUM_QUANT_TBLS; ++i)
    if (I.quant_tbl_ptrs[i]) m |= 1u << i;
  for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
    if (I.dc_huff_tbl_ptrs[i]) m |= 1u << (4 + i);
    if (I.ac_huff_tbl_ptrs[i]) m |= 1u << (8 + i);
  }
  return m;
}

// Creates the decompression object with the markers the reader keeps; false after VXAbort.
bool Create(TVXJpegDecoder& d, TProgressRec& Progress) {
  if (!VXJpegCreate(d, Progress.Aborting, size_t(std::max<int64_t>(VXMemoryLeft(Progress), 0)))) {
    VXAbort(Progress, JpegError(d));
    return false;
  }
  jpeg_save_markers(&d.Info, JPEG_COM, 0xFFFF);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(&d.Info, JPEG_APP0 + m, 0xFFFF);
  return true;
}

// ---- what the data can describe, and what a decode holds ----

// The blocks libjpeg decodes for the first Rows rows of the image (full scale), over every
// component: its rows of samples those image rows need, in rows of 8 x 8 blocks.
int64_t BlocksOf(const jpeg_decompress_struct& I, int64_t Rows) {
  const int64_t vmax = std::max(1, I.max_v_samp_factor);
  int64_t total = 0;
  for (int c = 0; c < I.num_components; ++c) {
    const jpeg_component_info& k = I.comp_info[c];
    const int64_t sampleRows = (Rows * k.v_samp_factor + vmax - 1) / vmax;
    total += int64_t(k.width_in_blocks) * std::min<int64_t>(k.height_in_blocks, (sampleRows + DCTSIZE - 1) / DCTSIZE);
  }
  return total;
}

// The bytes of the datastream libjpeg has not taken yet: what its buffer holds and what follows
// in the stream; -1 when the stream cannot tell.
int64_t DataLeft(const TVXJpegDecoder& d, const TInput& In) {
  const int64_t buffered = int64_t(d.Source.bytes_in_buffer);
  if (!In.Stream) return buffered;
  try {
    return buffered + std::max<int64_t>(In.Stream->Size() - In.Stream->Position(), 0);
  } catch (...) {
    return -1;
  }
}

// Refuses (VXAbort) a datastream whose data left cannot code the blocks of the rows wanted even
// at the least a block can take: sequential Huffman coding gives every block a DC code and an
// end-of-block code of at least one bit each (kExpandJPEG: 64 samples for two bits); a progressive
// file's first DC scan gives every block a code of at least one bit (its AC scans may pass over
// thousands of blocks in one end-of-band run). Arithmetic coding can code a block in a small
// fraction of a bit: its data gives no bound and passes, held by the size check and the budget.
bool DataCanFill(const TVXJpegDecoder& d, const TInput& In, int RowLimit, TProgressRec& Progress) {
  const jpeg_decompress_struct& I = d.Info;
  const int64_t left = DataLeft(d, In);
  if (I.arith_code || left < 0) return true;
  const int64_t height = I.image_height;
  const int64_t rows = RowLimit < 0 ? height : std::min(height, int64_t(RowLimit) * std::max<int64_t>(1, I.scale_denom));
  const int64_t blocks = BlocksOf(I, rows);
  if (rows < 1 || I.image_width < 1 || blocks < 1) return true;
  // VXCheckDataCanFill counts decoded bytes: the blocks become so many bits per pixel of those
  // rows (rounded down, so that the bound stays a lower one).
  const int64_t bitsPerPixel = std::max<int64_t>(1, blocks * DCTSIZE2 * 8 / (int64_t(I.image_width) * rows));
  const int64_t expansion = I.progressive_mode ? 2 * kExpandJPEG : kExpandJPEG;
  return VXCheckDataCanFill(left, expansion, I.image_width, rows, int(std::min<int64_t>(bitsPerPixel, INT32_MAX)), Progress);
}

// The coefficients libjpeg keeps of every block when the file has several scans (progressive, or
// components in scans of their own): a JBLOCK a block, each component's blocks rounded up to whole
// MCUs. 0 for a single interleaved scan, which is decoded an MCU row at a time.
int64_t CoefficientBytes(const jpeg_decompress_struct& I) {
  if (!I.progressive_mode && I.comps_in_scan >= I.num_components) return 0;
  int64_t total = 0;
  for (int c = 0; c < I.num_components; ++c) {
    const jpeg_component_info& k = I.comp_info[c];
    const int64_t h = std::max(1, k.h_samp_factor), v = std::max(1, k.v_samp_factor);
    total += (int64_t(k.width_in_blocks) + h - 1) / h * h * ((int64_t(k.height_in_blocks) + v - 1) / v * v) *
             int64_t(sizeof(JBLOCK));
  }
  return total;
}

// The row buffers of a decode, libjpeg's and the reader's: some four block rows of every component
// at the image's width (its main, upsampling and context buffers) and kRowsPerCall output rows.
int64_t WorkingBytes(const jpeg_decompress_struct& I) {
  const int64_t w = I.image_width;
  return w * I.num_components * std::max(1, I.max_v_samp_factor) * DCTSIZE * 4 + w * 4 * kRowsPerCall;
}

// Claims on the load's memory budget, given back when the decode ends but for what is kept.
class TMemoryClaim {
public:
  explicit TMemoryClaim(TProgressRec& P) : fP(P) {}
  ~TMemoryClaim() { VXReleaseMemory(fP, fBytes); }
  TMemoryClaim(const TMemoryClaim&) = delete;
  TMemoryClaim& operator=(const TMemoryClaim&) = delete;
  bool Claim(int64_t Bytes, const char* What) {
    if (!VXClaimMemory(fP, Bytes, What)) return false;
    fBytes += Bytes;
    return true;
  }
  // Bytes of what was claimed outlast the decode (the image).
  void Keep(int64_t Bytes) { fBytes -= Bytes; }

private:
  TProgressRec& fP;
  int64_t fBytes = 0;
};

// Whether a decode may start: the data can describe the image, and the image (ImageBytes; 0 when
// it goes into a window), the coefficients and the row buffers fit the load's memory budget
// together. The image's claim is kept, the others' last for the decode. libjpeg's whole-image
// arrays are held to what it claimed and what the budget leaves. False after VXAbort.
bool AdmitDecode(TVXJpegDecoder& d, const TInput& Data, int RowLimit, int64_t ImageBytes, TMemoryClaim& Claim,
                 TProgressRec& Progress) {
  const int64_t coefficients = CoefficientBytes(d.Info), working = WorkingBytes(d.Info);
  if (!DataCanFill(d, Data, RowLimit, Progress) || !Claim.Claim(ImageBytes, "the JPEG image") ||
      !Claim.Claim(coefficients, "the coefficients of the JPEG image") ||
      !Claim.Claim(working, "the row buffers of the JPEG decoder"))
    return false;
  Claim.Keep(ImageBytes);
  VXJpegLimitMemory(d, coefficients + working + VXMemoryLeft(Progress));
  return true;
}

// Decodes the started datastream in bands of restart intervals on the threads the budget gives,
// straight into T's rows, when the caller found its rows written as libjpeg gives them (into the
// image's own rows, no conversion, no colour management, the whole image of a datastream without
// a tables datastream), the file allows it, and the bytes of the datastream and the bands'
// decoders fit the memory budget. True when the image is decoded (d is left started, its rows not
// read: the caller ends it with jpeg_abort_decompress); false with *Stopped clear when the caller
// is to decode the rows with d (any rows written are written again), with *Stopped set when the
// load was stopped.
bool TryBands(TVXJpegDecoder& d, const TInput& Data, int64_t SoiAt, const TRowTarget& T, TMemoryClaim& Claim,
              TProgressRec& Progress, bool* Stopped) {
  *Stopped = false;
  const jpeg_decompress_struct& info = d.Info;
  if (!T.Row0 || T.X != 0 || T.Y != 0 || T.Width != info.output_width || T.Height != info.output_height) return false;
  const int threads = VXGlobalSettings().ThreadsFor(info.output_width, info.output_height);
  const int bands = VXJpegBandCount(info, threads);
  if (bands < 2) return false;
  // The datastream's bytes (a stream's, read into memory) and the row buffers of a band decoder a
  // thread.
  int64_t size = int64_t(Data.Size);
  try {
    if (Data.Stream) size = SoiAt < 0 ? -1 : Data.Stream->Size() - SoiAt;
  } catch (...) {
    return false;
  }
  if (size < 4) return false;
  const int64_t need = (Data.Stream ? size : 0) + std::min(bands, threads) * WorkingBytes(info);
  if (need > VXMemoryLeft(Progress) || !Claim.Claim(need, "the bands of the JPEG decode")) return false;
  std::vector<uint8_t> bytes;
  const uint8_t* file = Data.Data;
  if (Data.Stream) {
    TVXStream& s = *Data.Stream;
    int64_t back = -1;
    try {
      back = s.Position();
      bytes.resize(size_t(size));
      s.Seek(SoiAt, soBeginning);
      s.ReadBuffer(bytes.data(), size);
      s.Seek(back, soBeginning);
    } catch (...) {
      // libjpeg goes on reading from where it was
      try {
        if (back >= 0) s.Seek(back, soBeginning);
      } catch (...) {
      }
      return false;
    }
    file = bytes.data();
  }
  TVXJpegBandTarget target;
  target.Row0 = T.Row0;
  target.Step = T.Step;
  switch (VXJpegDecodeBands(info, file, size_t(size), bands, threads, target, size_t(WorkingBytes(info)) + (1u << 20),
                            Progress)) {
    case TVXJpegBands::Done: return true;
    case TVXJpegBands::Stopped: *Stopped = true; return false;
    case TVXJpegBands::Failed: return false;
  }
  return false;
}

}  // namespace

int VXJpegScanLimit(int64_t Blocks) {
  return int(std::clamp<int64_t>(kVXJpegScanWork / std::max<int64_t>(Blocks, 1), kVXJpegMinScans, kVXJpegMaxScans));
}

TVXJPEGReadOptions TVXJPEGReadOptions::File(const TIOParams& Params, bool HeaderOnly) {
  TVXJPEGReadOptions o;
  o.NativePixelFormat = Params.NativePixelFormat();
  o.HeaderOnly = HeaderOnly;
  return o;
}

TVXJPEGReadOptions TVXJPEGReadOptions::TIFFStrip(TVXStream* Tables, bool NativePixelFormat, bool RawColor) {
  TVXJPEGReadOptions o;
  o.Tables = Tables;
  o.NativePixelFormat = NativePixelFormat;
  o.ReleaseICCTransform = false;
  o.InvertCMYK = true;
  o.ReadMetadata = false;
  o.RawColor = RawColor;
  return o;
}

TVXJPEGReadOptions TVXJPEGReadOptions::OldStyleTIFF(int RowLimit, bool ReadICC) {
  TVXJPEGReadOptions o;
  o.RowLimit = RowLimit;
  o.ReadICC = ReadICC;
  o.ReadMetadata = false;
  return o;
}

// The decode of one datastream by the created decoder d, which it leaves for another datastream
// only through jpeg_abort_decompress; ReadJPEG and TVXJPEGSequence add the exception boundary.
// With a Window of the pixel format the datastream decodes to, the rows go there (*InWindow set).
static int Decode(TVXJpegDecoder& d, const TInput& Tables, TInput Data, TVXBitmap& Bitmap, const TVXJPEGWindow* Window,
                  bool* InWindow, std::vector<uint8_t>& Buffer, const TVXJPEGReadOptions& O, TProgressRec& Progress,
                  TIOParams& P) {
  P.SetJPEG_WarningTot(0);
  P.SetJPEG_WarningCode(0);
  if (InWindow) *InWindow = false;
  bool soi = false;
  int64_t soiAt = -1;  // the stream's position of the SOI
  if (Data.Stream) {
    soi = VXJpegFindSOI(*Data.Stream);
    if (soi) soiAt = Data.Stream->Position();
  } else {
    const size_t at = VXJpegFindSOI(Data.Data, Data.Size);
    soi = at < Data.Size;
    if (soi) {
      Data.Data += at;
      Data.Size -= at;
    }
  }
  if (!soi) {
    VXAbort(Progress, "no JPEG start of image within the first 150 bytes");
    return 0;
  }
  d.Aborting = Progress.Aborting;
  d.ReadFailed = false;
  jpeg_decompress_struct& info = d.Info;

  int result = 0;
  if (Tables.Stream || Tables.Size > 0) {
    Attach(d, Tables);
    if (!VXJpegReadHeader(d, false, &result)) {
      VXAbort(Progress, JpegError(d));
      return 0;
    }
  }
  Attach(d, Data);
  d.MaxScans = kVXJpegMaxScans;
  if (!VXJpegReadHeader(d, true, &result)) {
    VXAbort(Progress, d.EmptyStream && !d.ReadFailed ? std::string("the JPEG file is empty") : JpegError(d));
    return 0;
  }
  d.MaxScans = VXJpegScanLimit(BlocksOf(info, info.image_height));

  // Resolution of the JFIF header: dots per inch, or per centimetre (unit 2).
  if (info.density_unit == 2) {
    P.SetDpiX(VXClampDpi(Trunc(info.X_density * 2.54)));
    P.SetDpiY(VXClampDpi(Trunc(info.Y_density * 2.54)));
  } else {
    P.SetDpiX(info.X_density);
    P.SetDpiY(info.Y_density);
  }
  const bool jfifOneByOne = info.X_density == 1 && info.Y_density == 1;

  const std::vector<TVXJpegSegment> segments = SavedSegments(info);
  VXJpegFillMarkerList(segments, P.JPEG_MarkerList());

  bool orient = false;
  if (O.ReadMetadata && P.GetMetaData()) {
    VXJpegLoadIPTCAndXMP(segments, P);
    // Without a JFIF resolution (1 x 1, or no JFIF header) the Exif one serves. The Exif block
    // loader gives it per inch already, whatever unit the block states.
    if (VXJpegLoadExif(segments, P) && jfifOneByOne) VXExifResolutionToDpi(P);
    orient = P.JPEG_EnableAdjustOrientation() && !O.HeaderOnly;
  }
  if (O.ReadICC) {
    const std::vector<uint8_t> icc = VXJpegICCProfile(segments);
    if (!icc.empty()) P.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size());
  }
  const bool managed = P.HasInputICCProfile() && VXGlobalSettings().EnableCMS();

  TIOJPEGColorspace space = ioJPEG_YCbCr;
  int samples = 3;
  if (!ColorSpaceOf(info.jpeg_color_space, &space, &samples)) {
    VXAbort(Progress, "unsupported JPEG colour space (" + std::to_string(info.num_components) + " components)");
    return 0;
  }
  const bool raw = O.RawColor && info.jpeg_color_space == JCS_YCbCr;
  const bool cmyk = samples == 4;
  const bool grey = samples == 1;
  const bool nativeGrey = grey && O.NativePixelFormat;
  const bool nativeCMYK = cmyk && O.NativePixelFormat;
  info.out_color_space = grey ? (nativeGrey ? JCS_GRAYSCALE : JCS_EXT_BGR) : cmyk ? JCS_CMYK : raw ? JCS_YCbCr : JCS_EXT_BGR;
  info.dct_method = DctMethodOf(P.JPEG_DCTMethod());
  P.SetJPEG_ColorSpace(space);
  P.SetSamplesPerPixel(samples);
  P.SetBitsPerSample(8);
  P.SetImageCount(1);
  P.FreeColorMap();
  P.SetJPEG_Progressive(info.progressive_mode != 0);
  P.SetOriginalWidth(static_cast<int32_t>(info.image_width));
  P.SetOriginalHeight(static_cast<int32_t>(info.image_height));

  const int scale = ScaleDenominator(P, info.image_width, info.image_height);
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(scale);
  P.SetJPEG_Scale_Used(scale);

  int rows = 0;
  bool failed = false;
  bool started = false;
  TMemoryClaim claim(Progress);
  const bool rgbManaged = managed && !grey && !cmyk && !raw;
  if (O.HeaderOnly) {
    P.SetWidth(static_cast<int32_t>(info.image_width));
    P.SetHeight(static_cast<int32_t>(info.image_height));
  } else {
    const TVXPixelFormat pf = nativeGrey ? vx8g : nativeCMYK ? vxCMYK : vx24RGB;
    const int bpp = pf == vx8g ? 1 : pf == vxCMYK ? 4 : 3;
    const bool inWindow = Window && Window->Format == pf && !orient;
    if (!VXJpegCalcOutput(d)) {
      failed = true;
      VXAbort(Progress, JpegError(d));
    } else if (!VXCheckImageSize(info.output_width, info.output_height, bpp, Progress) ||
               !AdmitDecode(d, Data, O.RowLimit, inWindow ? 0 : int64_t(info.output_width) * info.output_height * bpp,
                            claim, Progress)) {
      failed = true;
    } else if (!VXJpegStart(d)) {
      failed = true;
      VXAbort(Progress, JpegError(d));
    } else {
      started = true;
      const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
      P.SetWidth(w);
      P.SetHeight(h);
      TRowTarget target;
      target.Bpp = bpp;
      std::optional<TVXBitmapAccessGuard> access;
      if (inWindow) {
        if (InWindow) *InWindow = true;
        target.Row0 = Window->Row0;
        target.Step = Window->Step;
        target.Width = Window->Width;
        target.Height = Window->Height;
        target.X = Window->X;
        target.Y = Window->Y;
        target.Clip = true;
      } else if (Bitmap.Allocate(w, h, pf)) {
        target.Bitmap = &Bitmap;
        target.Row0 = Bitmap.RowBlock(target.Step);
        target.Width = w;
        target.Height = h;
        access.emplace(Bitmap, TVXDataAccess{vxdWrite});
      } else {
        failed = true;
        VXAbort(Progress, "not enough memory for the image");
      }
      if (!failed) {
        const int limit = O.RowLimit < 0 ? h : O.RowLimit;
        const TRowPath path = (cmyk && !nativeCMYK) ? rpCMYKToRGB : rgbManaged ? rpManaged : rpDirect;
        Progress.per1 = h > 0 ? 100.0 / h : 0;
        const bool bandable = !inWindow && !managed && path == rpDirect && !(cmyk && O.InvertCMYK) && O.RowLimit < 0 &&
                              !Tables.Stream && Tables.Size == 0 && !raw;
        if (bandable && TryBands(d, Data, soiAt, target, claim, Progress, &failed)) rows = h;
        else if (!failed) rows = DecodeRows(d, target, path, cmyk && O.InvertCMYK, limit, Buffer, Progress, P, &failed);
        if (!failed && rows < limit) {
          failed = true;
          VXAbort(Progress, "the JPEG data holds " + std::to_string(rows) + " of the " + std::to_string(limit) +
                                " rows wanted");
        }
      }
    }
  }

  // A stream that failed ended the data early: libjpeg padded what was missing, but the image is
  // not what the file holds.
  if (d.ReadFailed && !failed) {
    failed = true;
    VXAbort(Progress, JpegError(d));
  }

  // The end: the colour transform this decode built, libjpeg's end of the image, its warnings.
  if (O.ReleaseICCTransform && managed && P.InputICCProfile()->FreeTransform()) {
    for (int i = P.JPEG_MarkerList().Count() - 1; i >= 0; --i)
      if (P.JPEG_MarkerList().MarkerType(i) == JPEG_APP2) P.JPEG_MarkerList().DeleteMarker(i);
  }
  if (started) {
    // A decode stopped before its last row (an error, the row limit, a stopped load) is ended
    // with jpeg_abort_decompress: jpeg_finish_decompress would fail on the rows not read.
    if (!failed && info.output_scanline >= info.output_height) {
      if (!VXJpegFinish(d)) {
        failed = true;
        VXAbort(Progress, JpegError(d));
      }
    } else {
      jpeg_abort_decompress(&info);
    }
  }
  if (d.Warnings > 0) {
    P.SetJPEG_WarningTot(d.Warnings);
    P.SetJPEG_WarningCode(d.LastWarning);
  }
  if (orient && !failed && P.EXIF_Orientation() != 1) {
    if (Bitmap.AdjustOrientation(P.EXIF_Orientation())) {
      P.SetEXIF_Orientation(1);
      P.SetWidth(Bitmap.Width());
      P.SetHeight(Bitmap.Height());
    }
  }
  return rows;
}

int ReadJPEG(TVXStream& Stream, TVXBitmap& Bitmap, const TVXJPEGReadOptions& Options, TProgressRec& Progress,
             TIOParams& Params) {
  int rows = 0;
  VXGuardReader(Progress, [&] {
    TDecoderHandle handle;
    if (!Create(*handle.D, Progress)) return;
    TInput tables, data;
    tables.Stream = Options.Tables;
    data.Stream = &Stream;
    std::vector<uint8_t> buffer;
    rows = Decode(*handle.D, tables, data, Bitmap, nullptr, nullptr, buffer, Options, Progress, Params);
  });
  return rows;
}

int VXReadJPEGBuffer(const uint8_t* Data, size_t Size, const uint8_t* Tables, size_t TablesSize, TVXBitmap& Bitmap,
                     TVXJPEGReadOptions Options, TProgressRec& Progress, TIOParams& Params) {
  TVXJPEGSequence sequence(Tables, TablesSize, Options);
  return sequence.Read(Data, Size, nullptr, Bitmap, nullptr, Progress, Params);
}

TVXJPEGSequence::TVXJPEGSequence(const uint8_t* Tables, size_t TablesSize, const TVXJPEGReadOptions& Options)
    : fTables(Tables), fTablesSize(Tables ? TablesSize : 0), fOptions(Options) {
  fOptions.Tables = nullptr;
}

TVXJPEGSequence::~TVXJPEGSequence() {
  if (fDecoder) VXJpegDestroy(*fDecoder);
}

int TVXJPEGSequence::Read(const uint8_t* Data, size_t Size, const TVXJPEGWindow* Window, TVXBitmap& Bitmap,
                          bool* InWindow, TProgressRec& Progress, TIOParams& Params) {
  if (InWindow) *InWindow = false;
  int rows = 0;
  VXGuardReader(Progress, [&] {
    TInput tables;
    tables.Data = fTables;
    tables.Size = fTablesSize;
    if (!fDecoder) {
      auto d = std::make_unique<TVXJpegDecoder>();
      if (!Create(*d, Progress)) {
        VXJpegDestroy(*d);
        return;
      }
      fDecoder = std::move(d);
      // The slots the tables datastream fills; its errors are reported by the reads.
      int result = 0;
      if (fTablesSize > 0) {
        Attach(*fDecoder, tables);
        VXJpegReadHeader(*fDecoder, false, &result);
        jpeg_abort_decompress(&fDecoder->Info);
      }
      fTableSlots = TableSlots(fDecoder->Info);
    }
    TInput data;
    data.Data = Data;
    data.Size = Size;
    rows = Decode(*fDecoder, tables, data, Bitmap, Window, InWindow, fBuffer, fOptions, Progress, Params);
  });
  if (fDecoder) {
    jpeg_abort_decompress(&fDecoder->Info);
    // A table of this datastream's own in a slot the tables leave empty would serve the next.
    if ((TableSlots(fDecoder->Info) & ~fTableSlots) != 0) {
      VXJpegDestroy(*fDecoder);
      fDecoder.reset();
    }
  }
  return rows;
}

}  // namespace vx
