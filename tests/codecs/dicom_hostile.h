#pragma once
// Hostile DICOM files made by hand: each declares a length, count or size that its bytes do not
// back (element lengths, sequence nesting, frame counts and offsets, rows, columns and bits, RLE
// segment counts and offsets, a lossless or baseline JPEG frame declaring a huge image, a rescale
// that overflows, numbers that are no numbers, a data set of many tiny elements). The reader's
// tests hold each to the outcome it names; the small ones are the hostile_* seeds of the DICOM
// fuzzer (fuzz/corpus/dicom).
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/dicom/dicom_dataset.h"
#include "tests/codecs/dicom_builder.h"
#include "tests/codecs/jpeg_builder.h"

namespace vx::test::dicom {

struct THostileDicom {
  std::string Name;    // the seed's file name
  Bytes File;
  std::string Reason;  // a part of the reason the read fails with; empty: the file loads
  int Index = 0;       // the frame asked for
  bool Seed = true;    // kept as a fuzzer seed (the data set of many elements is too long for one)
};

namespace hostile_dicom_detail {

constexpr char kExplicitLE[] = "1.2.840.10008.1.2.1";
constexpr char kRLE[] = "1.2.840.10008.1.2.5";
constexpr char kLossless[] = "1.2.840.10008.1.2.4.70";
constexpr char kBaseline[] = "1.2.840.10008.1.2.4.50";

inline Bytes Grey16(int W, int H) { return Cat({Meta(kExplicitLE), GreyImage(W, H, 16, 16, false)}); }

// An RLE frame header: the segment count, then the offsets given (the rest 0), then Data.
inline Bytes RleHeader(uint32_t Segments, std::initializer_list<uint32_t> Offsets, const Bytes& Data) {
  Bytes b;
  Put32(b, Segments);
  for (uint32_t o : Offsets) Put32(b, o);
  b.resize(64, 0);
  return Cat({b, Data});
}

// Sequences nested Depth deep, each holding one item of undefined length.
inline Bytes Nested(int Depth) {
  Bytes inner = Str(0x0008, 0x0100, "SH", "CODE");
  for (int i = 0; i < Depth; ++i) {
    Bytes seq = Elem(0x0008, 0x1115, "SQ", {}, {}, kUndefined);
    inner = Cat({seq, Item(inner), ItemTag(0xE0DD, 0)});
  }
  return inner;
}

}  // namespace hostile_dicom_detail

// Count elements of no value (8 bytes each) in the private group 0009.
inline Bytes TinyElements(int64_t Count) {
  Bytes b;
  b.reserve(size_t(Count) * 8);
  for (int64_t i = 0; i < Count; ++i) {
    const Bytes e = Elem(0x0009, uint16_t(0x1000 + (i & 0xEFFF)), "LO", {});
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}

inline std::vector<THostileDicom> HostileDicoms() {
  using namespace hostile_dicom_detail;
  std::vector<THostileDicom> files;
  const std::string tooLittle = "bytes of image data; a ";

  // RLE: 200 bytes of segment declaring 12000 x 12000; a segment offset past the frame; the
  // fifteen segments a header can name for an image of one.
  files.push_back({"hostile_rle_12000.dcm",
                   Cat({Meta(kRLE), GreyImage(12000, 12000, 8, 8, false), Encapsulated({}, {RleFrame8(Bytes(200, 7))})}),
                   tooLittle + "12000 x 12000 image"});
  files.push_back({"hostile_rle_segment_offset.dcm",
                   Cat({Meta(kRLE), GreyImage(2, 1, 8, 8, false), Encapsulated({}, {RleHeader(1, {0x7FFFFFF0}, {0, 1, 2, 0})})}),
                   "a DICOM RLE segment lies outside its frame"});
  files.push_back({"hostile_rle_segments.dcm",
                   Cat({Meta(kRLE), GreyImage(2, 1, 8, 8, false), Encapsulated({}, {RleHeader(15, {64}, {0, 1, 2, 0})})}),
                   "the DICOM RLE frame has 15 segments instead of 1"});

  // Lossless and baseline JPEG frames declaring 12000 x 12000 with the data of a few pixels.
  {
    Bytes j = LosslessJPEG(2, 2, 16, 1, 0, {1, 2, 3, 4});
    j[7] = j[9] = uint8_t(12000 >> 8);
    j[8] = j[10] = uint8_t(12000 & 0xFF);
    files.push_back({"hostile_ljpeg_12000.dcm",
                     Cat({Meta(kLossless), GreyImage(12000, 12000, 16, 16, false), Encapsulated({}, {j})}),
                     tooLittle + "12000 x 12000 image"});
  }
  {
    TJpegSpec s;
    s.Width = s.Height = 16;
    s.Components = 1;
    s.Input = JCS_GRAYSCALE;
    std::vector<TJpegPart> parts = SplitJpeg(EncodeJpeg(s));
    DeclareSize(*FrameHeader(parts), 12000, 12000);
    Bytes j = JoinJpeg(parts);
    if (j.size() % 2) j.push_back(0);
    files.push_back({"hostile_jpeg_12000.dcm",
                     Cat({Meta(kBaseline), GreyImage(12000, 12000, 8, 8, false), Encapsulated({}, {j})}),
                     tooLittle + "12000 x 12000 image"});
  }

  // Element lengths and nesting: a value of 4 GB in a file of a few hundred bytes; sequences
  // nested past the limit.
  files.push_back({"hostile_element_length.dcm",
                   Cat({Grey16(4, 2), Elem(0x0008, 0x0080, "UT", {}, {}, 0xFFFFFFF0), Pixels16({1, 2, 3, 4, 5, 6, 7, 8})}),
                   "a DICOM element runs past the end of the data"});
  files.push_back({"hostile_sequence_depth.dcm", Cat({Meta(kExplicitLE), Nested(vx::dicom::kMaxSequenceDepth + 1)}),
                   "nested deeper than"});

  // Frames: two thousand million declared, one there; the first loads, the last is refused.
  {
    const Bytes f = Cat({Grey16(4, 2), Str(0x0028, 0x0008, "IS", "2147483647"), Pixels16({1, 2, 3, 4, 5, 6, 7, 8})});
    files.push_back({"hostile_frames.dcm", f, ""});
    files.push_back({"hostile_frames_last.dcm", f, "the DICOM pixel data ends before frame 2147483647", 2147483646, false});
  }
  // Offsets: a basic offset table entry and a fragment length past the end of the file.
  files.push_back({"hostile_offset_table.dcm",
                   Cat({Meta(kRLE), GreyImage(2, 1, 8, 8, false), Encapsulated({0x7FFFFFF0}, {RleFrame8({1, 2})})}),
                   "a DICOM frame offset points past the end of the file"});
  files.push_back({"hostile_fragment_length.dcm",
                   Cat({Meta(kRLE), GreyImage(2, 1, 8, 8, false), Elem(0x7FE0, 0x0010, "OB", {}, {}, kUndefined),
                        ItemTag(0xE000, 0), ItemTag(0xE000, 0x7FFFFFF0), Bytes(16, 0)}),
                   "a DICOM pixel data fragment runs past the end of the file"});

  // Rows, columns and bits: 16000 x 16000 with 16 bytes of pixels; 65535 bits a sample.
  files.push_back({"hostile_rows_columns.dcm",
                   Cat({Meta(kExplicitLE), GreyImage(16000, 16000, 8, 8, false), Elem(0x7FE0, 0x0010, "OB", Bytes(16, 9))}),
                   "the DICOM pixel data ends before frame 1 of 1"});
  files.push_back({"hostile_bits_allocated.dcm",
                   Cat({Meta(kExplicitLE), GreyImage(4, 2, 65535, 16, false), Pixels16({1, 2, 3, 4, 5, 6, 7, 8})}),
                   "65535 allocated bits"});

  // Numbers: a rescale slope whose product with every stored value overflows; a window and a
  // rescale given as a NaN and infinities. They load, windowed by finite numbers.
  files.push_back({"hostile_rescale_overflow.dcm",
                   Cat({Grey16(4, 2), Str(0x0028, 0x1053, "DS", "1e308"), Pixels16({2, 3, 4, 5, 6, 7, 8, 9})}), ""});
  {
    Bytes nan;
    Put32(nan, 0);
    Put32(nan, 0x7FF80000);  // a quiet NaN as FD
    files.push_back({"hostile_window_nan.dcm",
                     Cat({Grey16(4, 2), Str(0x0028, 0x1050, "DS", "inf"), Str(0x0028, 0x1051, "DS", "-inf"),
                          Str(0x0028, 0x1052, "DS", "nan"), Elem(0x0028, 0x1053, "FD", nan), Pixels16({2, 3, 4, 5, 6, 7, 8, 9})}),
                     ""});
  }

  // Some 150 bytes kept for every 8-byte element: past the cap the elements are read, not kept.
  const Bytes tiny = TinyElements(vx::dicom::kMaxKeptElements + 5000);
  // The image's attributes come after them.
  files.push_back({"hostile_tiny_elements.dcm",
                   Cat({Meta(kExplicitLE), tiny, GreyImage(4, 2, 16, 16, false), Pixels16({1, 2, 3, 4, 5, 6, 7, 8})}), "", 0,
                   false});
  files.push_back({"hostile_tiny_elements_no_image.dcm", Cat({Grey16(4, 2), tiny}),
                   "the DICOM data set holds more than " + std::to_string(vx::dicom::kMaxKeptElements) + " elements", 0, false});
  return files;
}

}  // namespace vx::test::dicom
