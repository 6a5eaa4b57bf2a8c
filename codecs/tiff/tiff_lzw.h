#pragma once
// The TIFF LZW row decoder, of the shape of the replaceable decoder hook (TTIFFLZWDecompFunc);
// start-up installs it as the global default.
//
// TIFF's LZW differs from GIF's in its rules: codes are read most significant bit first (each
// byte bit-reversed first with fill order 2), Clear is 256 and End of Information 257, and the
// code width grows one code early (to 10 bits when the next free code reaches 511, 11 at 1023,
// 12 at 2047). Its string table does not keep strings (as codecs/common/lzw_table.h does for
// GIF) but where each string lies in the output decoded since the last Clear, so that a code is
// written with one forward copy.
//
// Each call decodes until LineSize bytes are ready and returns them; bytes decoded past the row
// stay in the state for the next call. The first call of a strip (an empty *Id) creates the
// state; a call with no CompBuf frees it and returns null. Null is also returned for corrupt
// data: a Clear followed by an undefined code, or a table growing past 4096 entries. A code
// beyond the next free one, an End of Information code, or the end of the data end the strip:
// what is missing of the row, and every later row, is zero.
//
// The hook does not carry the size of CompBuf. VXTIFFLZWPrepare gives it to the built-in
// decoder before the strip's first call, so that bits past the end of the data count as End of
// Information and nothing past it is read; the row fetch does this whenever the built-in decoder
// is the one installed. A state not prepared so takes CompBuf to end with the strip's own End of
// Information code (the caller vouches for it).
#include <cstdint>

namespace vx {

uint8_t* VXTIFFLZWDecompress(const uint8_t* CompBuf, int LineSize, void** Id, int FillOrder);

// The same, for a row fetch that has a buffer of its own of LineSize bytes (Spare): a row that
// the data does not fill is put together there (what was decoded, then zeros) and Spare is
// returned, so that the decoder's own buffer holds no more than the data decodes to.
uint8_t* VXTIFFLZWDecompressRow(const uint8_t* CompBuf, int LineSize, void** Id, int FillOrder, uint8_t* Spare);

// Creates the state of the built-in decoder in *Id (which must be empty) for a strip of Size
// bytes.
void VXTIFFLZWPrepare(void** Id, int64_t Size);

}  // namespace vx
