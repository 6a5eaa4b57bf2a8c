#pragma once
// The chunks of a PNG file as the writer writes them: the framing (length, type, data, CRC) and
// the payloads of the ancillary chunks built from the parameters record (texts, colour profile).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

class TVXStream;

// Writes one chunk: its length, the four-letter Type, Data and the CRC of type and data.
void VXPngWriteChunk(TVXStream& Stream, const char* Type, const uint8_t* Data, size_t Size);
inline void VXPngWriteChunk(TVXStream& Stream, const char* Type, const std::vector<uint8_t>& Data) {
  VXPngWriteChunk(Stream, Type, Data.data(), Data.size());
}

// Text is UTF-8 that holds only characters of Latin-1: its Latin-1 bytes in Out. False otherwise.
bool VXUTF8ToLatin1(const std::string& Text, std::string& Out);

// The PNG keyword of Key (UTF-8): 1 to 79 printable Latin-1 characters without leading, trailing
// or consecutive spaces. False, with Out empty, when Key cannot be one.
bool VXPngKeyword(const std::string& Key, std::string& Out);

struct TVXPngChunk {
  char Type[5] = {};
  std::vector<uint8_t> Data;
};

// The text chunk of Key and Value (UTF-8): tEXt when the text is Latin-1, iTXt (UTF-8) when it
// is not; long texts (1 KB and more) compressed at Level (zTXt, or compressed iTXt) unless Level
// is 0. An XMP packet (key "XML:com.adobe.xmp") goes into an uncompressed iTXt chunk, as XMP asks. Text after a NUL character is cut, since no text chunk can hold one; *Cut tells. False
// when Key is not a keyword.
bool VXPngTextChunk(const std::string& Key, const std::string& Value, int Level, TVXPngChunk& Out, bool* Cut);

// The iCCP payload: the profile's name (from its description, else "ICC profile"), compression
// method 0 and the profile as a zlib stream deflated at Level.
std::vector<uint8_t> VXPngICCPData(const std::vector<uint8_t>& Profile, int Level);

// zlib stream of Data (libdeflate, at Level 0 .. 9).
std::vector<uint8_t> VXZlibCompress(const uint8_t* Data, size_t Size, int Level);

}  // namespace vx
