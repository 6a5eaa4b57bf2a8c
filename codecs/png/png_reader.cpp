// The PNG reader over libpng (see png_reader.h).
//
// libpng reports an error by calling a handler that must not return. The handler here returns
// control with longjmp to the setjmp of the small function that made the failing libpng call
// (the "guarded calls" below). Those functions hold no objects with destructors, and neither do
// the callbacks libpng may be running when it fails (stream input, memory), so the jump passes
// over nothing that owns a resource. Everything with a destructor lives in VXReadPNG's frames,
// which the jump never crosses.
#include "codecs/png/png_reader.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/common/memory_claim.h"
#include "codecs/common/resolution.h"
#include "codecs/common/row_progress.h"
#include "codecs/png/apng_reader.h"
#include "codecs/png/png_whole_read.h"
#include "io/buffered_stream.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// Text, unknown and suggested-palette chunks libpng keeps at most; later ones are skipped
// without being inflated. With the limit below this bounds the work any text bomb can cause.
constexpr png_uint_32 kChunkCacheMax = 128;
// The largest chunk libpng accepts, stored or inflated. A larger stored chunk fails the file; a
// compressed text or profile that inflates past it is dropped with a warning.
constexpr png_alloc_size_t kChunkMallocMax = png_alloc_size_t(8) << 20;
// What libpng may hold at once for the image besides a few rows (inflate state, palette,
// buffers), and, counted apart, for the ancillary chunks it keeps (texts, profiles): whatever
// those take, the image still gets its memory.
constexpr size_t kWorkMemory = size_t(64) << 20;
constexpr size_t kAncillaryMemory = size_t(32) << 20;
// The most one byte of deflate data can inflate to (258-byte matches in two bits), and what a
// few bytes of image data may hold beyond that.
constexpr int64_t kMaxInflateRatio = 1032;
constexpr int64_t kInflateSlack = 4096;
// Reads from the stream go through a buffer of this size: libpng asks for chunk headers, chunk
// data and CRCs in small separate pieces.
constexpr int32_t kStreamBuffer = 64 * 1024;

// What libpng's callbacks share with the reader. Plain data only.
struct TPngContext {
  TVXStream* Stream = nullptr;
  const uint8_t* Prefix = nullptr;  // bytes served before the stream's (the chunks checked after the image)
  size_t PrefixLeft = 0;
  png_infop Info = nullptr;   // set once created: the image width scales the memory budget
  size_t Allocated[2] = {};   // bytes libpng holds through PngAlloc: for the image, for ancillary chunks
  bool ExtraData = false;     // the last error was compressed data past the end of the image
  bool SawPalette = false;    // a PLTE chunk was read (whether libpng kept it or not)
  char Message[128] = {};     // the last error's text, for the reason of the failure
};

constexpr png_uint_32 kPLTE = png_uint_32('P') << 24 | png_uint_32('L') << 16 | png_uint_32('T') << 8 | png_uint_32('E');

// ---- callbacks ----------------------------------------------------------------------------

bool IsExtraDataMessage(const char* m) {
  return m && (std::strstr(m, "xtra compressed data") || std::strstr(m, "xtra compression data"));
}

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  if (auto* c = static_cast<TPngContext*>(png_get_error_ptr(png))) {
    c->ExtraData = IsExtraDataMessage(message);
    std::snprintf(c->Message, sizeof c->Message, "%s", message ? message : "");
  }
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Fewer bytes than asked for (or a stream that fails) end the read.
void PngRead(png_structp png, png_bytep data, size_t length) {
  auto* c = static_cast<TPngContext*>(png_get_io_ptr(png));
  if (png_get_io_chunk_type(png) == kPLTE) c->SawPalette = true;
  if (c->PrefixLeft > 0) {
    const size_t n = std::min(length, c->PrefixLeft);
    std::memcpy(data, c->Prefix, n);
    c->Prefix += n;
    c->PrefixLeft -= n;
    data += n;
    length -= n;
    if (length == 0) return;
  }
  if (!VXReadExact(*c->Stream, data, static_cast<int64_t>(length))) png_error(png, "unexpected end of the file");
}

// Memory for libpng, counted in two pools: what it takes while handling an ancillary chunk, and
// the rest. Each block carries its size and pool in a header of one maximal alignment.
constexpr size_t kBlockHeader = alignof(std::max_align_t);
static_assert(kBlockHeader >= sizeof(png_alloc_size_t) + 1);

size_t MemoryBudget(png_structp png, const TPngContext& c, int pool) {
  if (pool == 1) return kAncillaryMemory;
  size_t rows = 0;
  if (c.Info) rows = size_t(png_get_image_width(png, c.Info)) * 8 * 4;  // four rows of 8-byte pixels
  return kWorkMemory + rows;
}

png_voidp PngAlloc(png_structp png, png_alloc_size_t size) {
  auto* c = static_cast<TPngContext*>(png_get_mem_ptr(png));
  if (!c) return nullptr;
  // Ancillary chunk names begin with a lower-case letter.
  const int pool = (png_get_io_chunk_type(png) >> 24) & 0x20 ? 1 : 0;
  const size_t budget = MemoryBudget(png, *c, pool);
  if (size > budget || c->Allocated[pool] + size > budget) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  block[sizeof size] = static_cast<unsigned char>(pool);
  c->Allocated[pool] += size;
  return block + kBlockHeader;
}

void PngFree(png_structp png, png_voidp ptr) {
  if (!ptr) return;
  auto* block = static_cast<unsigned char*>(ptr) - kBlockHeader;
  png_alloc_size_t size;
  std::memcpy(&size, block, sizeof size);
  if (auto* c = static_cast<TPngContext*>(png_get_mem_ptr(png))) c->Allocated[block[sizeof size]] -= size;
  std::free(block);
}

// ---- guarded calls ------------------------------------------------------------------------
// Each returns false when libpng raised an error; none holds an object with a destructor.

struct THeader {
  png_uint_32 Width = 0, Height = 0;
  int Depth = 0, ColorType = 0, Interlace = 0;
};

bool GuardedReadHeader(png_structp png, png_infop info, THeader* h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_get_IHDR(png, info, &h->Width, &h->Height, &h->Depth, &h->ColorType, &h->Interlace, nullptr, nullptr);
  return true;
}

enum TTransform : unsigned {
  trExpand = 1, trStrip16 = 2, trPacking = 4, trGrayToRGB = 8, trBGR = 16, trTRNSToAlpha = 32, trSwap = 64
};

// Sets the transformations, then the interlace handling and the updated row layout. *Passes
// receives the number of passes (7 for Adam7, else 1).
bool GuardedPrepareRows(png_structp png, png_infop info, unsigned transforms, int* passes) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (transforms & trExpand) png_set_expand(png);
  if (transforms & trStrip16) png_set_strip_16(png);
  if (transforms & trPacking) png_set_packing(png);
  if (transforms & trGrayToRGB) png_set_gray_to_rgb(png);
  if (transforms & trBGR) png_set_bgr(png);
  if (transforms & trTRNSToAlpha) png_set_tRNS_to_alpha(png);
  if (transforms & trSwap) png_set_swap(png);
  *passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool GuardedReadRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  return true;
}

bool GuardedReadEnd(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_end(png, info);
  return true;
}

// ---- helpers ------------------------------------------------------------------------------

// Destroys the libpng structures on every way out of the reader.
struct TPngHandles {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngHandles() {
    if (Png) png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
  }
};

// tEXt and zTXt texts and every keyword are Latin-1; the record holds UTF-8.
std::string Latin1ToUTF8(const char* s, size_t n) {
  std::string r;
  r.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      r += static_cast<char>(c);
    } else {
      r += static_cast<char>(0xC0 | (c >> 6));
      r += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return r;
}

void ReadTexts(png_structp png, png_infop info, TIOParams& P) {
  P.PNG_TextKeys().clear();
  P.PNG_TextValues().clear();
  png_textp text = nullptr;
  int count = 0;
  png_get_text(png, info, &text, &count);
  for (int i = 0; i < count && text; ++i) {
    const png_text& t = text[i];
    const char* key = t.key ? t.key : "";
    P.PNG_TextKeys().push_back(Latin1ToUTF8(key, std::strlen(key)));
    const bool itxt = t.compression == PNG_ITXT_COMPRESSION_NONE || t.compression == PNG_ITXT_COMPRESSION_zTXt;
    if (!t.text) P.PNG_TextValues().emplace_back();
    else if (itxt) P.PNG_TextValues().emplace_back(t.text, t.itxt_length);
    else P.PNG_TextValues().push_back(Latin1ToUTF8(t.text, t.text_length));
  }
}

// The colour profile: the iCCP chunk's profile, or the standard sRGB profile for an sRGB chunk.
// libpng has already checked the profile against the image (and dropped one that does not fit).
void ReadProfile(png_structp png, png_infop info, TIOParams& P) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  int intent = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length > 0)
    P.InputICCProfile()->LoadFromBuffer(profile, length);
  else if (png_get_sRGB(png, info, &intent))
    P.InputICCProfile()->LoadSRGB();
}

// A sample of the image's depth as 8 bits: 16-bit samples keep their high byte, lower depths
// are scaled to the full range.
uint8_t To8Bits(unsigned v, int depth) {
  if (depth >= 16) return static_cast<uint8_t>(v >> 8);
  if (depth >= 8) return static_cast<uint8_t>(std::min(v, 255u));
  const unsigned max = (1u << depth) - 1;
  return static_cast<uint8_t>(std::min(v, max) * 255 / max);
}

void ReadBackground(png_structp png, png_infop info, const THeader& h, TIOParams& P) {
  png_color_16p bg = nullptr;
  if (!png_get_bKGD(png, info, &bg) || !bg) return;
  if (h.ColorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp pal = nullptr;
    int n = 0;
    if (png_get_PLTE(png, info, &pal, &n) && pal && bg->index < n)
      P.SetPNG_Background(CreateRGB(pal[bg->index].red, pal[bg->index].green, pal[bg->index].blue));
  } else if (h.ColorType & PNG_COLOR_MASK_COLOR) {
    P.SetPNG_Background(CreateRGB(To8Bits(bg->red, h.Depth), To8Bits(bg->green, h.Depth), To8Bits(bg->blue, h.Depth)));
  } else {
    const uint8_t g = To8Bits(bg->gray, h.Depth);
    P.SetPNG_Background(CreateRGB(g, g, g));
  }
}

int SamplesOf(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // grey, palette
  }
}

// The bytes of image data the file holds, counted until they reach Enough: the lengths of the
// IDAT chunks that follow one another from the first (libpng reads the image from those alone),
// each as far as the stream holds it. png_read_info leaves the stream just after the first
// IDAT's chunk header; the position is restored. -1 when the stream is not where that header
// ends (the chunks cannot be told from here).
int64_t ImageDataBytes(TVXStream& s, int64_t Enough) {
  const int64_t pos = s.Position();
  const int64_t size = s.Size();
  int64_t total = 0;
  bool first = true;
  for (int64_t at = pos - 8; at >= 0 && at + 8 <= size && total < Enough;) {
    uint8_t header[8];
    if (s.Seek(at, soBeginning) != at || !VXReadExact(s, header, 8) || std::memcmp(header + 4, "IDAT", 4) != 0) {
      if (first) total = -1;
      break;
    }
    first = false;
    const int64_t length = VXGetU32BE(header);
    total += std::min(length, size - (at + 8));
    at += 12 + length;
  }
  s.Seek(pos, soBeginning);
  return total;
}

// Rows in a layout other than the bitmap's go through a buffer of one row: B, G, R, A pixels
// split into a 24-bit row and an alpha row, or packed 1-bit palette indexes expanded to their
// two colours. Interlaced, each pass completes the pixels of the passes before, so the row is
// first joined back from what the bitmap holds.
class TRowBuffer {
public:
  TRowBuffer(size_t RowBytes, int Width, const TRGB Colors[2]) : fRow(RowBytes, 0), fWidth(Width) {
    fColors[0] = Colors[0];
    fColors[1] = Colors[1];
  }
  png_bytep Data() { return fRow.data(); }
  void Clear() { std::fill(fRow.begin(), fRow.end(), 0); }

  // B, G, R, A pixels from and to a 24-bit row and an alpha row.
  void JoinBGRA(const uint8_t* bgr, const uint8_t* alpha) {
    uint8_t* d = fRow.data();
    for (int x = 0; x < fWidth; ++x, d += 4, bgr += 3) {
      d[0] = bgr[0];
      d[1] = bgr[1];
      d[2] = bgr[2];
      d[3] = alpha[x];
    }
  }
  void SplitBGRA(uint8_t* bgr, uint8_t* alpha) const {
    const uint8_t* s = fRow.data();
    for (int x = 0; x < fWidth; ++x, s += 4, bgr += 3) {
      bgr[0] = s[0];
      bgr[1] = s[1];
      bgr[2] = s[2];
      alpha[x] = s[3];
    }
  }
  // Packed 1-bit indexes (most significant bit first) from and to the two colours. A pixel of
  // the second colour is index 1; when both colours are the same either index shows it.
  void JoinBits(const TRGB* row) {
    Clear();
    for (int x = 0; x < fWidth; ++x)
      if (row[x] == fColors[1]) fRow[size_t(x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  void MapBits(TRGB* row) const {
    for (int x = 0; x < fWidth; ++x) row[x] = fColors[(fRow[size_t(x >> 3)] >> (7 - (x & 7))) & 1];
  }

private:
  std::vector<uint8_t> fRow;
  int fWidth;
  TRGB fColors[2];
};

// The first Adam7 pass that holds pixels of row y (passes 0, 2 and 4 start at column 0, so they
// hold pixels of every image): no pixel of the row is known before it.
int FirstPassOfRow(int y) {
  if (y % 8 == 0) return 0;
  if (y % 8 == 4) return 2;
  if (y % 2 == 0) return 4;
  return 6;
}

// libpng decodes row y in pass `pass` (and writes the row given to it) exactly when the row
// belongs to the pass and the pass holds columns of an image this wide; otherwise it leaves the
// row alone.
bool PassHoldsRow(int y, int pass, png_uint_32 width) {
  return PNG_ROW_IN_INTERLACE_PASS(png_uint_32(y), pass) && PNG_PASS_COLS(width, pass) > 0;
}

// A libpng read structure over Ctx's stream, with the reader's callbacks and limits.
bool OpenReader(TPngContext& Ctx, TPngHandles& H) {
  H.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &Ctx, PngError, PngWarning, &Ctx, PngAlloc, PngFree);
  if (!H.Png) return false;
  H.Info = png_create_info_struct(H.Png);
  if (!H.Info) return false;
  Ctx.Info = H.Info;
  png_set_read_fn(H.Png, &Ctx, PngRead);
  png_set_user_limits(H.Png, kVXPngMaxSide, kVXPngMaxSide);
  png_set_chunk_cache_max(H.Png, kChunkCacheMax);
  png_set_chunk_malloc_max(H.Png, kChunkMallocMax);
  return true;
}

void AppendChunk(std::vector<uint8_t>& f, const char* type, const std::vector<uint8_t>& data) {
  auto be32 = [&f](uint32_t v) {
    for (int sh = 24; sh >= 0; sh -= 8) f.push_back(static_cast<uint8_t>(v >> sh));
  };
  be32(static_cast<uint32_t>(data.size()));
  const size_t from = f.size();
  f.insert(f.end(), type, type + 4);
  f.insert(f.end(), data.begin(), data.end());
  be32(static_cast<uint32_t>(libdeflate_crc32(0, f.data() + from, f.size() - from)));
}

// The chunks after the image data, from Tail on, checked by libpng as it checks them after
// decoding the image itself: a second libpng reader is given the file's header, a palette when
// the file had one before its image data (libpng then refuses another), an empty image data
// stream, then the file's own bytes from Tail. False after VXAbort with libpng's reason when it
// fails.
bool CheckChunksAfterImage(TVXStream& Stream, int64_t Tail, const THeader& hd, bool SawPalette, png_structp png,
                           png_infop info, TProgressRec& Progress) {
  std::vector<uint8_t> prefix = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  std::vector<uint8_t> ihdr;
  for (const png_uint_32 v : {hd.Width, hd.Height})
    for (int sh = 24; sh >= 0; sh -= 8) ihdr.push_back(static_cast<uint8_t>(v >> sh));
  ihdr.insert(ihdr.end(), {uint8_t(hd.Depth), uint8_t(hd.ColorType), 0, 0, 0});
  AppendChunk(prefix, "IHDR", ihdr);
  png_colorp plte = nullptr;
  int count = 0;
  if (SawPalette) {
    // The palette libpng kept; one colour when it kept none (a grey image's, or a bad one).
    std::vector<uint8_t> d(3, 0);
    if (png_get_PLTE(png, info, &plte, &count) && plte && count > 0) {
      d.clear();
      for (int i = 0; i < count; ++i) d.insert(d.end(), {plte[i].red, plte[i].green, plte[i].blue});
    }
    AppendChunk(prefix, "PLTE", d);
  }
  AppendChunk(prefix, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});  // a stream of no bytes
  if (Stream.Seek(Tail, soBeginning) != Tail) return VXAbort(Progress, "PNG error: unexpected end of the file");

  TPngContext ctx;
  ctx.Stream = &Stream;
  ctx.Prefix = prefix.data();
  ctx.PrefixLeft = prefix.size();
  TPngHandles h;
  if (!OpenReader(ctx, h)) return VXAbort(Progress, "not enough memory for the PNG decoder");
  THeader again;
  int passes = 1;
  if (GuardedReadHeader(h.Png, h.Info, &again) && GuardedPrepareRows(h.Png, h.Info, 0, &passes) &&
      GuardedReadEnd(h.Png, h.Info))
    return true;
  return ctx.ExtraData || VXAbort(Progress, std::string("PNG error: ") + ctx.Message);
}

// The longest IDAT chunk libpng accepts for this image: the chunk size limit, or the image's
// rows with the deflate overhead when larger.
int64_t ImageChunkLimit(const THeader& hd) {
  const int64_t rowFactor = int64_t(hd.Width) * SamplesOf(hd.ColorType) * (hd.Depth > 8 ? 2 : 1) + 1;
  int64_t limit = int64_t(hd.Height) * rowFactor;
  limit += 6 + 5 * (limit / std::min<int64_t>(rowFactor, 32566) + 1);
  return std::max<int64_t>(std::min<int64_t>(limit, 0x7FFFFFFF), int64_t(kChunkMallocMax));
}

// Whether the image can be decoded in one piece, and how its rows become the bitmap's: Image
// filled when it can. Layouts whose conversion libpng does in more than one obvious step (16-bit
// colour, colour-key transparency) stay with libpng.
bool WholeImageFor(png_structp png, png_infop info, const THeader& hd, TVXPixelFormat pf, bool native, int channels,
                   const TRGB bits[2], const uint8_t alphas[256], TVXPngWholeImage& Image) {
  using K = TVXPngRowKind;
  const bool palette = hd.ColorType == PNG_COLOR_TYPE_PALETTE;
  if (pf == vx1g) Image.Kind = K::Raw;
  else if (palette && hd.Depth == 1) Image.Kind = K::Bits;
  else if (native) Image.Kind = pf == vx16g ? K::Swap16 : K::Raw;
  else if (hd.ColorType == PNG_COLOR_TYPE_RGB && hd.Depth == 8 && channels == 3) Image.Kind = K::RGB;
  else if (hd.ColorType == PNG_COLOR_TYPE_RGB_ALPHA && hd.Depth == 8) Image.Kind = K::RGBA;
  else if (hd.ColorType == PNG_COLOR_TYPE_GRAY && channels == 3) Image.Kind = K::Grey;
  else if (hd.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA) Image.Kind = K::GreyAlpha;
  else if (palette) Image.Kind = K::Palette;
  else return false;
  Image.Width = static_cast<int>(hd.Width);
  Image.Height = static_cast<int>(hd.Height);
  Image.Depth = hd.Depth;
  Image.ColorType = hd.ColorType;
  if (Image.Kind == K::Bits) {
    Image.Colors[0] = bits[0];
    Image.Colors[1] = bits[1];
  } else if (Image.Kind == K::Palette) {
    // libpng's palette holds 256 colours, black past the file's; alpha is opaque past tRNS.
    png_colorp plte = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &plte, &count) && plte)
      for (int i = 0; i < count && i < 256; ++i) Image.Colors[i] = CreateRGB(plte[i].red, plte[i].green, plte[i].blue);
    std::copy(alphas, alphas + 256, Image.Alphas);
  }
  Image.ChunkLimit = ImageChunkLimit(hd);
  Image.MemoryLimit = VXGlobalSettings().PNGWholeImageMemory();
  return true;
}

// The reader's body: true when the image was read, else false after VXAbort gave the reason.
// With Whole, a non-interlaced image may be decoded in one piece; *Again is set (and false
// answered, with no reason given) when that was declined and the file is to be read again
// without it.
bool ReadPNG(TVXStream& Source, TVXBitmap& Bitmap, TIOParams& P, TProgressRec& Progress, bool Preview, bool Whole,
             bool* Again) {
  TVXBufferedReadStream stream(Source, false, kStreamBuffer);
  TPngContext ctx;
  ctx.Stream = &stream;
  TPngHandles h;
  if (!OpenReader(ctx, h)) return VXAbort(Progress, "not enough memory for the PNG decoder");
  png_structp png = h.Png;
  png_infop info = h.Info;

  // libpng's error, with its own message; an error that is only trailing compressed data ends
  // the read with what was decoded.
  auto fail = [&] { return ctx.ExtraData || VXAbort(Progress, std::string("PNG error: ") + ctx.Message); };

  THeader hd;
  if (!GuardedReadHeader(png, info, &hd)) return fail();
  ReadTexts(png, info, P);
  ReadBackground(png, info, hd, P);
  ReadProfile(png, info, P);

  const bool palette = hd.ColorType == PNG_COLOR_TYPE_PALETTE;
  const bool grey = hd.ColorType == PNG_COLOR_TYPE_GRAY;
  const bool native = P.NativePixelFormat() && (hd.Depth == 8 || hd.Depth == 16) && (grey || palette);
  const int w = static_cast<int>(hd.Width), ht = static_cast<int>(hd.Height);
  P.SetOriginalWidth(w);
  P.SetWidth(P.OriginalWidth());
  P.SetOriginalHeight(ht);
  P.SetHeight(P.OriginalHeight());
  P.SetBitsPerSample(palette ? 8 : hd.Depth);
  P.SetSamplesPerPixel(SamplesOf(hd.ColorType));
  P.SetImageCount(1);
  P.SetDpiX(VXDpiFromPerMetreOrDefault(static_cast<double>(png_get_x_pixels_per_meter(png, info)), true));
  P.SetDpiY(VXDpiFromPerMetreOrDefault(static_cast<double>(png_get_y_pixels_per_meter(png, info)), false));
  P.FreeColorMap();
  png_colorp plte = nullptr;
  int plteCount = 0;
  if (palette && png_get_PLTE(png, info, &plte, &plteCount) && plte)
    for (int i = 0; i < plteCount; ++i) P.ColorMap().push_back(CreateRGB(plte[i].red, plte[i].green, plte[i].blue));
  const bool interlaced = hd.Interlace == PNG_INTERLACE_ADAM7;
  P.SetPNG_Interlaced(interlaced);
  if (Preview) return true;

  // The pixel format the rows become.
  const bool onePalette = palette && hd.Depth == 1;
  TVXPixelFormat pf = vx24RGB;
  if (grey && hd.Depth == 1) pf = vx1g;
  else if (native) pf = palette ? vx8p : hd.Depth == 16 ? vx16g : vx8g;

  // Refuse what cannot be real before anything is allocated (libpng's row buffers included): an
  // image over the size limit, or more image data than the file's IDAT chunks can inflate to.
  if (!VXCheckImageSize(w, ht, pf == vx1g ? 0 : pf == vx16g ? 2 : pf == vx24RGB ? 3 : 1, Progress)) return false;
  const int64_t rawBytes = int64_t(w) * ht * hd.Depth * SamplesOf(hd.ColorType) / 8;
  int64_t idat = ImageDataBytes(stream, (rawBytes - kInflateSlack) / kMaxInflateRatio + 1);
  if (idat < 0) idat = VXBytesLeft(stream);  // at most the rest of the file, then
  if (rawBytes > idat * kMaxInflateRatio + kInflateSlack)
    return VXAbort(Progress, "PNG image data of " + std::to_string(idat) + " bytes cannot hold an image of " +
                                 std::to_string(w) + " x " + std::to_string(ht));

  unsigned transforms = 0;
  if (native) {
    if (hd.Depth == 16) transforms |= trSwap;  // little-endian words, as vx16g holds them
  } else {
    if ((palette && hd.Depth >= 2) || (grey && hd.Depth >= 2 && hd.Depth <= 7)) transforms |= trExpand;
    if (hd.Depth == 16) transforms |= trStrip16;
    if (hd.Depth >= 2 && hd.Depth <= 7) transforms |= trPacking;
    if ((grey || hd.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA) && hd.Depth > 1) transforms |= trGrayToRGB;
    if (hd.Depth > 1) transforms |= trBGR | trTRNSToAlpha;
  }
  // The palette's alphas, while the transformations set next have not yet made the image RGBA:
  // opaque past the tRNS chunk's end.
  uint8_t paletteAlphas[256];
  std::fill(std::begin(paletteAlphas), std::end(paletteAlphas), uint8_t(255));
  {
    png_bytep trans = nullptr;
    int transCount = 0;
    if (palette && png_get_tRNS(png, info, &trans, &transCount, nullptr) && trans)
      for (int i = 0; i < transCount && i < 256; ++i) paletteAlphas[i] = trans[i];
  }
  int passes = 1;
  if (!GuardedPrepareRows(png, info, transforms, &passes)) return fail();
  const int channels = png_get_channels(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);

  const bool withAlpha = channels == 4;
  size_t expectBytes = size_t(w) * 3;
  if (pf == vx1g || onePalette) expectBytes = (size_t(w) + 7) / 8;
  else if (native) expectBytes = size_t(w) * (hd.Depth / 8);
  else if (withAlpha) expectBytes = size_t(w) * 4;
  // The layout libpng produces is the one the copy below expects; anything else is a fault here.
  if (rowBytes != expectBytes) return VXAbort(Progress, "unexpected PNG row layout");
  if (!Bitmap.Allocate(w, ht, pf)) return VXAbort(Progress, "not enough memory for the image");
  if (!withAlpha && !onePalette && Bitmap.Rowlen() < int64_t(rowBytes)) return VXAbort(Progress, "unexpected PNG row layout");
  if (pf == vx8p) {
    for (int i = 0; i < 256; ++i)
      Bitmap.SetPalette(i, i < P.ColorMapCount() ? P.ColorMap()[size_t(i)] : TRGB{0, 0, 0});
    Bitmap.SetPaletteUsed(256);
  }
  png_bytep trans = nullptr;
  int transCount = 0;
  const bool nativeTRNS = native && palette && png_get_tRNS(png, info, &trans, &transCount, nullptr) && trans;
  TVXBitmap* alpha = nullptr;
  if (withAlpha || nativeTRNS) {
    alpha = Bitmap.AlphaChannel();
    if (!alpha) return VXAbort(Progress, "not enough memory for the image");
    alpha->SetFull(false);
  } else {
    Bitmap.FreeAlphaChannel();
  }

  // Rows in the bitmap's own layout are read straight into it (libpng combines the passes of
  // interlaced rows in place); the others go through one row buffer.
  const bool buffered = withAlpha || onePalette;
  TRGB bits[2] = {{0, 0, 0}, {0, 0, 0}};
  for (int i = 0; i < 2 && i < P.ColorMapCount(); ++i) bits[i] = P.ColorMap()[size_t(i)];
  TRowBuffer buf(buffered ? rowBytes : 0, w, bits);

  TVXRowProgress progress(Progress, int64_t(ht) * passes);
  TVXPngWholeImage whole;
  if (Whole && !interlaced && WholeImageFor(png, info, hd, pf, native, channels, bits, paletteAlphas, whole)) {
    int64_t tail = 0;
    TVXPngWholeResult r;
    {
      TVXBitmapAccessGuard access(Bitmap, TVXDataAccess{vxdWrite});
      r = VXPngReadWhole(stream, whole, Bitmap, withAlpha ? alpha : nullptr, Progress, progress, tail);
    }
    if (r == TVXPngWholeResult::Declined) {
      *Again = true;
      return false;
    }
    if (r == TVXPngWholeResult::Stopped) return false;
    if (!CheckChunksAfterImage(stream, tail, hd, ctx.SawPalette, png, info, Progress)) return false;
  } else {
    int64_t done = 0;
    {
      // Non-interlaced rows are written whole: file-held rows need not be read back first.
      TVXBitmapAccessGuard access(Bitmap, interlaced ? TVXDataAccess{vxdRead, vxdWrite} : TVXDataAccess{vxdWrite});
      for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < ht; ++y) {
          // Does libpng write this row in this pass? Rows it leaves alone are not touched here.
          const bool holds = !interlaced || PassHoldsRow(y, pass, hd.Width);
          png_bytep row = buf.Data();
          if (!buffered) {
            row = static_cast<png_bytep>(Bitmap.ScanLine(y));
            if (!row) return VXAbort(Progress, "the image rows cannot be written");
          } else if (holds && interlaced) {
            if (pass == FirstPassOfRow(y)) buf.Clear();
            else if (withAlpha) buf.JoinBGRA(static_cast<const uint8_t*>(Bitmap.ScanLine(y)),
                                             static_cast<const uint8_t*>(alpha->ScanLine(y)));
            else buf.JoinBits(static_cast<const TRGB*>(Bitmap.ScanLine(y)));
          }
          if (!GuardedReadRow(png, row)) {
            if (!ctx.ExtraData) return fail();
            ctx.ExtraData = false;  // trailing data inside the row stream: keep reading
          }
          if (buffered && holds) {
            if (withAlpha) buf.SplitBGRA(static_cast<uint8_t*>(Bitmap.ScanLine(y)), static_cast<uint8_t*>(alpha->ScanLine(y)));
            else buf.MapBits(static_cast<TRGB*>(Bitmap.ScanLine(y)));
          }
          if (!progress.Step(++done)) return false;
        }
      }
    }
    if (!GuardedReadEnd(png, info) && !fail()) return false;
  }

  // Native palette images: the alpha of each index from tRNS, opaque past its end.
  if (nativeTRNS) {
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = i < transCount ? trans[i] : 255;
    TVXBitmapAccessGuard access(*alpha, TVXDataAccess{vxdWrite});
    for (int y = 0; y < ht; ++y) {
      const auto* idx = static_cast<const uint8_t*>(Bitmap.ScanLine(y));
      auto* a = static_cast<uint8_t*>(alpha->ScanLine(y));
      if (!idx || !a) break;
      for (int x = 0; x < w; ++x) a[x] = table[idx[x]];
    }
  }
  return true;
}

}  // namespace

namespace {

// The still image (or only the header with Preview).
void ReadStill(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  const int64_t start = Stream.Position();
  bool again = false;
  if (ReadPNG(Stream, Bitmap, IOParams, Progress, Preview, true, &again) || !again) return;
  // The image data was not whole and clean: libpng reads it row by row, and fails as it fails.
  if (Stream.Seek(start, soBeginning) != start) {
    VXAbort(Progress, "PNG error: the file cannot be read again");
    return;
  }
  ReadPNG(Stream, Bitmap, IOParams, Progress, Preview, false, &again);
}

}  // namespace

void VXReadPNG(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  VXGuardReader(Progress, [&] {
    TVXApngScan scan;
    if (!VXApngScan(Stream, scan, std::max<int64_t>(0, VXMemoryLeft(Progress) / 2))) {
      // A still image: no delay, no loop count (not those of an animation read before).
      IOParams.SetPNG_DelayTime(0);
      IOParams.SetPNG_LoopCount(0);
      return ReadStill(Stream, Bitmap, IOParams, Progress, Preview);
    }
    TVXMemoryClaim listClaim;
    if (!listClaim.Add(Progress, scan.ListBytes, "the list of the animation's frames")) return;
    // An animation: the header and the file's fields as for a still image, then the frame asked
    // for. Frame 0 of an animation that begins with the default image is that image itself. A
    // header-only read names the frame count whatever frame is asked for.
    const int k = IOParams.ImageIndex();
    const int count = int(scan.Frames.size());
    if (!Preview && (k < 0 || k >= count)) {
      VXAbort(Progress, "the PNG file has no frame " + std::to_string(k) + " (its animation holds " +
                            std::to_string(count) + (count == 1 ? " frame" : " frames") +
                            (scan.Problem.empty() ? std::string(")") : "; it stops there: " + scan.Problem + ")"));
      return;
    }
    const bool still = Preview || (k == 0 && scan.DefaultInAnimation);
    ReadStill(Stream, Bitmap, IOParams, Progress, still ? Preview : true);
    if (VXAborted(Progress)) return;
    if (!still && !VXComposeApngFrame(Stream, scan, k, Bitmap, Progress, IOParams.FileName())) return;
    VXApngFillParams(scan, k, IOParams);
  });
}

}  // namespace vx
