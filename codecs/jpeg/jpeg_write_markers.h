#pragma once
// The marker segments a JPEG save writes besides the image: the metadata of the parameters
// record and the markers of JPEG_MarkerList kept from a loaded file.
//
// The fields are the one source of each kind of metadata they hold, so that a loaded file saved
// again keeps its metadata once, and a kind the user cleared (ResetInfo, an emptied field) does
// not come back from the marker list:
// - APP1 Exif from the EXIF_ fields (codecs/exif/exif_write.h), with the Exif thumbnail when
//   EXIF_Bitmap holds one;
// - APP1 XMP from XMP_Info;
// - APP2 ICC_PROFILE chunks from the input profile (not when its transform was applied to the
//   pixels on loading: they are no longer in that profile's space), split across as many
//   segments as it needs (at most 255 of 65519 bytes);
// - APP13 Photoshop resources: the IPTC resource (0x0404) from IPTC_Info, with the other
//   resources of the list's Photoshop APP13 segments kept as they were.
// The marker list gives everything else, in its order: comments, and APPn segments of kinds the
// fields do not hold (APP12, JFXX, FlashPix, extended XMP while XMP is written...). Left out of
// it: the JFIF APP0 and the Adobe APP14 (libjpeg writes the ones that fit the coded image),
// segments of the kinds above, the multi-picture index (APP2 MPF: the images it points to are
// not written; a warning says so) and list entries that are no COM or APPn marker or pass 65533
// bytes (a warning each). A segment too large for the format is left out with a warning.
#include <cstdint>
#include <string>
#include <vector>

#include "io/io_params.h"

namespace vx {

struct TVXJpegOutSegment {
  uint8_t Marker = 0;
  std::vector<uint8_t> Data;  // the payload, without the length field
};

// What the coded image tells the metadata.
struct TVXJpegImageInfo {
  uint32_t Width = 0, Height = 0;
  int Components = 3;
  bool JFIF = true;  // the file has a JFIF header (grey and colour); without one (CMYK) an Exif
                     // block holds the resolution, also when no Exif field is set
  std::vector<uint8_t> ExifThumbnail;  // the Exif thumbnail's JPEG datastream; empty: none
};

// The segments, in the order they are written: Exif, XMP, ICC, Photoshop, then the kept list
// markers. The reasons for what was left out go to P's warnings.
std::vector<TVXJpegOutSegment> VXJpegMetadataSegments(TIOParams& P, const TVXJpegImageInfo& Image);

// The APP2 payloads of an ICC profile: "ICC_PROFILE", NUL, chunk number, chunk count, data. Empty
// when the profile is empty or needs more than 255 chunks.
std::vector<std::vector<uint8_t>> VXJpegICCChunks(const std::vector<uint8_t>& Profile);

}  // namespace vx
