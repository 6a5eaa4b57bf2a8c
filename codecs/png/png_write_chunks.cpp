// The chunks a PNG file is written with (see png_write_chunks.h).
#include "codecs/png/png_write_chunks.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <new>

#include "base/stream.h"
#include "bitmap/cms.h"

namespace vx {

namespace {

// Texts from this length on are compressed (when the level allows): shorter ones gain little and
// stay readable to tools that only read tEXt.
constexpr size_t kCompressTextBytes = 1024;

void PutU32BE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// The code point of the UTF-8 sequence at s[i], advancing i; -1 for a malformed sequence.
long NextCodePoint(const std::string& s, size_t& i) {
  const auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int more = 0;
  long cp = 0;
  if ((c & 0xE0) == 0xC0) more = 1, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) more = 2, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) more = 3, cp = c & 0x07;
  else return -1;
  for (int k = 0; k < more; ++k) {
    if (i >= s.size()) return -1;
    const auto d = static_cast<unsigned char>(s[i++]);
    if ((d & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (d & 0x3F);
  }
  static constexpr long kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

bool ValidUTF8(const std::string& s) {
  for (size_t i = 0; i < s.size();)
    if (NextCodePoint(s, i) < 0) return false;
  return true;
}

void Append(std::vector<uint8_t>& Out, const std::string& s) { Out.insert(Out.end(), s.begin(), s.end()); }

}  // namespace

void VXPngWriteChunk(TVXStream& Stream, const char* Type, const uint8_t* Data, size_t Size) {
  uint8_t head[8];
  PutU32BE(head, uint32_t(Size));
  std::memcpy(head + 4, Type, 4);
  uint8_t tail[4];
  uint32_t crc = libdeflate_crc32(0, head + 4, 4);
  if (Size > 0) crc = libdeflate_crc32(crc, Data, Size);  // a null buffer would restart the CRC
  PutU32BE(tail, crc);
  Stream.WriteBuffer(head, 8);
  Stream.WriteBuffer(Data, int64_t(Size));
  Stream.WriteBuffer(tail, 4);
}

bool VXUTF8ToLatin1(const std::string& Text, std::string& Out) {
  Out.clear();
  for (size_t i = 0; i < Text.size();) {
    const long cp = NextCodePoint(Text, i);
    if (cp < 0 || cp > 0xFF) return false;
    Out += static_cast<char>(cp);
  }
  return true;
}

bool VXPngKeyword(const std::string& Key, std::string& Out) {
  std::string k;
  if (!VXUTF8ToLatin1(Key, k) || k.empty() || k.size() > 79 || k.front() == ' ' || k.back() == ' ') {
    Out.clear();
    return false;
  }
  for (size_t i = 0; i < k.size(); ++i) {
    const auto c = static_cast<unsigned char>(k[i]);
    const bool printable = (c >= 32 && c <= 126) || c >= 161;
    if (!printable || (c == ' ' && k[i + 1] == ' ')) {
      Out.clear();
      return false;
    }
  }
  Out = k;
  return true;
}

std::vector<uint8_t> VXZlibCompress(const uint8_t* Data, size_t Size, int Level) {
  struct TFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  std::unique_ptr<libdeflate_compressor, TFree> c(libdeflate_alloc_compressor(Level < 0 ? 0 : Level > 9 ? 9 : Level));
  if (!c) throw std::bad_alloc();
  std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c.get(), Size));
  out.resize(libdeflate_zlib_compress(c.get(), Data, Size, out.data(), out.size()));
  return out;
}

bool VXPngTextChunk(const std::string& Key, const std::string& Value, int Level, TVXPngChunk& Out, bool* Cut) {
  std::string keyword;
  if (!VXPngKeyword(Key, keyword)) return false;
  std::string text = Value;
  const size_t nul = text.find('\0');
  if (Cut) *Cut = nul != std::string::npos;
  if (nul != std::string::npos) text.resize(nul);
  // An XMP packet has its own keyword and, as XMP asks, an uncompressed iTXt chunk.
  const bool xmp = keyword == "XML:com.adobe.xmp";
  const bool compress = !xmp && Level > 0 && text.size() >= kCompressTextBytes;
  std::string latin1;
  // Bytes that are not UTF-8 at all are kept as they are, as Latin-1 characters.
  const bool international = ValidUTF8(text) && (xmp || !VXUTF8ToLatin1(text, latin1));
  if (!international && latin1.empty()) latin1 = text;
  const std::string& body = international ? text : latin1;
  std::vector<uint8_t> packed;
  if (compress) packed = VXZlibCompress(reinterpret_cast<const uint8_t*>(body.data()), body.size(), Level);

  Out.Data.clear();
  Append(Out.Data, keyword);
  Out.Data.push_back(0);
  if (international) {
    std::memcpy(Out.Type, "iTXt", 5);
    Out.Data.push_back(compress ? 1 : 0);  // compression flag
    Out.Data.push_back(0);                 // method: zlib
    Out.Data.push_back(0);                 // no language tag
    Out.Data.push_back(0);                 // no translated keyword
  } else if (compress) {
    std::memcpy(Out.Type, "zTXt", 5);
    Out.Data.push_back(0);  // method: zlib
  } else {
    std::memcpy(Out.Type, "tEXt", 5);
  }
  if (compress) Out.Data.insert(Out.Data.end(), packed.begin(), packed.end());
  else Append(Out.Data, body);
  return true;
}

std::vector<uint8_t> VXPngICCPData(const std::vector<uint8_t>& Profile, int Level) {
  std::string name = VXICCDescription(Profile.data(), Profile.size());
  if (name.size() > 79) name.resize(79);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  std::string keyword;
  if (!VXPngKeyword(name, keyword)) keyword = "ICC profile";
  std::vector<uint8_t> out;
  Append(out, keyword);
  out.push_back(0);
  out.push_back(0);  // compression method: zlib
  const std::vector<uint8_t> packed = VXZlibCompress(Profile.data(), Profile.size(), Level);
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

}  // namespace vx
