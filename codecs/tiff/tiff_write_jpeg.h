#pragma once
// JPEG strips of a TIFF page in the new style: the quantisation and Huffman tables once, in the
// JPEGTables tag, and each strip an abbreviated JPEG datastream of its own rows without them.
// Colour is coded as YCbCr with the chroma halved both ways (libjpeg's defaults, as the JPEG
// writer does), grey as one component; no JFIF or Adobe marker goes into the strips.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx {

struct TVXJpegEncoder;

class TVXTIFFJpegCoder {
public:
  TVXTIFFJpegCoder();
  ~TVXTIFFJpegCoder();
  TVXTIFFJpegCoder(const TVXTIFFJpegCoder&) = delete;
  TVXTIFFJpegCoder& operator=(const TVXTIFFJpegCoder&) = delete;

  // Sets up the coder for rows of Width pixels of Components (1 grey, 3 RGB) 8-bit samples at
  // Quality (1 .. 100) and makes the tables. False with Failure() on a libjpeg error.
  bool Begin(int64_t Width, int Components, int Quality);
  // The JPEGTables value: SOI, the tables, EOI.
  const std::vector<uint8_t>& Tables() const { return fTables; }
  // Codes Rows packed rows (RGB or grey samples) into Out. False with Failure() on an error.
  bool Strip(const uint8_t* Data, int64_t Rows, std::vector<uint8_t>& Out);
  const std::string& Failure() const { return fFailure; }
  // Rows per MCU row: strips hold a multiple of them.
  int RowsPerMCU() const { return fComponents == 3 ? 16 : 8; }

private:
  std::unique_ptr<TVXJpegEncoder> fE;
  std::vector<uint8_t> fTables;
  std::string fFailure;
  int64_t fWidth = 0;
  int fComponents = 3;
};

}  // namespace vx
