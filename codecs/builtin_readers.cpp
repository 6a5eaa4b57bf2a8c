// The tables of built-in readers and writers: the one place that names every reader and writer of
// the library. The format registry asks them for the read and write functions of each built-in
// row (io/reader.h, io/writer.h); a new reader or writer is its folder under codecs/ plus one row
// here.
#include <iterator>

#include "codecs/bmp/bmp_reader.h"
#include "codecs/bmp/bmp_writer.h"
#include "codecs/camera_raw/raw_reader.h"
#include "codecs/dicom/dicom_reader.h"
#include "codecs/gif/gif_lzw.h"
#include "codecs/gif/gif_reader.h"
#include "codecs/jpeg/jpeg_reader.h"
#include "codecs/jpeg/jpeg_writer.h"
#include "codecs/pcx/dcx_reader.h"
#include "codecs/pcx/pcx_reader.h"
#include "codecs/pcx/pcx_writer.h"
#include "codecs/png/png_reader.h"
#include "codecs/png/png_writer.h"
#include "codecs/psd/psd_reader.h"
#include "codecs/pnm/pnm_reader.h"
#include "codecs/pnm/pnm_writer.h"
#include "codecs/pnm/wbmp_reader.h"
#include "codecs/pnm/wbmp_writer.h"
#include "codecs/tga/tga_reader.h"
#include "codecs/tga/tga_writer.h"
#include "codecs/tiff/tiff_lzw.h"
#include "codecs/tiff/tiff_reader.h"
#include "io/file_formats.h"
#include "io/read_layers.h"
#include "io/reader.h"
#include "io/writer.h"
#include "codecs/adapters/platform_codecs.h"

namespace vx {

namespace {

struct TBuiltinReader {
  int32_t FileType;
  TVXReadImageStream Read;
};

constexpr TBuiltinReader kBuiltinReaders[] = {
    {fftBMP, &VXReadBMPStream},
    {fftICO, &VXReadICOStream},
    {fftCUR, &VXReadCURStream},
    {fftGIF, &VXReadGIF},
    {fftPNG, &VXReadPNG},
    {fftPXM, &VXReadPXM},
    {fftWBMP, &VXReadWBMP},
    {fftPCX, &VXReadPCX},
    {fftDCX, &VXReadDCX},
    {fftTGA, &VXReadTGA},
    {fftTIFF, &VXReadTIFF},
    {fftDICOM, &VXReadDICOM},
    {fftJPEG, &VXReadJPEG},
    {fftRAW, &VXReadRAW},
    {fftPSD, &VXReadPSD},
};

struct TBuiltinWriter {
  int32_t FileType;
  TVXWriteImageStream Write;
};

constexpr TBuiltinWriter kBuiltinWriters[] = {
    {fftBMP, &VXWriteBMP},
    {fftJPEG, &VXWriteJPEG},
    {fftPCX, &VXWritePCX},
    {fftTGA, &VXWriteTGA},
    {fftPNG, &VXWritePNG},
    {fftPXM, &VXWritePXM},
    {fftWBMP, &VXWriteWBMP},
};

}  // namespace

TVXWriteImageStream VXBuiltinWriteFunction(int32_t FileType) {
  for (const TBuiltinWriter& w : kBuiltinWriters)
    if (FileType != 0 && w.FileType == FileType) return w.Write;
  return nullptr;
}

TVXReadImageStream VXBuiltinReadFunction(int32_t FileType) {
  for (const TBuiltinReader& r : kBuiltinReaders)
    if (r.FileType == FileType) return r.Read;
  return VXPlatformCodecReadFunction(FileType);  // the rows the platform codecs serve
}

TVXReadLayersStream VXBuiltinReadLayersFunction(int32_t FileType) {
  return FileType == fftPSD ? &VXReadPSDLayerList : nullptr;
}

TGIFLZWDecompFunc VXBuiltinGIFLZWDecompFunc() { return &VXGIFLZWDecompress; }
TTIFFLZWDecompFunc VXBuiltinTIFFLZWDecompFunc() { return &VXTIFFLZWDecompress; }

bool VXBuiltinRawEngineAccepts(TVXStream& Stream) { return VXRawEngineAccepts(Stream); }

}  // namespace vx
