// The JPEG 2000 adapter (libopenjp2): JP2/JPX files and bare code streams, one to four components
// of any precision the library decodes (grey, grey and alpha, RGB, RGB and alpha; further
// components are not decoded; a JP2 file's sYCC components turned into RGB), signed or not,
// subsampled components spread over the full grid;
// JPEG_Scale asks for a reduced-resolution decode (half, quarter, eighth, or the smallest that
// covers a wanted size), which the code stream's resolution levels give without decoding the rest.
// The ICC profile of a JP2 file's colour box goes into the parameters record, only stored (the
// library gives it with the decoded picture); its Exif block (a "uuid" box) into the EXIF_ fields,
// its resolution box into DpiX and DpiY.
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bitmap/convert_rows.h"
#include "codecs/common/byte_rows.h"
#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"
#include "codecs/jp2/jp2_codec.h"
#include "codecs/adapters/codec_output.h"
#include "codecs/exif/exif_container.h"
#include "codecs/jp2/jp2_layout.h"
#include "codecs/jp2/jp2_openjp2_internal.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

constexpr uint8_t kJ2KSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};  // SOC, SIZ

bool ProbeJP2(const uint8_t* h, size_t n) { return VXIsJP2File(h, n) || (n >= 4 && std::memcmp(h, kJ2KSignature, 4) == 0); }

std::string JP2Version() { return opj_version(); }

// The memory the library reads from.
struct TSource {
  const uint8_t* Data;
  OPJ_SIZE_T Size;
  OPJ_SIZE_T Pos = 0;
};

OPJ_SIZE_T ReadSource(void* Buffer, OPJ_SIZE_T Count, void* User) {
  auto* s = static_cast<TSource*>(User);
  if (s->Pos >= s->Size) return static_cast<OPJ_SIZE_T>(-1);  // end of the data
  const OPJ_SIZE_T n = std::min(Count, s->Size - s->Pos);
  std::memcpy(Buffer, s->Data + s->Pos, n);
  s->Pos += n;
  return n;
}
OPJ_OFF_T SkipSource(OPJ_OFF_T Count, void* User) {
  auto* s = static_cast<TSource*>(User);
  if (Count < 0) {
    const OPJ_SIZE_T back = std::min<OPJ_SIZE_T>(static_cast<OPJ_SIZE_T>(-Count), s->Pos);
    s->Pos -= back;
    return -static_cast<OPJ_OFF_T>(back);
  }
  const OPJ_SIZE_T n = std::min<OPJ_SIZE_T>(static_cast<OPJ_SIZE_T>(Count), s->Size - s->Pos);
  s->Pos += n;
  return static_cast<OPJ_OFF_T>(n);
}
OPJ_BOOL SeekSource(OPJ_OFF_T Pos, void* User) {
  auto* s = static_cast<TSource*>(User);
  if (Pos < 0 || static_cast<OPJ_SIZE_T>(Pos) > s->Size) return OPJ_FALSE;
  s->Pos = static_cast<OPJ_SIZE_T>(Pos);
  return OPJ_TRUE;
}

// The largest number of tiles accepted (a tile's index in the code stream has 16 bits), and of
// tile components (as many tiles of four components).
constexpr uint64_t kMaxTiles = 65535;

// What libopenjp2 allocates, as measured with its 2.5 release: a record per tile (5.2 KB) and per
// tile component (1.1 KB) while it reads the main header, and for the tile being decoded a record
// per code-block (about 400 bytes with its segments) and per precinct of each band (about 180
// bytes with its tag trees), beside the samples: 32 bits each, for the image and, when there are
// several tiles, for the tile decoded.
constexpr int64_t kTileRecordBytes = 5632, kTileComponentRecordBytes = 1280;
constexpr int64_t kCodeBlockRecordBytes = 512, kPrecinctRecordBytes = 256;

// Every tile of a code stream has at least one tile-part (SOT and SOD: 14 bytes), and every packet
// of a tile at least one byte (an empty packet is one byte, in the tile's data or in the packed
// packet headers of the headers).
constexpr int64_t kTilePartBytes = 14;

// N records of Each bytes, at most 2^50 bytes (beyond any budget).
int64_t Bytes(uint64_t N, int64_t Each) { return int64_t(std::min<uint64_t>(N, (uint64_t(1) << 50) / uint64_t(Each))) * Each; }

std::string Count(uint64_t N, const char* One, const char* Many) {
  return std::to_string(N) + " " + (N == 1 ? One : Many);
}

// The code stream's layout, checked before the library reads the header: the library allocates a
// record per tile and per component of each tile while reading it, and visits every packet of a
// tile and makes a record for each of its code-blocks and precincts while decoding it, present in
// the data or not: 100 bytes declaring 65,000 tiles cost half a gigabyte, 50 bytes declaring
// precincts of 2 x 2 samples 2 GB and several seconds. Refused: an image beyond the size limit
// even at an eighth of each side (the smallest reduction asked for), more tiles or tile
// components than a tile index can number, more tiles or packets than the data can hold, and
// tile records beyond the memory budget (claimed on Memory). Counts holds the tiles' work after.
// True when the load goes on; a missing or malformed SIZ is left to the library, which gives its
// own reason.
bool CheckDeclaredLayout(const TVXJ2KLayout& L, TVXCodecMemory& Memory, TVXJ2KCounts& Counts, TProgressRec& Progress) {
  if (!L.Found) return true;
  const int64_t w = int64_t(L.X1) - L.X0, h = int64_t(L.Y1) - L.Y0;
  if (!VXImageSizeAcceptable((w + 7) / 8, (h + 7) / 8, 0))
    return VXAbort(Progress, "image size " + std::to_string(w) + " x " + std::to_string(h) + " exceeds the limit of " +
                                 std::to_string(VXGlobalSettings().MaxImagePixels()) + " pixels even at an eighth of its size");
  const uint64_t tiles = L.Tiles, comps = L.Components;
  if (tiles > kMaxTiles)
    return VXAbort(Progress, "the JPEG 2000 image has " + std::to_string(tiles) + " tiles, more than " +
                                 std::to_string(kMaxTiles) + " are refused");
  if (tiles * comps > kMaxTiles * 4)
    return VXAbort(Progress, "the JPEG 2000 image has " + std::to_string(tiles) + " tiles of " + std::to_string(comps) +
                                 " components, more than " + std::to_string(kMaxTiles * 4) + " tile components are refused");
  const std::string holds = "the code stream holds " + std::to_string(L.StreamBytes) + " bytes; ";
  if (int64_t(tiles) * kTilePartBytes > L.StreamBytes)
    return VXAbort(Progress, holds + "its " + Count(tiles, "tile", "tiles") + " need at least " +
                                 std::to_string(int64_t(tiles) * kTilePartBytes));
  if (!Memory.Claim(int64_t(tiles) * (kTileRecordBytes + int64_t(comps) * kTileComponentRecordBytes),
                    "libopenjp2's tile records"))
    return false;
  Counts = VXCountJ2KWork(L);
  if (Counts.Packets > uint64_t(L.StreamBytes))
    return VXAbort(Progress, holds + "its " + Count(Counts.Packets, "packet needs", "packets need") +
                                 " at least one byte each");
  return true;
}

// Count samples of a component's row to bytes, clamped to 0 .. 255.
void PackBytes(const OPJ_INT32* Src, uint8_t* Dst, int Count) {
  int x = 0;
#if defined(__SSE2__)
  // Saturating packs: 32 to 16 bits signed, then 16 to 8 bits unsigned, which is the clamp.
  for (; x + 16 <= Count; x += 16) {
    const auto* s = reinterpret_cast<const __m128i*>(Src + x);
    const __m128i lo = _mm_packs_epi32(_mm_loadu_si128(s), _mm_loadu_si128(s + 1));
    const __m128i hi = _mm_packs_epi32(_mm_loadu_si128(s + 2), _mm_loadu_si128(s + 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + x), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; x < Count; ++x) Dst[x] = static_cast<uint8_t>(std::clamp<OPJ_INT32>(Src[x], 0, 255));
}

// The common case: Comps components of 8-bit unsigned samples, each on the image's grid and
// covering the W x H picture. Each row of each component is packed to bytes and interleaved into
// the bitmap's row (vx24RGB or vx8g) and its alpha channel in one pass. False when the picture is
// not of that kind (nothing stored then).
bool Store8BitRows(const opj_image_t& Image, uint32_t Comps, TVXBitmap& Bitmap, int W, int H, TVXRowProgress& Progress) {
  for (uint32_t c = 0; c < Comps; ++c) {
    const opj_image_comp_t& k = Image.comps[c];
    if (k.prec != 8 || k.sgnd || k.dx != 1 || k.dy != 1 || k.w < uint32_t(W) || k.h < uint32_t(H)) return false;
  }
  const bool grey = Comps <= 2, alpha = Comps == 2 || Comps == 4;
  const bool greyBitmap = Bitmap.PixelFormat() == vx8g;
  if (!greyBitmap && Bitmap.PixelFormat() != vx24RGB) return false;
  if (greyBitmap && !grey) return false;
  TVXBitmap* alphaChannel = alpha ? Bitmap.AlphaChannelOpt() : nullptr;
  std::vector<uint8_t> planes(size_t(W) * 3);
  uint8_t* const r = planes.data();
  uint8_t* const g = r + W;
  uint8_t* const b = g + W;
  auto source = [&](uint32_t c, int y) { return Image.comps[c].data + size_t(y) * Image.comps[c].w; };
  for (int y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(Bitmap.GetSegment(y, 0, W));
    if (!row) return true;
    if (greyBitmap) {
      PackBytes(source(0, y), row, W);
    } else if (grey) {
      PackBytes(source(0, y), g, W);
      VXGreyRowToRGB24(g, row, W);
    } else {
      PackBytes(source(0, y), r, W);
      PackBytes(source(1, y), g, W);
      PackBytes(source(2, y), b, W);
      VXPlanesToBGR(r, g, b, row, W);
    }
    if (alphaChannel)
      if (auto* a = static_cast<uint8_t*>(alphaChannel->GetSegment(y, 0, W))) PackBytes(source(Comps - 1, y), a, W);
    if (!Progress.Step(y + 1)) return true;
  }
  return true;
}

void DecodeJP2(const uint8_t* Data, size_t Size, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
               bool Preview) {
  std::string error;
  auto fail = [&](const char* what) {
    VXAbort(Progress, std::string("libopenjp2 ") + what + (error.empty() ? "" : ": " + error));
  };
  TVXOpjCodec codec(opj_create_decompress(VXIsJP2File(Data, Size) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec) return fail("could not be initialised");
  VXOpjKeepFirstError(codec.get(), error);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(codec.get(), &params)) return fail("could not be set up");

  TSource source{Data, Size};
  TVXOpjStream stream(opj_stream_create(64 * 1024, OPJ_TRUE));
  if (!stream) return fail("could not be initialised");
  opj_stream_set_user_data(stream.get(), &source, nullptr);
  opj_stream_set_user_data_length(stream.get(), Size);
  opj_stream_set_read_function(stream.get(), &ReadSource);
  opj_stream_set_skip_function(stream.get(), &SkipSource);
  opj_stream_set_seek_function(stream.get(), &SeekSource);

  const TVXJ2KLayout layout = VXReadJ2KLayout(Data, Size);
  TVXCodecMemory memory(Progress);
  TVXJ2KCounts counts;
  if (!CheckDeclaredLayout(layout, memory, counts, Progress)) return;
  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw) || !raw) {
    if (raw) opj_image_destroy(raw);
    return fail("could not read the header");
  }
  TVXOpjImage image(raw);
  if (raw->numcomps == 0 || raw->x1 <= raw->x0 || raw->y1 <= raw->y0) return fail("found no image in the header");
  const int64_t w = int64_t(raw->x1) - raw->x0, h = int64_t(raw->y1) - raw->y0;
  int reduce = VXCodecReduceFactor(IOParams, w, h);  // before the record takes the image's size
  const uint32_t comps = std::min<uint32_t>(raw->numcomps, 4);
  uint32_t prec = 1;
  for (uint32_t c = 0; c < comps; ++c) prec = std::max(prec, raw->comps[c].prec);
  const bool grey = comps <= 2;
  VXCodecSetParams(kVXJP2Codec, IOParams, w, h, prec > 8 ? 16 : 8, grey ? 1 : 3);
  size_t exifAt = 0, exifBytes = 0;
  if (VXFindJP2Exif(Data, Size, exifAt, exifBytes))
    VXReadContainerExif(IOParams, Progress, exifBytes, TVXExifWrapping::OptionalIdentifier, [&](uint8_t* Out) {
      std::memcpy(Out, Data + exifAt, exifBytes);
      return true;
    });
  int dpiX = 0, dpiY = 0;
  if (VXFindJP2Resolution(Data, Size, dpiX, dpiY)) {
    IOParams.SetDpiX(dpiX);
    IOParams.SetDpiY(dpiY);
  }

  // Resolution levels from the main header (its tile grid was checked before it was read).
  if (opj_codestream_info_v2_t* info = opj_get_cstr_info(codec.get())) {
    const int levels = info->m_default_tile_info.tccp_info ? int(info->m_default_tile_info.tccp_info[0].numresolutions) : 1;
    opj_destroy_cstr_info(&info);
    reduce = std::clamp(reduce, 0, std::max(levels - 1, 0));
  }
  IOParams.SetJPEG_Scale_Used(1 << reduce);
  if (Preview) return;

  // The size decoded, checked before the library allocates it.
  const int64_t rw = (w + (int64_t(1) << reduce) - 1) >> reduce, rh = (h + (int64_t(1) << reduce) - 1) >> reduce;
  const TVXPixelFormat pf = VXCodecPixelFormat(grey, int(prec), IOParams.NativePixelFormat());
  if (!VXCheckImageSize(rw, rh, pf == vx48RGB ? 6 : pf == vx16g ? 2 : pf == vx8g ? 1 : 3, Progress)) return;
  // The samples decoded against the data, and what the decode allocates against the budget: the
  // planes (32 bits a sample, of the components decoded or of the palette's channels), the
  // records of the tile decoded and, with several tiles, its samples.
  const int64_t streamBytes = layout.Found ? layout.StreamBytes : int64_t(Size);
  if (!VXCodecCheckDataCanFill(streamBytes, rw, rh, int(comps * std::min<uint32_t>(prec, 16)), Progress)) return;
  const int64_t planes = std::max<int64_t>(comps, layout.PaletteChannels);
  const int64_t tileBytes = Bytes(counts.TileCodeBlocks, kCodeBlockRecordBytes) +
                            Bytes(counts.TilePrecincts, kPrecinctRecordBytes) +
                            (layout.Tiles > 1 ? Bytes(counts.TileSamples, 4) : 0);
  if (!memory.Claim(rw * rh * planes * 4, "libopenjp2's planes") || !memory.Claim(tileBytes, "libopenjp2's tile"))
    return;
  if (raw->numcomps > comps) {
    const OPJ_UINT32 first[4] = {0, 1, 2, 3};
    if (!opj_set_decoded_components(codec.get(), comps, first, OPJ_FALSE)) return fail("could not select the components");
  }
  if (reduce > 0) {
    params.cp_reduce = static_cast<OPJ_UINT32>(reduce);
    if (!opj_set_decoded_resolution_factor(codec.get(), params.cp_reduce)) return fail("could not reduce the resolution");
  }
  if (!opj_decode(codec.get(), stream.get(), raw) || !opj_end_decompress(codec.get(), stream.get()))
    return fail("could not decode the image");
  // A CIELab colour box comes as its parameters with a length of 0: not a profile.
  if (raw->icc_profile_buf)
    VXCodecReadICCProfile(IOParams, Progress, raw->icc_profile_len, [&](uint8_t* Out) {
      std::memcpy(Out, raw->icc_profile_buf, raw->icc_profile_len);
      return true;
    });

  // The picture has the image's grid (reduced as asked), whatever the subsampling of its components.
  const int ow = int(rw), oh = int(rh);
  for (uint32_t c = 0; c < comps; ++c)
    if (!raw->comps[c].data || raw->comps[c].w == 0 || raw->comps[c].h == 0) return fail("decoded no pixels");
  if (!VXCodecAllocate(Bitmap, ow, oh, pf, comps == 2 || comps == 4, Progress)) return;

  TVXRowProgress progress(Progress, oh);
  // YCbCr components (a JP2 colour box naming sYCC, often with the chroma subsampled) go through
  // the general path, which turns them into RGB.
  const bool ycc = raw->color_space == OPJ_CLRSPC_SYCC && comps >= 3;
  if (!ycc && Store8BitRows(*raw, comps, Bitmap, ow, oh, progress)) return;

  // Otherwise samples move through a row of 16-bit values: signed ones shifted to unsigned,
  // precisions above 16 bits cut to 16, each component read at its own subsampled position.
  const int bits = int(std::min<uint32_t>(prec, 16));
  std::vector<uint16_t> row(size_t(ow) * comps);
  std::vector<uint8_t> row8(prec <= 8 ? row.size() : 0);
  for (int y = 0; y < oh; ++y) {
    for (uint32_t c = 0; c < comps; ++c) {
      const opj_image_comp_t& k = raw->comps[c];
      const uint32_t cy = std::min<uint32_t>(uint32_t(y) / std::max<uint32_t>(k.dy, 1), k.h - 1);
      const OPJ_INT32* src = k.data + size_t(cy) * k.w;
      const int64_t offset = k.sgnd ? int64_t(1) << (k.prec - 1) : 0;
      // A component of lower precision than the deepest is widened to its scale.
      const int shift = bits - int(std::min<uint32_t>(k.prec, 16));
      const int cut = k.prec > 16 ? int(k.prec) - 16 : 0;
      const int64_t maxv = (int64_t(1) << std::min<uint32_t>(k.prec, 16)) - 1;
      const bool fullGrid = k.dx <= 1 && k.w >= uint32_t(ow);
      for (int x = 0; x < ow; ++x) {
        const uint32_t cx = fullGrid ? uint32_t(x) : std::min<uint32_t>(uint32_t(x) / std::max<uint32_t>(k.dx, 1), k.w - 1);
        int64_t v = ((int64_t(src[cx]) + offset) >> cut);
        v = std::clamp<int64_t>(v, 0, maxv);
        if (shift > 0) v = maxv ? v * ((int64_t(1) << bits) - 1) / maxv : 0;
        row[size_t(x) * comps + c] = static_cast<uint16_t>(v);
      }
    }
    if (ycc) {
      // YCbCr to RGB by the inverse of the irreversible component transform's matrix.
      const double top = double((1 << bits) - 1), half = double(1 << (bits - 1));
      for (int x = 0; x < ow; ++x) {
        uint16_t* v = &row[size_t(x) * comps];
        const double y0 = v[0], cb = v[1] - half, cr = v[2] - half;
        v[0] = static_cast<uint16_t>(std::lround(std::clamp(y0 + 1.402 * cr, 0.0, top)));
        v[1] = static_cast<uint16_t>(std::lround(std::clamp(y0 - 0.344136 * cb - 0.714136 * cr, 0.0, top)));
        v[2] = static_cast<uint16_t>(std::lround(std::clamp(y0 + 1.772 * cb, 0.0, top)));
      }
    }
    if (prec <= 8) {
      // Values of 8 bits or fewer: widened to 8 bits exactly as the 16-bit store would.
      if (bits == 8) {
        for (size_t i = 0; i < row.size(); ++i) row8[i] = static_cast<uint8_t>(row[i]);
        VXCodecStoreRow8(Bitmap, y, row8.data(), int(comps));
      } else {
        VXCodecStoreRow16(Bitmap, y, row.data(), int(comps), bits);
      }
    } else {
      VXCodecStoreRow16(Bitmap, y, row.data(), int(comps), bits);
    }
    if (!progress.Step(y + 1)) return;
  }
}

}  // namespace

const TVXPlatformCodec kVXJP2Codec = {fftOtherWIC, "libopenjp2", "OpenJPEG contributors", &JP2Version,
                                      "*.jp2;*.j2k;*.j2c;*.jpc;*.jpx;*.jpf", &ProbeJP2, &DecodeJP2};

}  // namespace vx
