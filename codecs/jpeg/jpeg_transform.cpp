// Lossless JPEG transforms through TurboJPEG (see jpeg_transform.h).
#include "codecs/jpeg/jpeg_transform.h"

#include <turbojpeg.h>

#include <exception>
#include <fstream>
#include <iterator>

#include "codecs/common/image_size.h"
#include "codecs/exif/exif_write.h"
#include "codecs/jpeg/jpeg_exif.h"
#include "codecs/jpeg/jpeg_markers.h"
#include "io/io_params.h"
#include "io/save_file.h"

namespace vx {

namespace {

// Only the markers App1Segments and ExifOrientation look for: the start of image, the start of
// scan, and APP1, which holds the Exif block.
constexpr uint8_t kSOI = 0xD8, kSOS = 0xDA, kAPP1 = 0xE1;

// A TurboJPEG handle freed on every way out.
struct THandle {
  tjhandle H = nullptr;
  ~THandle() {
    if (H) tjDestroy(H);
  }
};

// The offsets of the APP1 segments before the first scan: each the payload's start and size.
// Stops at anything that is not a well-formed marker segment.
std::vector<std::pair<size_t, size_t>> App1Segments(const std::vector<uint8_t>& J) {
  // Each segment's two-byte length counts itself, so the payload starts four bytes after the FF
  // and is len - 2 bytes long. For example, FF E1 00 10 at offset 2 gives a payload at 6 of 14
  // bytes, and the next marker at 20.
  std::vector<std::pair<size_t, size_t>> out;
  if (J.size() < 4 || J[0] != 0xFF || J[1] != kSOI) return out;
  size_t p = 2;
  while (p + 4 <= J.size() && J[p] == 0xFF) {
    const uint8_t m = J[p + 1];
    if (m == kSOS || m == 0xD9) break;
    if (m == 0xFF) {  // fill byte
      ++p;
      continue;
    }
    const size_t len = size_t(J[p + 2]) << 8 | J[p + 3];
    if (len < 2 || p + 2 + len > J.size()) break;
    if (m == kAPP1) out.emplace_back(p + 4, len - 2);
    p += 2 + len;
  }
  return out;
}

// The Exif orientation of a JPEG file, as the reader reads it (1 when it states none).
int ExifOrientation(const std::vector<uint8_t>& J) {
  std::vector<TVXJpegSegment> segments;
  // The segments point into J without copying it. The orientation is read through the same Exif
  // loader the reader uses, and any value outside 1 to 8 counts as 1.
  for (const auto& [at, size] : App1Segments(J)) segments.push_back(TVXJpegSegment{kAPP1, J.data() + at, size});
  TIOParams p;
  if (!VXJpegLoadExif(segments, p)) return 1;
  const int o = p.EXIF_Orientation();
  return o >= 1 && o <= 8 ? o : 1;
}

// Upright is turned into a real operation before this is called, so its TJXOP_NONE case is not
// reached from VXJpegLosslessTransform.
int OpOf(TVXJpegTransformOp Op) {
  switch (Op) {
    case TVXJpegTransformOp::Rotate90: return TJXOP_ROT90;
    case TVXJpegTransformOp::Rotate180: return TJXOP_ROT180;
    case TVXJpegTransformOp::Rotate270: return TJXOP_ROT270;
    case TVXJpegTransformOp::FlipHorizontal: return TJXOP_HFLIP;
    case TVXJpegTransformOp::FlipVertical: return TJXOP_VFLIP;
    case TVXJpegTransformOp::Transpose: return TJXOP_TRANSPOSE;
    case TVXJpegTransformOp::Transverse: return TJXOP_TRANSVERSE;
    case TVXJpegTransformOp::Upright: return TJXOP_NONE;
  }
  return TJXOP_NONE;
}

}  // namespace

TVXJpegTransformOp VXJpegTransformOfOrientation(int Orientation) {
  switch (Orientation) {
    case 2: return TVXJpegTransformOp::FlipHorizontal;
    case 3: return TVXJpegTransformOp::Rotate180;
    case 4: return TVXJpegTransformOp::FlipVertical;
    case 5: return TVXJpegTransformOp::Transpose;
    case 6: return TVXJpegTransformOp::Rotate90;
    case 7: return TVXJpegTransformOp::Transverse;
    case 8: return TVXJpegTransformOp::Rotate270;
    default: return TVXJpegTransformOp::Upright;  // nothing to do
  }
}

bool VXJpegLosslessTransform(const std::vector<uint8_t>& In, TVXJpegTransform Transform, std::vector<uint8_t>& Out,
                             std::string& Reason) {
  Out.clear();
  Reason.clear();
  THandle h;
  h.H = tjInitTransform();
  if (!h.H) {
    Reason = "the JPEG transform could not be set up";
    return false;
  }
  int w = 0, ht = 0, sub = 0, space = 0;
  // Only the header is read here, giving the size, subsampling and colour space. The component
  // count comes from the colour space: grey 1, CMYK or YCCK 4, any other 3.
  if (In.empty() || tjDecompressHeader3(h.H, In.data(), In.size(), &w, &ht, &sub, &space) != 0) {
    Reason = std::string("not a JPEG file that can be transformed: ") + (In.empty() ? "no data" : tjGetErrorStr2(h.H));
    return false;
  }
  // The coefficients of the whole image are held while it is transformed: 2 bytes a sample.
  bool aborting = false;
  // A local abort flag lets VXCheckImageSize refuse without touching a caller's progress, and its
  // AbortReason becomes the returned reason. A 4000 x 3000 YCbCr image is checked at 6 bytes a
  // pixel.
  TProgressRec check;
  check.Aborting = &aborting;
  const int components = space == TJCS_GRAY ? 1 : space == TJCS_CMYK || space == TJCS_YCCK ? 4 : 3;
  if (!VXCheckImageSize(w, ht, 2 * components, check)) {
    Reason = check.AbortReason;
    return false;
  }
  TVXJpegTransformOp op = Transform.Op;
  // Upright takes the transform from the input's own Exif orientation. Orientation 1, or no Exif
  // at all, gives Upright again, and then Out is an unchanged copy of In.
  if (op == TVXJpegTransformOp::Upright) op = VXJpegTransformOfOrientation(ExifOrientation(In));
  if (op == TVXJpegTransformOp::Upright) {  // already upright
    Out = In;
    return true;
  }
  tjtransform t{};
  t.op = OpOf(op);
  // TJXOPT_PERFECT makes tjTransform fail on a partial MCU along an edge it moves. TJXOPT_TRIM
  // drops that MCU instead.
  t.options = Transform.Perfect ? TJXOPT_PERFECT : TJXOPT_TRIM;
  unsigned char* dst = nullptr;
  unsigned long dstSize = 0;
  // TJFLAG_STOPONWARNING turns libjpeg warnings, such as truncated data, into failures.
  // TJFLAG_LIMITSCANS refuses files with an excessive number of progressive scans.
  if (tjTransform(h.H, In.data(), In.size(), 1, &dst, &dstSize, &t, TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING) != 0) {
    // A Perfect refusal is recognised only by the word "perfect" in TurboJPEG's message. Every
    // other failure is reported as damaged data.
    const bool partial = Transform.Perfect && std::string(tjGetErrorStr2(h.H)).find("perfect") != std::string::npos;
    Reason = partial ? "the image's size is not a whole number of MCUs on an edge the transform moves"
                     : std::string("the JPEG data is damaged: ") + tjGetErrorStr2(h.H);
    tjFree(dst);
    return false;
  }
  // If the copy throws, the TurboJPEG buffer is freed before the exception passes on.
  try {
    Out.assign(dst, dst + dstSize);
  } catch (...) {
    tjFree(dst);
    throw;
  }
  tjFree(dst);
  int nw = 0, nh = 0;
  // The new size is read back from the result, since rotating swaps width and height and trimming
  // shrinks them. The Exif fields are patched to match it.
  tjDecompressHeader3(h.H, Out.data(), Out.size(), &nw, &nh, &sub, &space);
  // A payload is written back over its place in Out only when VXExifPatchOrientation reports that
  // it patched it.
  for (const auto& [at, size] : App1Segments(Out)) {
    std::vector<uint8_t> payload(Out.begin() + std::ptrdiff_t(at), Out.begin() + std::ptrdiff_t(at + size));
    if (VXExifPatchOrientation(payload, 1, uint32_t(nw), uint32_t(nh)))
      std::copy(payload.begin(), payload.end(), Out.begin() + std::ptrdiff_t(at));
  }
  return true;
}

bool VXJpegLosslessTransformFile(const std::string& InName, const std::string& OutName, TVXJpegTransform Transform,
                                 std::string& Reason) {
  std::ifstream f(InName, std::ios::binary);
  if (!f) {
    Reason = "the file " + InName + " cannot be opened";
    return false;
  }
  // The whole input file is read into memory. A failed transform returns before the output file is
  // created.
  const std::vector<uint8_t> in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> out;
  if (!VXJpegLosslessTransform(in, Transform, out, Reason)) return false;
  try {
    TVXSaveFileStream s(OutName);
    s.WriteBuffer(out.data(), int64_t(out.size()));
    // Commit runs only after the whole buffer is written. If writing throws, the exception becomes
    // the reason and the function returns false.
    s.Commit();
  } catch (const std::exception& e) {
    Reason = std::string("the file could not be written: ") + e.what();
    return false;
  }
  return true;
}

}  // namespace vx
