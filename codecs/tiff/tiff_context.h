#pragma once
// TTIFFReaderContext: the baseline tags of the chosen image directory, with their defaults, and
// what one read of a TIFF image shares between its steps (tags, strip and tile loops, row
// conversion). One context lives for one read.
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/mask.h"
#include "bitmap/pixel_formats.h"
#include "io/io_params.h"
#include "codecs/common/memory_claim.h"
#include "io/reader.h"
#include "io/tiff_ifd.h"

namespace vx {

struct TTIFFReaderContext {
  int64_t ImageWidth = 0;   // tag 256 (the tile's width when one tile is read)
  int64_t ImageHeight = 0;  // tag 257
  int SamplesPerPixel = 1;  // 277
  int BitsPerSample = 1;    // 258: all samples alike
  int64_t RowsPerStrip = 0; // 278: 1 .. ImageHeight
  int64_t StatedRowsPerStrip = 0;  // 278 as the file states it (the image height when absent)
  int64_t TileWidth = -1;   // 322
  int64_t TileLength = -1;  // 323
  int PhotometricInterpretation = 2;  // 262
  int PlanarConfiguration = 1;        // 284
  int Orientation = 1;                // 274
  int Compression = 1;                // 259
  int SampleFormat = 1;               // 339
  std::vector<uint64_t> StripOffsets, StripByteCounts, TileOffsets, TileByteCounts;
  std::vector<TRGB> ColorMap;              // 320: 2^BitsPerSample entries (at least 256 for indexes)
  std::vector<uint16_t> TransferFunction;  // 301: read, not applied
  int Predictor = 1;                       // 317
  std::vector<uint8_t> JPEGTables;         // 347
  int64_t T4Options = 0, T6Options = 0;    // 292, 293
  int FillOrder = 1;                       // 266: 1 or 2
  std::string Software;                    // 305
  int YCbCrSubSampling[2] = {2, 2};        // 530
  int64_t JPEGProc = 0, JPEGInterchangeFormat = 0, JPEGInterchangeFormatLength = 0, JPEGRestartInterval = 0;
  int64_t JPEGLosslessPredictors[7] = {}, JPEGPointTransforms[7] = {}, JPEGQTables[7] = {}, JPEGDCTables[7] = {},
          JPEGACTables[7] = {};
  TTIFFLZWDecompFunc LZWDecompFunc = nullptr;
  bool LittleEndian = true;
  TIOParams* RefParams = nullptr;
  TVXMask* AlphaChannel = nullptr;  // the mask being filled, or none
  bool IgnoreAlpha = false;
  int ExtraSamples = 0;             // 338: first value
  int ExtraSamplesCount = 0;
  int ExtraSamplesVal[10] = {};
  TVXTIFFIFDReader MainIFD, ExifIFD, GpsIFD, InteropIFD;

  // The pixel format rows are converted into, chosen before decoding.
  TVXPixelFormat TargetFormat = vx24RGB;
};

// Reads the baseline tags of Ctx.MainIFD into the context (tiff_tags.cpp). GetTile is the
// parameters' TIFF_GetTile. False, after VXAbort, when the tags cannot describe an image.
bool VXTIFFReadBaselineTags(TTIFFReaderContext& Ctx, int GetTile, TProgressRec& Progress);
// Fills the parameters record from the context and the directory (geometry, TIFF_ fields,
// texts, resolution, colour map, metadata blocks).
void VXTIFFFillParams(TTIFFReaderContext& Ctx, TIOParams& P, int ImageCount);

}  // namespace vx
