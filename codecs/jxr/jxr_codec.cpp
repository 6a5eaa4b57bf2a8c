// The JPEG XR / HD Photo adapter (libjxr): the first frame, converted by the library's own format
// converter to 8-bit RGB, or RGBA when the file's pixel format carries alpha, decoded in a child
// process (codecs/adapters/child_decode.h); the picture as stored, turned by the file's
// transformation when EnableAdjustOrientation asks for it. The file's directory (its descriptive
// tags, its Exif and GPS directories) fills the EXIF_ fields as an Exif block does.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"
#include "codecs/jxr/jxr_codec.h"
#include "codecs/adapters/child_decode.h"
#include "codecs/adapters/codec_output.h"
#include "codecs/exif/exif_container.h"

// libjxr's header comes last (see jxrlib_private.h).
#include "codecs/jxr/jxrlib_private.h"

namespace vx {

namespace {

// "II", 0xBC, version 0 or 1: the JPEG XR file header.
bool ProbeJXR(const uint8_t* h, size_t n) { return n >= 4 && h[0] == 'I' && h[1] == 'I' && h[2] == 0xBC && h[3] <= 1; }

std::string JXRVersion() { return "1.2"; }  // the library reports no version at run time; Debian's jxrlib

// libjxr measures the Exif and GPS directories the first directory points to, following each
// Exif, GPS or Interoperability pointer it meets in them without a bound: a directory pointing
// back at itself or at one before ends the process (its stack runs out). The directories are
// walked here as Exif has them (the Exif directory may point to an Interoperability directory,
// nothing else points further), each within the data and each pointer a single LONG; "" when
// they are, else the fault. Tag: the pointer's tag that led to the directory at Dir.
std::string JXRSubDirectoryFault(const uint8_t* Data, size_t Size, uint64_t Dir, uint16_t Tag) {
  char text[80];
  if (Dir + 2 > Size || Dir + 2 + uint64_t(VXGetU16LE(Data + Dir)) * 12 > Size) {
    std::snprintf(text, sizeof text, "the directory of tag 0x%04X runs past the end of the data", unsigned(Tag));
    return text;
  }
  const uint32_t count = VXGetU16LE(Data + Dir);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = Data + Dir + 2 + uint64_t(i) * 12;
    const uint16_t tag = VXGetU16LE(e), type = VXGetU16LE(e + 2);
    if (tag != 0x8769 && tag != 0x8825 && tag != 0xA005) continue;
    if (Tag == 0x8769 && tag == 0xA005 && type == 4 && VXGetU32LE(e + 4) == 1) {
      const std::string fault = JXRSubDirectoryFault(Data, Size, VXGetU32LE(e + 8), tag);
      if (!fault.empty()) return fault;
      continue;
    }
    std::snprintf(text, sizeof text, "damaged metadata entry (tag 0x%04X)", unsigned(tag));
    return text;
  }
  return "";
}

// libjxr asserts, ending the process, when a descriptive-metadata entry of the first directory has
// a type or count it does not expect, or a text without its terminating zero, and when the
// orientation entry holds a value beyond the eight orientations. The entries are
// checked here before the library sees them; the file is refused with the entry's tag. The
// library's reads past the end of the data do not fail (they leave its buffer as it was, so it
// would parse stale bytes as entries): a header or directory that does not fit the data is refused
// too. An entry whose tag came before in the directory is refused as well: the library keeps one
// value per tag and loses (leaks) the copy it made of the earlier one.
std::string JXRMetadataFault(const uint8_t* Data, size_t Size) {
  if (Size < 8) return "the header is truncated";
  const uint64_t dir = VXGetU32LE(Data + 4);
  if (dir + 2 > Size || dir + 2 + uint64_t(VXGetU16LE(Data + dir)) * 12 > Size)
    return "the directory runs past the end of the data";
  const uint32_t count = VXGetU16LE(Data + dir);
  std::vector<uint16_t> seen;
  seen.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = dir + 2 + uint64_t(i) * 12;
    const uint8_t* e = Data + at;
    const uint16_t tag = VXGetU16LE(e), type = VXGetU16LE(e + 2);
    if (std::find(seen.begin(), seen.end(), tag) != seen.end()) {
      char text[64];
      std::snprintf(text, sizeof text, "damaged metadata entry (tag 0x%04X given twice)", unsigned(tag));
      return text;
    }
    seen.push_back(tag);
    const uint64_t n = VXGetU32LE(e + 4);
    // The value's bytes: in the entry when they fit its 4 bytes, else at the offset it holds.
    const uint64_t bytes = n * (type == 3 ? 2 : 1);
    const uint64_t offset = bytes <= 4 ? at + 8 : VXGetU32LE(e + 8);
    const bool inside = offset + bytes <= Size;
    const uint8_t* v = Data + (inside ? offset : 0);
    bool ok = true;
    switch (tag) {
      case 0x010D: case 0x010E: case 0x010F: case 0x0110: case 0x011D:  // texts: zero-terminated ASCII
      case 0x0131: case 0x0132: case 0x013B: case 0x013C: case 0x8298:
        ok = type == 2 && n >= 1 && inside && v[n - 1] == 0;
        break;
      case 0x0129: ok = type == 3 && n == 2; break;                      // page number and count
      case 0x4746: case 0x4749: ok = type == 3 && n == 1; break;         // rating
      case 0x9C9B:                                                       // title: zero-terminated UTF-16
        ok = (type == 1 || type == 7) && n >= 2 && n % 2 == 0 && inside && v[n - 1] == 0 && v[n - 2] == 0;
        break;
      case 0xBC02: ok = VXGetU32LE(e + 8) < 8; break;                  // orientation
      case 0x8769: case 0x8825:                                          // Exif and GPS directories
        ok = type == 4 && n == 1;
        if (ok) {
          const std::string fault = JXRSubDirectoryFault(Data, Size, VXGetU32LE(e + 8), tag);
          if (!fault.empty()) return fault;
        }
        break;
      default: break;
    }
    if (!ok) {
      char text[64];
      std::snprintf(text, sizeof text, "damaged metadata entry (tag 0x%04X)", unsigned(tag));
      return text;
    }
  }
  return "";
}

// libjxr reports failures as error codes: their names, as the library defines them.
std::string ErrorText(ERR e) {
  switch (e) {
    case WMP_errFail: return "failure";
    case WMP_errNotYetImplemented: return "not implemented";
    case WMP_errOutOfMemory: return "out of memory";
    case WMP_errFileIO: return "read error (the data are truncated)";
    case WMP_errBufferOverflow: return "buffer overflow";
    case WMP_errInvalidParameter: return "invalid parameter";
    case WMP_errInvalidArgument: return "invalid argument";
    case WMP_errUnsupportedFormat: return "unsupported format";
    case WMP_errIncorrectCodecVersion: return "incorrect codec version";
    case WMP_errIncorrectCodecSubVersion: return "incorrect codec subversion";
    default: return "error " + std::to_string(e);
  }
}

struct TJXRObjects {
  WMPStream* Stream = nullptr;
  PKImageDecode* Decoder = nullptr;
  // The decoder does not own the stream (fStreamOwner stays false): it is closed here, after it.
  ~TJXRObjects() {
    if (Decoder) Decoder->Release(&Decoder);
    if (Stream) Stream->Close(&Stream);
  }
};

// The TIFF/Exif orientation (as TVXBitmap::AdjustOrientation takes it) of a JPEG XR
// transformation: 0 none, 1 flip vertically, 2 flip horizontally, 3 both, 4 rotate 90 degrees
// clockwise, 5-7 rotate 90 degrees clockwise then flip vertically, horizontally or both.
int TIFFOrientation(int Transformation) {
  static const int kTIFF[8] = {1, 4, 2, 3, 6, 7, 5, 8};
  return Transformation >= 0 && Transformation < 8 ? kTIFF[Transformation] : 1;
}

// How long the child may decode, whatever the size the file declares (which the data check below
// bounds): the library decodes about 20 million pixels a second here, so the largest image the
// size limit admits (2^28 pixels) takes some 13 s.
constexpr int64_t kDecodeTimeLimitMs = 20000;

// JPEG XR codes each 16 x 16 macroblock with at least one bit (the DC values of its components,
// coded together; the library's own encoder makes a flat grey picture into 1.08 bits a
// macroblock), so a byte of the file describes at most 8 macroblocks: 2048 pixels.
constexpr int64_t kPixelsPerByte = 8 * 16 * 16;

void DecodeJXR(const uint8_t* Data, size_t Size, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
               bool Preview) {
  auto fail = [&](const char* what, ERR e) {
    VXAbort(Progress, std::string("libjxr ") + what + ": " + ErrorText(e));
  };
  const std::string fault = JXRMetadataFault(Data, Size);
  if (!fault.empty()) {
    VXAbort(Progress, "libjxr could not read the header: " + fault);
    return;
  }
  TJXRObjects o;
  ERR e = CreateWS_Memory(&o.Stream, const_cast<uint8_t*>(Data), Size);
  if (Failed(e)) return fail("could not be initialised", e);
  e = PKImageDecode_Create_WMP(&o.Decoder);
  if (Failed(e)) return fail("could not be initialised", e);
  e = o.Decoder->Initialize(o.Decoder, o.Stream);
  if (Failed(e)) return fail("could not read the header", e);
  // The picture is decoded as stored: the library turns it only with the whole frame in memory,
  // which its row-by-row decode (the one built here) refuses for the quarter turns. The file's
  // transformation is applied afterwards when the caller asks for it.
  const int transformation = o.Decoder->WMP.fOrientationFromContainer ? int(o.Decoder->WMP.oOrientationFromContainer) : 0;
  o.Decoder->WMP.wmiI.oOrientation = O_NONE;
  I32 w = 0, h = 0;
  o.Decoder->GetSize(o.Decoder, &w, &h);
  PKPixelFormatGUID source;
  o.Decoder->GetPixelFormat(o.Decoder, &source);
  PKPixelInfo info;
  info.pGUIDPixFmt = &source;
  if (Failed(PixelFormatLookup(&info, LOOKUP_FORWARD))) return fail("could not read the header", WMP_errUnsupportedFormat);
  const bool alpha = (info.grBit & PK_pixfmtHasAlpha) != 0;
  const bool grey = info.cChannel == 1;
  VXCodecSetParams(kVXJXRCodec, IOParams, w, h, 8, grey ? 1 : 3);
  IOParams.SetImageCount(1);
  const size_t exifBytes = std::min(Size, kVXExifMaxContainerBytes);
  VXReadContainerExif(IOParams, Progress, exifBytes, TVXExifWrapping::JpegXRFile, [&](uint8_t* Out) {
    std::memcpy(Out, Data, exifBytes);
    return true;
  });
  if (Preview) return;
  if (!VXCheckImageSize(w, h, 4, Progress)) return;
  if (!VXCheckDataCanFill(int64_t(Size), kPixelsPerByte, w, h, 8, Progress)) return;

  // The decode runs in a child process: on damaged data libjxr asserts, frees twice or reads and
  // writes wild memory, which would end this process. The output buffer is sized here from the
  // header read above; the library writes whole macroblock rows, so its rows are rounded up to 16.
  const int channels = alpha ? 4 : 3;
  const size_t stride = size_t(w) * size_t(channels);
  const size_t rows = (size_t(h) + 15) / 16 * 16;
  TVXCodecMemory memory(Progress);
  if (!memory.Claim(int64_t(stride * rows), "the decoder's output")) return;
  TVXSharedOutput out(stride * rows);
  if (!out.Data()) {
    VXAbort(Progress, "not enough memory for the image");
    return;
  }
  const TVXChildOutcome r = VXRunChildDecode(
      [&]() -> std::string {
        // In the child: what it allocates ends with it.
        PKFormatConverter* converter = nullptr;
        ERR ce = PKCodecFactory_CreateFormatConverter(&converter);
        if (!Failed(ce))
          ce = converter->Initialize(converter, o.Decoder, nullptr,
                                     alpha ? GUID_PKPixelFormat32bppRGBA : GUID_PKPixelFormat24bppRGB);
        if (Failed(ce)) return "cannot convert the image's pixel format: " + ErrorText(ce);
        const PKRect rect = {0, 0, w, h};
        out.Populate(true);  // the decode writes all of it
        ce = converter->Copy(converter, &rect, out.Data(), static_cast<U32>(stride));
        if (Failed(ce)) return "could not decode the image: " + ErrorText(ce);
        return "";
      },
      kDecodeTimeLimitMs, Progress);
  switch (r.Kind) {
    case TVXChildOutcome::Done: break;
    case TVXChildOutcome::Failed: VXAbort(Progress, "libjxr " + r.Text); return;
    case TVXChildOutcome::Crashed:
      VXAbort(Progress, "libjxr could not decode the image: the decoder failed on this file (" + r.Text + ")");
      return;
    case TVXChildOutcome::TimedOut:
      VXAbort(Progress, "libjxr could not decode the image: the decoder did not finish within " +
                            std::to_string(kDecodeTimeLimitMs / 1000) + " s");
      return;
    case TVXChildOutcome::Stopped: return;  // the load was stopped: its reason stands
    case TVXChildOutcome::NotStarted:
      VXAbort(Progress, "libjxr could not decode the image: no process for the decoder (" + r.Text + ")");
      return;
  }
  if (!VXCodecAllocate(Bitmap, w, h, vx24RGB, alpha, Progress)) return;
  // The whole image is copied next: the bitmap's pages are made writable at once (those in place
  // before the fork were made copy-on-write by it), the child's output mapped for reading.
  VXCodecPrefaultRows(Bitmap);
  if (TVXBitmap* a = alpha ? Bitmap.AlphaChannelOpt() : nullptr) VXCodecPrefaultRows(*a);
  out.Populate(false);
  TVXRowProgress progress(Progress, h);
  for (int y = 0; y < h; ++y) {
    VXCodecStoreRow8(Bitmap, y, out.Data() + size_t(y) * stride, channels);
    if (!progress.Step(y + 1)) return;
  }
  const int orientation = TIFFOrientation(transformation);
  if (IOParams.EnableAdjustOrientation() && orientation != 1 && Bitmap.AdjustOrientation(orientation)) {
    IOParams.SetWidth(Bitmap.Width());
    IOParams.SetHeight(Bitmap.Height());
  }
}

}  // namespace

const TVXPlatformCodec kVXJXRCodec = {fftHDP, "libjxr", "Microsoft", &JXRVersion, "", &ProbeJXR, &DecodeJXR};

}  // namespace vx
