#pragma once
// The lossless JPEG decoder of DICOM's lossless transfer syntaxes: the lossless process of
// ITU-T T.81 with Huffman coding, predictors 1 to 7, restart intervals, 2 to 16 bits, one to
// four components interleaved.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/reader.h"

namespace vx::dicom {

struct TLosslessJPEGImage {
  int Width = 0, Height = 0, Components = 0, Precision = 0;
  std::vector<uint16_t> Samples;  // Width x Height x Components, interleaved in frame header order
};

// A sample's difference takes a Huffman code of at least one bit: a byte of coded data holds at
// most 8 samples.
constexpr int64_t kExpandLosslessJPEG = 8;

// Decodes Src (one frame's bytes). The frame header must declare ExpectWidth x ExpectHeight and
// ExpectComponents components (the size of the image it is decoded for), and the scan's data must
// be able to code every sample (kExpandLosslessJPEG), or the frame is refused before anything is
// allocated; the samples are claimed from the load's memory budget. Data that ends early is read
// on as zeros. False after VXAbort on any damage.
bool DicomDecodeLosslessJPEG(const uint8_t* Src, size_t Size, int ExpectWidth, int ExpectHeight,
                             int ExpectComponents, TLosslessJPEGImage& Out, TProgressRec& Progress);

}  // namespace vx::dicom
