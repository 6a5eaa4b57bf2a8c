// The JPEG reader's decode of one datastream (see jpeg_reader.h): header, markers, decoder
// settings, rows into the bitmap, and the end of the decode.
#include "codecs/jpeg/jpeg_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/math.h"
#include "bitmap/color_space.h"
#include "codecs/common/image_size.h"
#include "codecs/jpeg/jpeg_lib_internal.h"
#include "codecs/jpeg/jpeg_markers.h"
#include "codecs/common/resolution.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// Rows asked of libjpeg per call: enough for every upsampler to write straight into the rows
// given (a call for fewer rows than its output group makes libjpeg copy through its own buffer).
constexpr int kRowsPerCall = 16;
// What libjpeg may allocate beyond the budget of the image itself (a full-size progressive
// image keeps its coefficients: 2 bytes per sample).
constexpr size_t kLibjpegMemoryBase = size_t(64) << 20;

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

std::string JpegError(const TVXJpegDecoder& d) { return std::string("JPEG error: ") + d.Message; }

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

// Decodes the rows, at most Limit. Returns the rows produced; false in *Failed when libjpeg
// failed (the reason is given) or the read was stopped.
int DecodeRows(TVXJpegDecoder& d, TVXBitmap& Bitmap, TRowPath Path, bool Invert, int Limit, TProgressRec& Progress,
               TIOParams& P, bool* Failed) {
  jpeg_decompress_struct& info = d.Info;
  const int w = static_cast<int>(info.output_width);
  const int comps = info.output_components;
  const size_t bufferRow = size_t(w) * size_t(comps);
  std::vector<uint8_t> buffer(Path == rpDirect ? 0 : bufferRow * kRowsPerCall);
  JSAMPROW rows[kRowsPerCall];
  const TVXConvertColorFunction convert = VXGlobalSettings().ConvertColorFunction();
  const int inSpace = Path == rpCMYKToRGB ? vxcmsCMYK : vxcmsBGR;
  const int h = static_cast<int>(info.output_height);
  const double per1 = h > 0 ? 100.0 / h : 0;
  int r = 0, lastPer = -1;
  *Failed = false;
  TVXBitmapAccessGuard access(Bitmap, TVXDataAccess{vxdWrite});
  while (info.output_scanline < info.output_height && r < Limit) {
    if (VXAborted(Progress)) {
      *Failed = true;
      break;
    }
    const int n = std::min({kRowsPerCall, Limit - r, h - r});
    for (int i = 0; i < n; ++i) {
      rows[i] = Path == rpDirect ? static_cast<JSAMPROW>(Bitmap.ScanLine(r + i)) : buffer.data() + bufferRow * size_t(i);
      if (!rows[i]) {
        *Failed = true;
        VXAbort(Progress, "the image rows cannot be written");
        return r;
      }
    }
    JDIMENSION got = 0;
    if (!VXJpegReadRows(d, rows, JDIMENSION(n), &got)) {
      *Failed = true;
      VXAbort(Progress, JpegError(d));
      return r;
    }
    for (int i = 0; i < int(got); ++i) {
      if (Invert) Complement(rows[i], bufferRow);
      if (Path != rpDirect) {
        void* dest = Bitmap.ScanLine(r + i);
        if (!dest) {
          *Failed = true;
          VXAbort(Progress, "the image rows cannot be written");
          return r + i;
        }
        convert(rows[i], inSpace, dest, vxcmsBGR, w, &P);
      }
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

}  // namespace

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

// The decode itself; ReadJPEG adds the exception boundary.
static int Decode(TVXStream& Stream, TVXBitmap& Bitmap, const TVXJPEGReadOptions& O, TProgressRec& Progress,
                  TIOParams& P) {
  P.SetJPEG_WarningTot(0);
  P.SetJPEG_WarningCode(0);
  if (!VXJpegFindSOI(Stream)) {
    VXAbort(Progress, "no JPEG start of image within the first 150 bytes");
    return 0;
  }

  TDecoderHandle handle;
  TVXJpegDecoder& d = *handle.D;
  const size_t memory = kLibjpegMemoryBase + size_t(VXGlobalSettings().MaxImagePixels()) * 3;
  if (!VXJpegCreate(d, Progress.Aborting, memory)) {
    VXAbort(Progress, JpegError(d));
    return 0;
  }
  jpeg_decompress_struct& info = d.Info;
  jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(&info, JPEG_APP0 + m, 0xFFFF);

  int result = 0;
  if (O.Tables) {
    VXJpegAttach(d, *O.Tables);
    if (!VXJpegReadHeader(d, false, &result)) {
      VXAbort(Progress, JpegError(d));
      return 0;
    }
  }
  VXJpegAttach(d, Stream);
  if (!VXJpegReadHeader(d, true, &result)) {
    VXAbort(Progress, d.EmptyStream ? std::string("the JPEG file is empty") : JpegError(d));
    return 0;
  }

  // Resolution of the JFIF header: dots per inch, or per centimetre (unit 2).
  if (info.density_unit == 2) {
    P.SetDpiX(VXClampDpi(Trunc(info.X_density * 2.54)));
    P.SetDpiY(VXClampDpi(Trunc(info.Y_density * 2.54)));
  } else {
    P.SetDpiX(info.X_density);
    P.SetDpiY(info.Y_density);
  }
  const bool jfixOneByOne = info.X_density == 1 && info.Y_density == 1;

  const std::vector<TVXJpegSegment> segments = SavedSegments(info);
  VXJpegFillMarkerList(segments, P.JPEG_MarkerList());

  bool orient = false;
  if (O.ReadMetadata && P.GetMetaData()) {
    VXJpegLoadIPTCAndXMP(segments, P);
    if (false && jfixOneByOne) {  // Exif: until the block loader is merged
      const double f = P.EXIF_ResolutionUnit() == 3 ? 2.54 : 1.0;
      const double x = P.EXIF_XResolution(), y = P.EXIF_YResolution();
      P.SetDpiX(VXClampDpi(Trunc(x * f)));
      P.SetDpiY(VXClampDpi(Trunc(y * f)));
    }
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
  const bool rgbManaged = managed && !grey && !cmyk && !raw;
  if (O.HeaderOnly) {
    P.SetWidth(static_cast<int32_t>(info.image_width));
    P.SetHeight(static_cast<int32_t>(info.image_height));
  } else {
    const TVXPixelFormat pf = nativeGrey ? vx8g : nativeCMYK ? vxCMYK : vx24RGB;
    if (!VXJpegCalcOutput(d)) {
      failed = true;
      VXAbort(Progress, JpegError(d));
    } else if (!VXCheckImageSize(info.output_width, info.output_height, pf == vx8g ? 1 : pf == vxCMYK ? 4 : 3, Progress)) {
      failed = true;
    } else if (!VXJpegStart(d)) {
      failed = true;
      VXAbort(Progress, JpegError(d));
    } else {
      started = true;
      const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
      P.SetWidth(w);
      P.SetHeight(h);
      if (!Bitmap.Allocate(w, h, pf)) {
        failed = true;
        VXAbort(Progress, "not enough memory for the image");
      } else {
        const int limit = O.RowLimit < 0 ? h : O.RowLimit;
        const TRowPath path = (cmyk && !nativeCMYK) ? rpCMYKToRGB : rgbManaged ? rpManaged : rpDirect;
        Progress.per1 = h > 0 ? 100.0 / h : 0;
        rows = DecodeRows(d, Bitmap, path, cmyk && O.InvertCMYK, limit, Progress, P, &failed);
        if (!failed && rows < limit) {
          failed = true;
          VXAbort(Progress, "the JPEG data holds " + std::to_string(rows) + " of the " + std::to_string(limit) +
                                " rows wanted");
        }
      }
    }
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
  VXGuardReader(Progress, [&] { rows = Decode(Stream, Bitmap, Options, Progress, Params); });
  return rows;
}

int VXReadJPEGBuffer(const uint8_t* Data, size_t Size, const uint8_t* Tables, size_t TablesSize, TVXBitmap& Bitmap,
                     TVXJPEGReadOptions Options, TProgressRec& Progress, TIOParams& Params) {
  TVXMemoryStream data(Data, Size);
  TVXMemoryStream tables(Tables, TablesSize);
  Options.Tables = Tables && TablesSize > 0 ? &tables : nullptr;
  return ReadJPEG(data, Bitmap, Options, Progress, Params);
}

}  // namespace vx
