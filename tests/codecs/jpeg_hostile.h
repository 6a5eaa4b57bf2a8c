#pragma once
// Hostile JPEG files made by hand: each declares a size, count or length that its bytes do not
// back (frame sizes, component counts, sampling factors, table lengths, scan counts, the restart
// interval, APP lengths, Exif directory counts and offsets, an Exif thumbnail stating no size).
// The reader's tests hold each to the outcome it names; the same bytes are the hostile_* seeds of
// the JPEG fuzzer (fuzz/corpus/jpeg).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_reader.h"
#include "tests/codecs/exif_builder.h"
#include "tests/codecs/jpeg_builder.h"

namespace vx::test {

struct THostileJpeg {
  std::string Name;           // the seed's file name
  std::vector<uint8_t> File;
  std::string Reason;         // a part of the reason the read fails with; empty: the file loads
  bool DropsThumbnail = false;  // loads with its Exif data, the thumbnail left out
};

namespace hostile_jpeg_detail {

// A small colour picture (16 x 16, 4:2:0) coded as Spec says.
inline std::vector<TJpegPart> SmallColour(bool Progressive = false, bool Arithmetic = false) {
  TJpegSpec s;
  s.Width = s.Height = 16;
  s.Progressive = Progressive;
  s.Arithmetic = Arithmetic;
  return SplitJpeg(EncodeJpeg(s));
}

// A flat grey picture of W x H, whose blocks code in the fewest bits.
inline std::vector<uint8_t> FlatGrey(int W, int H, bool Progressive) {
  TJpegSpec s;
  s.Width = W;
  s.Height = H;
  s.Components = 1;
  s.Input = JCS_GRAYSCALE;
  s.Progressive = Progressive;
  return EncodeJpeg(s, std::vector<uint8_t>(size_t(W) * H, 128));
}

inline std::vector<uint8_t> Declaring(std::vector<TJpegPart> Parts, int W, int H) {
  DeclareSize(*FrameHeader(Parts), W, H);
  return JoinJpeg(Parts);
}

// A small picture whose frame header gives Count components of Sampling each.
inline std::vector<uint8_t> Components(int Count, uint8_t Sampling) {
  std::vector<TJpegPart> parts = SmallColour();
  std::vector<uint8_t>& sof = FrameHeader(parts)->Body;
  sof.resize(6);
  sof[5] = uint8_t(Count);
  for (int c = 0; c < Count; ++c) sof.insert(sof.end(), {uint8_t(c + 1), Sampling, 0});
  return JoinJpeg(parts);
}

// An Exif APP1 segment put first in a small picture.
inline std::vector<uint8_t> WithExif(const std::vector<uint8_t>& Tiff) {
  std::vector<TJpegPart> parts = SmallColour();
  TJpegPart app1;
  app1.Marker = 0xE1;
  app1.Body = vxtest::WithAPP1Identifier(Tiff);
  parts.insert(parts.begin(), app1);
  return JoinJpeg(parts);
}

// An Exif block whose directory 1 is an old-style JPEG thumbnail given by its datastream only
// (no width, length or strips).
inline std::vector<uint8_t> ThumbnailBlock(const std::vector<uint8_t>& Jpeg) {
  vxtest::TExifDir d, thumb;
  d.Num(274, vxtest::xSHORT, {1});
  thumb.Num(259, vxtest::xSHORT, {6});
  thumb.Strip = Jpeg;
  thumb.Interchange = true;
  return vxtest::TExifWriter(false, true).Build(d, &thumb);
}

}  // namespace hostile_jpeg_detail

inline std::vector<THostileJpeg> HostileJpegs() {
  using namespace hostile_jpeg_detail;
  std::vector<THostileJpeg> files;
  const std::string tooLittle = "bytes of image data; a ";

  // Frame sizes the data cannot fill (some 800 bytes declaring 144 million pixels).
  files.push_back({"hostile_sof_12000.jpg", Declaring(SmallColour(), 12000, 12000), tooLittle + "12000 x 12000 image"});
  files.push_back({"hostile_sof_progressive_12000.jpg", Declaring(SmallColour(true), 12000, 12000),
                   tooLittle + "12000 x 12000 image"});
  files.push_back({"hostile_sof_65500_wide.jpg", Declaring(SmallColour(), 65500, 16), tooLittle + "65500 x 16 image"});
  files.push_back({"hostile_sof_zero_height.jpg", Declaring(SmallColour(), 16, 0), "JPEG error: Empty JPEG image"});
  {
    // Luma sampled 4 x 4 against 1 x 1 chroma: the most pixels per coded block.
    std::vector<TJpegPart> parts = SmallColour();
    FrameHeader(parts)->Body[7] = 0x44;
    files.push_back({"hostile_sof_sampling_44_12000.jpg", Declaring(parts, 12000, 12000), tooLittle + "12000 x 12000 image"});
  }
  {
    std::vector<TJpegPart> parts = SmallColour();
    FrameHeader(parts)->Body[7] = 0x55;
    files.push_back({"hostile_sof_sampling_55.jpg", JoinJpeg(parts), "JPEG error: Bogus sampling factors"});
  }
  files.push_back({"hostile_sof_no_components.jpg", Components(0, 0x11), "JPEG error: Empty JPEG image"});
  files.push_back({"hostile_sof_255_components.jpg", Components(255, 0x11), "JPEG error: Too many color components: 255"});

  // Table lengths: a Huffman table running past the end of the file, one holding more codes than
  // there are symbols, a quantisation table shorter than its values.
  {
    std::vector<TJpegPart> parts = SmallColour();
    FindPart(parts, 0xC4)->Length = 0xFFFF;
    files.push_back({"hostile_dht_length.jpg", JoinJpeg(parts), "JPEG error: Bogus Huffman table definition"});
  }
  {
    std::vector<TJpegPart> parts = SmallColour();
    std::vector<uint8_t>& dht = FindPart(parts, 0xC4)->Body;
    for (int i = 1; i <= 16; ++i) dht[size_t(i)] = 0xFF;
    files.push_back({"hostile_dht_counts.jpg", JoinJpeg(parts), "JPEG error: Bogus Huffman table definition"});
  }
  {
    std::vector<TJpegPart> parts = SmallColour();
    FindPart(parts, 0xDB)->Body.resize(5);
    files.push_back({"hostile_dqt_length.jpg", JoinJpeg(parts), "JPEG error: Bogus marker length"});
  }

  // Scans: a progressive 1448 x 1448 picture (32761 blocks) whose last scan comes again and
  // again, each pass walking every block, past the scans an image of its size may hold.
  {
    const std::vector<uint8_t> base = FlatGrey(1448, 1448, true);
    std::vector<TJpegPart> parts = SplitJpeg(base);
    TJpegPart last;
    for (const TJpegPart& p : parts)
      if (p.Marker == 0xDA) last = p;
    const int extra = VXJpegScanLimit(32761) + 1 - int(std::count_if(parts.begin(), parts.end(), [](const TJpegPart& p) {
                        return p.Marker == 0xDA;
                      }));
    for (int i = 0; i < extra; ++i) parts.push_back(last);
    files.push_back({"hostile_scans.jpg", JoinJpeg(parts), "JPEG error: too many scans in the JPEG data"});
  }

  // A restart interval of one MCU over data without restart markers: a warning and a resync for
  // every MCU, the image still padded out.
  {
    std::vector<TJpegPart> parts = SplitJpeg(FlatGrey(512, 512, false));
    TJpegPart dri;
    dri.Marker = 0xDD;
    dri.Body = {0, 1};
    for (size_t i = 0; i < parts.size(); ++i)
      if (parts[i].Marker == 0xDA) {
        parts.insert(parts.begin() + long(i), dri);
        break;
      }
    files.push_back({"hostile_restart_interval.jpg", JoinJpeg(parts), ""});
  }

  // An APP1 segment declaring 65535 bytes in a file of a few hundred.
  {
    std::vector<TJpegPart> parts = SmallColour();
    TJpegPart app;
    app.Marker = 0xE1;
    app.Body = {'A', 'P', 'P', '1'};
    app.Length = 0xFFFF;
    parts.insert(parts.begin(), app);
    files.push_back({"hostile_app_length.jpg", JoinJpeg(parts), "JPEG error: JPEG datastream contains no image"});
  }

  // Exif thumbnails without a size of their own: their datastreams declare 12000 x 12000 (with
  // the data of 16 x 16) and 4000 x 4000 (with the data of it: a flat progressive picture, one
  // bit a block, fits an APP1 segment).
  {
    std::vector<TJpegPart> thumb = SmallColour();
    DeclareSize(*FrameHeader(thumb), 12000, 12000);
    files.push_back({"hostile_exif_thumb_12000.jpg", WithExif(ThumbnailBlock(JoinJpeg(thumb))), "", true});
    files.push_back({"hostile_exif_thumb_4000.jpg", WithExif(ThumbnailBlock(FlatGrey(4000, 4000, true))), "", true});
  }
  // Exif directories: a directory of 65535 entries in a block of a hundred bytes, directory 1 and
  // a thumbnail placed past the end of the block, a thumbnail length of 4 GB, and a thumbnail of
  // 20000 strips.
  {
    std::vector<uint8_t> tiff = vxtest::TExifWriter(false, true).Build(vxtest::TExifDir{}.Num(274, vxtest::xSHORT, {1}));
    tiff[8] = tiff[9] = 0xFF;  // the entry count of directory 0, at offset 8
    files.push_back({"hostile_exif_ifd_count.jpg", WithExif(tiff), ""});
  }
  {
    vxtest::TExifDir d, thumb;
    d.Num(274, vxtest::xSHORT, {1});
    thumb.Num(259, vxtest::xSHORT, {6}).Num(513, vxtest::xLONG, {0x7FFFFFF0}).Num(514, vxtest::xLONG, {0xFFFFFFFF});
    std::vector<uint8_t> tiff = vxtest::TExifWriter(false, true).Build(d, &thumb);
    files.push_back({"hostile_exif_thumb_offset.jpg", WithExif(tiff), "", true});
    // The link from directory 0 to directory 1 (after its one entry) pointed past the block.
    tiff = vxtest::TExifWriter(false, true).Build(d, &thumb);
    const size_t link = 8 + 2 + 12;
    tiff[link] = tiff[link + 1] = tiff[link + 2] = 0xF0;
    tiff[link + 3] = 0x7F;
    files.push_back({"hostile_exif_ifd1_offset.jpg", WithExif(tiff), "", true});
  }
  {
    using namespace vxtest;
    TExifDir d, thumb;
    d.Num(274, xSHORT, {1});
    thumb.Num(256, xSHORT, {16}).Num(257, xSHORT, {16}).Num(258, xSHORT, {8}).Num(259, xSHORT, {1});
    thumb.Num(262, xSHORT, {1}).Num(277, xSHORT, {1}).Num(278, xSHORT, {1});
    thumb.Bytes(273, xBYTE, std::vector<uint8_t>(20000, 8)).Bytes(279, xBYTE, std::vector<uint8_t>(20000, 255));
    files.push_back({"hostile_exif_strip_counts.jpg", WithExif(TExifWriter(false, true).Build(d, &thumb)), ""});
  }
  return files;
}

}  // namespace vx::test
