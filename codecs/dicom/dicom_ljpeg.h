#pragma once
// The lossless JPEG decoder of DICOM's lossless transfer syntaxes: the lossless process of
// ITU-T T.81 with Huffman coding, predictors 1 to 7, restart intervals, 2 to 16 bits, one to
// four components interleaved.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::dicom {

struct TLosslessJPEGImage {
  int Width = 0, Height = 0, Components = 0, Precision = 0;
  std::vector<uint16_t> Samples;  // Width x Height x Components, interleaved in frame header order
};

// Decodes Src (one frame's bytes). The frame header must declare ExpectWidth x ExpectHeight and
// ExpectComponents components (the size of the image it is decoded for) or the frame is refused
// before anything is allocated. False with the reason in Why on any damage.
bool DicomDecodeLosslessJPEG(const uint8_t* Src, size_t Size, int ExpectWidth, int ExpectHeight,
                             int ExpectComponents, TLosslessJPEGImage& Out, std::string& Why);

}  // namespace vx::dicom
