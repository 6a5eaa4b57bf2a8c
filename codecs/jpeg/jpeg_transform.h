#pragma once
// Lossless rotation and flipping of JPEG files: the coded blocks are moved and transposed by
// libjpeg-turbo's transform API (TurboJPEG's tjTransform) without decoding them, so that turning
// a photo loses nothing, as photo viewers offer it. The markers of the file (Exif, XMP, ICC,
// IPTC, comments) are copied; the Exif orientation is then set to 1, as the pixels now stand as
// they are to be shown, and the Exif image width and height to the new size. The Exif thumbnail
// is copied as it was.
//
// A JPEG image is coded in MCUs (8 or 16 pixels a side, by its subsampling); only whole MCUs can
// be moved. An image whose right or bottom edge (the edge that the transform moves to the left or
// top) ends in a partial MCU either loses that partial MCU (Trim, the default: the result is up
// to 15 pixels narrower or shorter) or is refused (Perfect).
//
// Use: read the file's bytes, call VXJpegLosslessTransform, write Out where the file was (or use
// VXJpegLosslessTransformFile, which writes through a temporary file renamed over the target, so
// that a failure leaves the original as it was). To turn a photo upright by its own Exif
// orientation, ask for TVXJpegTransformOp::Upright.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

enum class TVXJpegTransformOp : uint8_t {
  Rotate90,        // clockwise
  Rotate180,
  Rotate270,       // clockwise (90 counter-clockwise)
  FlipHorizontal,  // left and right exchanged
  FlipVertical,    // top and bottom exchanged
  Transpose,       // across the top-left to bottom-right diagonal
  Transverse,      // across the top-right to bottom-left diagonal
  Upright,         // the transform the file's Exif orientation asks for (none for 1 or no Exif)
};

struct TVXJpegTransform {
  TVXJpegTransformOp Op = TVXJpegTransformOp::Rotate90;
  bool Perfect = false;  // refuse an image with a partial MCU on a moved edge instead of trimming it
};

// Transforms the JPEG file In into Out. False with a reason a user can read ("the JPEG data is
// damaged: ...", "the image's width is not a multiple of 16 pixels...") and Out empty on failure;
// In is checked like a file being loaded (its declared size against the size limit and the load
// memory budget) before anything is decoded.
bool VXJpegLosslessTransform(const std::vector<uint8_t>& In, TVXJpegTransform Transform, std::vector<uint8_t>& Out,
                             std::string& Reason);

// The same from file InName to file OutName (they may be the same file), written through a
// temporary file renamed over OutName.
bool VXJpegLosslessTransformFile(const std::string& InName, const std::string& OutName, TVXJpegTransform Transform,
                                 std::string& Reason);

// The transform that shows an image stored with Exif orientation Orientation (2 to 8) upright.
TVXJpegTransformOp VXJpegTransformOfOrientation(int Orientation);

}  // namespace vx
