// The JPEG 2000 writer (see jp2_writer.h): the picture as libopenjp2's image of 32-bit planes, the
// code stream coded by the library straight into the stream, and for a JP2 file the container's
// boxes written around it here (the library's own JP2 header has no resolution box).
#include "codecs/jp2/jp2_writer.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "codecs/common/row_progress.h"
#include "codecs/common/write_color.h"
#include "codecs/common/write_source.h"
#include "codecs/exif/exif_write.h"
#include "codecs/jp2/jp2_openjp2_internal.h"
#include "io/writer.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// ---- the stream the library writes to ---------------------------------------------------------

// The library's output stream over ours: positions relative to where the code stream starts. A
// write the stream refuses (it throws) is kept as the failure's reason and answered as an error,
// so that nothing is thrown through the library.
struct TSink {
  TVXStream* Stream;
  int64_t Start;
  std::string Error;
};

OPJ_SIZE_T WriteSink(void* Buffer, OPJ_SIZE_T Count, void* User) {
  auto* s = static_cast<TSink*>(User);
  try {
    s->Stream->WriteBuffer(Buffer, int64_t(Count));
    return Count;
  } catch (const std::exception& e) {
    if (s->Error.empty()) s->Error = e.what();
    return static_cast<OPJ_SIZE_T>(-1);
  }
}
OPJ_BOOL SeekSink(OPJ_OFF_T Pos, void* User) {
  auto* s = static_cast<TSink*>(User);
  try {
    return s->Stream->Seek(s->Start + Pos, soBeginning) == s->Start + Pos ? OPJ_TRUE : OPJ_FALSE;
  } catch (const std::exception& e) {
    if (s->Error.empty()) s->Error = e.what();
    return OPJ_FALSE;
  }
}
OPJ_OFF_T SkipSink(OPJ_OFF_T Count, void* User) {
  auto* s = static_cast<TSink*>(User);
  try {
    const int64_t at = s->Stream->Position();
    return s->Stream->Seek(at + Count, soBeginning) == at + Count ? Count : -1;
  } catch (const std::exception& e) {
    if (s->Error.empty()) s->Error = e.what();
    return -1;
  }
}

// ---- the picture --------------------------------------------------------------------------------

// What is written: the source (the bitmap or a converted copy), grey or colour, 8 or 16 bits, and
// the alpha channel when it holds transparency.
struct TPicture {
  std::unique_ptr<TVXBitmap> Holder;
  TVXBitmap* Source = nullptr;
  TVXBitmap* Alpha = nullptr;
  bool Grey = false, Deep = false;
  int SubH = 1, SubV = 1;      // > 1: YCbCr components with the chroma subsampled (JP2 only)
  bool Converted = false;      // colours other than the image's own (CMYK, L*a*b*)
  bool ThroughProfile = false;  // CMYK through the image's profile into the output profile
  int Components() const { return (Grey ? 1 : 3) + (Alpha ? 1 : 0); }
};

// The pixels in a form the writer codes (see jp2_writer.h); false when no copy could be made.
bool PreparePicture(TVXBitmap& Bitmap, TIOParams& P, TPicture& Pic) {
  const TVXPixelFormat pf = Bitmap.PixelFormat();
  const bool greyWanted = P.J2000_ColorSpace() == ioJ2000_GRAYLEV;
  switch (pf) {
    case vx8g:
    case vx16g:
      Pic.Source = &Bitmap;
      break;
    case vx1g:
      Pic.Source = VXSourceAs(Bitmap, vx8g, Pic.Holder, false);
      break;
    case vx32f:
      Pic.Source = VXSourceAs(Bitmap, vx16g, Pic.Holder, false);
      VXAddWarning(P, "JPEG 2000 files hold no floating-point samples: they were written as 16-bit grey");
      break;
    case vx24RGB:
    case vx48RGB:
      Pic.Source = greyWanted ? VXSourceAs(Bitmap, pf == vx48RGB ? vx16g : vx8g, Pic.Holder, false) : &Bitmap;
      break;
    case vxCMYK:
    case vxCIELab:
      Pic.Source = VXColorSourceRGB24(Bitmap, P, Pic.Holder, &Pic.ThroughProfile);
      Pic.Converted = true;
      VXAddWarning(P, std::string("JPEG 2000 files hold no ") + (pf == vxCMYK ? "CMYK" : "L*a*b*") +
                          " pixels: they were converted to RGB");
      break;
    default:  // vx8p, vx32RGB
      Pic.Source = VXSourceAs(Bitmap, vx24RGB, Pic.Holder, false);
      break;
  }
  if (Pic.Source && greyWanted && Pic.Source->PixelFormat() == vx24RGB) {
    // A colour image asked for as grey: from the RGB form (which CMYK and L*a*b* went through).
    std::unique_ptr<TVXBitmap> grey;
    TVXBitmap* g = VXSourceAs(*Pic.Source, vx8g, grey, false);
    if (g && g != Pic.Source) {
      Pic.Holder = std::move(grey);
      Pic.Source = g;
    }
  }
  if (!Pic.Source) return false;
  Pic.Grey = Pic.Source->PixelFormat() == vx8g || Pic.Source->PixelFormat() == vx16g;
  Pic.Deep = Pic.Source->PixelFormat() == vx16g || Pic.Source->PixelFormat() == vx48RGB;
  if (VXHasTransparency(Bitmap)) {
    TVXBitmap* a = Bitmap.AlphaChannelOpt();
    if (a->Width() == Bitmap.Width() && a->Height() == Bitmap.Height() && a->PixelFormat() == vx8g)
      Pic.Alpha = a;
    else
      VXAddWarning(P, "the alpha channel does not match the image: it was left out");
  }
  return true;
}

// The library's image of the picture: one plane of 32-bit samples per component, filled row by
// row (progress per row). Null when it cannot be made or the save was stopped (Progress says).
opj_image_t* MakeImage(const TPicture& Pic, TProgressRec& Progress) {
  const int w = Pic.Source->Width(), h = Pic.Source->Height();
  const int comps = Pic.Components();
  opj_image_cmptparm_t params[4];
  std::memset(params, 0, sizeof params);
  const bool ycc = Pic.SubH > 1 || Pic.SubV > 1;
  for (int c = 0; c < comps; ++c) {
    const bool chroma = ycc && (c == 1 || c == 2);
    params[c].dx = OPJ_UINT32(chroma ? Pic.SubH : 1);
    params[c].dy = OPJ_UINT32(chroma ? Pic.SubV : 1);
    params[c].w = OPJ_UINT32(chroma ? (w + Pic.SubH - 1) / Pic.SubH : w);
    params[c].h = OPJ_UINT32(chroma ? (h + Pic.SubV - 1) / Pic.SubV : h);
    params[c].prec = Pic.Deep ? 16 : 8;
    params[c].sgnd = 0;
  }
  opj_image_t* image = opj_image_create(OPJ_UINT32(comps), params,
                                        Pic.Grey ? OPJ_CLRSPC_GRAY : ycc ? OPJ_CLRSPC_SYCC : OPJ_CLRSPC_SRGB);
  if (!image) {
    VXAbort(Progress, "not enough memory to save the image");
    return nullptr;
  }
  image->x0 = image->y0 = 0;
  image->x1 = OPJ_UINT32(w);
  image->y1 = OPJ_UINT32(h);
  if (Pic.Alpha) image->comps[comps - 1].alpha = 1;
  OPJ_INT32* planes[4] = {};
  for (int c = 0; c < comps; ++c) planes[c] = image->comps[c].data;
  // Subsampled chroma: each sample the mean of its block of H x V pixels (fewer at the edges),
  // summed over the block's rows.
  const int cw = (w + Pic.SubH - 1) / Pic.SubH;
  std::vector<double> sumCb(ycc ? size_t(cw) : 0), sumCr(sumCb.size());
  const double maxv = Pic.Deep ? 65535.0 : 255.0, half = Pic.Deep ? 32768.0 : 128.0;
  auto sample = [&](double v) { return OPJ_INT32(std::lround(std::clamp(v, 0.0, maxv))); };
  TVXRowProgress progress(Progress, h);
  for (int y = 0; y < h; ++y) {
    const size_t at = size_t(y) * size_t(w);
    const void* row = Pic.Source->ScanLine(y);
    if (ycc) {
      // RGB to YCbCr by the irreversible component transform's matrix (ITU-R BT.601).
      const bool deep = Pic.Source->PixelFormat() == vx48RGB;
      for (int x = 0; x < w; ++x) {
        double r, g, b;
        if (deep) {
          const auto* q = static_cast<const uint16_t*>(row) + 3 * x;
          r = q[0], g = q[1], b = q[2];
        } else {
          const auto* q = static_cast<const uint8_t*>(row) + 3 * x;
          r = q[2], g = q[1], b = q[0];
        }
        planes[0][at + size_t(x)] = sample(0.299 * r + 0.587 * g + 0.114 * b);
        sumCb[size_t(x / Pic.SubH)] += -0.168736 * r - 0.331264 * g + 0.5 * b;
        sumCr[size_t(x / Pic.SubH)] += 0.5 * r - 0.418688 * g - 0.081312 * b;
      }
      if ((y + 1) % Pic.SubV == 0 || y + 1 == h) {
        const int rows = y % Pic.SubV + 1;
        const size_t cat = size_t(y / Pic.SubV) * size_t(cw);
        for (int cx = 0; cx < cw; ++cx) {
          const double n = double(rows) * double(std::min(Pic.SubH, w - cx * Pic.SubH));
          planes[1][cat + size_t(cx)] = sample(sumCb[size_t(cx)] / n + half);
          planes[2][cat + size_t(cx)] = sample(sumCr[size_t(cx)] / n + half);
          sumCb[size_t(cx)] = sumCr[size_t(cx)] = 0;
        }
      }
    } else switch (Pic.Source->PixelFormat()) {
      case vx8g: {
        const auto* s = static_cast<const uint8_t*>(row);
        for (int x = 0; x < w; ++x) planes[0][at + size_t(x)] = s[x];
        break;
      }
      case vx16g: {
        const auto* s = static_cast<const uint16_t*>(row);
        for (int x = 0; x < w; ++x) planes[0][at + size_t(x)] = s[x];
        break;
      }
      case vx48RGB: {  // red first
        const auto* s = static_cast<const uint16_t*>(row);
        for (int x = 0; x < w; ++x, s += 3) {
          planes[0][at + size_t(x)] = s[0];
          planes[1][at + size_t(x)] = s[1];
          planes[2][at + size_t(x)] = s[2];
        }
        break;
      }
      default: {  // vx24RGB, blue first
        const auto* s = static_cast<const uint8_t*>(row);
        for (int x = 0; x < w; ++x, s += 3) {
          planes[0][at + size_t(x)] = s[2];
          planes[1][at + size_t(x)] = s[1];
          planes[2][at + size_t(x)] = s[0];
        }
        break;
      }
    }
    if (Pic.Alpha) {
      // 8-bit opacity, widened to 16 bits (x 257) beside 16-bit samples.
      const auto* a = static_cast<const uint8_t*>(Pic.Alpha->ScanLine(y));
      OPJ_INT32* d = planes[comps - 1] + at;
      const int scale = Pic.Deep ? 257 : 1;
      for (int x = 0; x < w; ++x) d[x] = a[x] * scale;
    }
    if (!progress.Step(y + 1)) {
      opj_image_destroy(image);
      return nullptr;
    }
  }
  return image;
}

// ---- the coding parameters --------------------------------------------------------------------

bool Lossless(const TIOParams& P) { return P.J2000_Rate() >= 1 || P.J2000_Quality() == 100; }

// The parameters' range (see jp2_writer.h); false with the reason.
bool CheckParams(const TIOParams& P, TProgressRec& Progress) {
  if (!(P.J2000_Rate() > 0) || !std::isfinite(P.J2000_Rate()))
    return VXAbort(Progress, "J2000_Rate must be above 0 (the fraction of the uncompressed size; 1 or more: lossless), not " +
                                 std::to_string(P.J2000_Rate()));
  if (P.J2000_Quality() < 1 || P.J2000_Quality() > 100)
    return VXAbort(Progress, "J2000_Quality must be 1 to 100 (100: lossless), not " + std::to_string(P.J2000_Quality()));
  if (P.J2000_SubSamplingH() < 1 || P.J2000_SubSamplingH() > 4 || P.J2000_SubSamplingV() < 1 || P.J2000_SubSamplingV() > 4)
    return VXAbort(Progress, "J2000_SubSamplingH and J2000_SubSamplingV must be 1 to 4, not " +
                                 std::to_string(P.J2000_SubSamplingH()) + " and " + std::to_string(P.J2000_SubSamplingV()));
  if (P.J2000_ColorSpace() > ioJ2000_YCbCr)
    return VXAbort(Progress, "unknown J2000_ColorSpace " + std::to_string(int(P.J2000_ColorSpace())));
  if (P.J2000_ScalableBy() > ioJ2000_Position)
    return VXAbort(Progress, "unknown J2000_ScalableBy " + std::to_string(int(P.J2000_ScalableBy())));
  return true;
}

// The encoder's parameters for the picture.
void SetupParams(const TIOParams& P, const TPicture& Pic, opj_cparameters_t& C) {
  const int W = Pic.Source->Width() / Pic.SubH, H = Pic.Source->Height() / Pic.SubV;  // the smallest component
  const bool ycc = Pic.SubH > 1 || Pic.SubV > 1;
  opj_set_default_encoder_parameters(&C);
  C.tcp_numlayers = 1;
  C.cp_disto_alloc = 1;
  if (Lossless(P)) {
    C.irreversible = 0;
    C.tcp_rates[0] = 0;  // every bit plane: lossless
  } else {
    C.irreversible = 1;
    C.tcp_rates[0] = float(1.0 / P.J2000_Rate());  // the library's rate is the compression ratio
  }
  // Five decomposition levels, fewer for an image too small for them (each level halves it).
  int levels = 0;
  while (levels < 5 && (std::min(std::max(W, 1), std::max(H, 1)) >> (levels + 1)) >= 1) ++levels;
  C.numresolution = levels + 1;
  C.prog_order = P.J2000_ScalableBy() == ioJ2000_Resolution ? OPJ_RLCP
                 : P.J2000_ScalableBy() == ioJ2000_Position ? OPJ_PCRL
                                                            : OPJ_LRCP;
  C.tcp_mct = char(!Pic.Grey && !ycc && P.J2000_ColorSpace() == ioJ2000_YCbCr ? 1 : 0);
}

// Encodes the image as a code stream at the stream's position. False (with the reason) when the
// library or the stream failed.
bool EncodeCodeStream(TVXStream& Stream, opj_image_t& Image, const opj_cparameters_t& C, int Threads,
                      TProgressRec& Progress) {
  std::string error;
  TVXOpjCodec codec(opj_create_compress(OPJ_CODEC_J2K));
  if (!codec) return VXAbort(Progress, "libopenjp2 could not be initialised");
  VXOpjKeepFirstError(codec.get(), error);
  opj_cparameters_t params = C;
  if (!opj_setup_encoder(codec.get(), &params, &Image))
    return VXAbort(Progress, "libopenjp2 could not be set up" + (error.empty() ? std::string() : ": " + error));
  if (Threads > 1) opj_codec_set_threads(codec.get(), Threads);

  TSink sink{&Stream, Stream.Position(), {}};
  TVXOpjStream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
  if (!stream) return VXAbort(Progress, "libopenjp2 could not be initialised");
  opj_stream_set_user_data(stream.get(), &sink, nullptr);
  opj_stream_set_write_function(stream.get(), &WriteSink);
  opj_stream_set_seek_function(stream.get(), &SeekSink);
  opj_stream_set_skip_function(stream.get(), &SkipSink);
  const bool ok = opj_start_compress(codec.get(), &Image, stream.get()) && opj_encode(codec.get(), stream.get()) &&
                  opj_end_compress(codec.get(), stream.get());
  if (!sink.Error.empty()) return VXAbort(Progress, "the file could not be written: " + sink.Error);
  if (!ok) return VXAbort(Progress, "libopenjp2 could not encode the image" + (error.empty() ? std::string() : ": " + error));
  return true;
}

// ---- the JP2 container -------------------------------------------------------------------------

void Put16(std::vector<uint8_t>& d, uint32_t v) { d.insert(d.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void Put32(std::vector<uint8_t>& d, uint32_t v) {
  d.insert(d.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}
void PutBox(std::vector<uint8_t>& d, const char* Type, const std::vector<uint8_t>& Body) {
  Put32(d, uint32_t(8 + Body.size()));
  d.insert(d.end(), Type, Type + 4);
  d.insert(d.end(), Body.begin(), Body.end());
}

// A resolution in dots per inch as the numerator of a resolution box's fraction of points per
// metre, Num / 127 x 10^Exp: dpi / 0.0254 = dpi x 5000 / 127, exact up to 13107 dpi.
void ResolutionFraction(int Dpi, uint32_t& Num, int& Exp) {
  double n = double(Dpi) * 5000.0;
  Exp = 0;
  while (n > 65535.0) {
    n /= 10.0;
    ++Exp;
  }
  Num = uint32_t(std::lround(n));
}

// The "res " box holding the capture resolution ("resc"), or empty without a resolution.
std::vector<uint8_t> ResolutionBox(const TIOParams& P) {
  std::vector<uint8_t> res, resc;
  if (P.DpiX() <= 0 || P.DpiY() <= 0) return res;
  int ex = 0, ey = 0;
  uint32_t nx = 0, ny = 0;
  ResolutionFraction(P.DpiX(), nx, ex);
  ResolutionFraction(P.DpiY(), ny, ey);
  Put16(resc, ny);  // vertical first
  Put16(resc, 127);
  Put16(resc, nx);
  Put16(resc, 127);
  resc.push_back(uint8_t(int8_t(ey)));
  resc.push_back(uint8_t(int8_t(ex)));
  PutBox(res, "resc", resc);
  std::vector<uint8_t> box;
  PutBox(box, "res ", res);
  return box;
}

// The colour box: the image's profile (restricted ICC) when it describes the pixels written, else
// sRGB or grey by name.
std::vector<uint8_t> ColourBox(TIOParams& P, const TPicture& Pic) {
  const std::string want = Pic.Grey ? "GRAY" : "RGB ";
  const TVXICC* icc = nullptr;
  if (Pic.ThroughProfile) {
    icc = P.OutputICCProfile();
  } else if (P.HasInputICCProfile()) {
    const TVXICC* in = P.InputICCProfile();
    if (in->IsApplied()) icc = P.OutputICCProfile();
    else if (Pic.Converted)
      VXAddWarning(P, "the image's colour profile describes colours other than those written: it was left out");
    else
      icc = in;
  }
  std::vector<uint8_t> body;
  const bool ycc = Pic.SubH > 1 || Pic.SubV > 1;
  if (ycc && icc && !icc->IsSRGB() && !icc->IsEmpty()) {
    VXAddWarning(P, "the colour profile describes RGB pixels, not the YCbCr components written: it was left out");
    icc = nullptr;
  }
  if (icc && !icc->IsSRGB() && !icc->IsEmpty()) {
    if (!icc->IsValid()) {
      VXAddWarning(P, "the colour profile is not a valid ICC profile: it was left out");
    } else if (VXICCColorSpace(icc->Raw()) != want) {
      VXAddWarning(P, "the colour profile does not describe the " + std::string(Pic.Grey ? "grey" : "RGB") +
                          " pixels written: it was left out");
    } else {
      body = {2, 0, 0};  // restricted ICC, precedence, approximation
      body.insert(body.end(), icc->Raw().begin(), icc->Raw().end());
    }
  }
  if (body.empty()) {
    body = {1, 0, 0};  // enumerated
    Put32(body, Pic.Grey ? 17 : ycc ? 18 : 16);  // greyscale, sYCC, sRGB
  }
  std::vector<uint8_t> box;
  PutBox(box, "colr", body);
  return box;
}

// The identifier of the "uuid" box that holds an Exif block.
constexpr uint8_t kExifUUID[16] = {'J', 'p', 'g', 'T', 'i', 'f', 'f', 'E', 'x', 'i', 'f', '-', '>', 'J', 'P', '2'};

// The boxes before the code stream: signature, file type, header (image header, colour,
// channel definitions with alpha, resolution), Exif.
std::vector<uint8_t> ContainerHead(TIOParams& P, const TPicture& Pic) {
  static constexpr uint8_t kSignature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  std::vector<uint8_t> out(kSignature, kSignature + 12);
  std::vector<uint8_t> ftyp = {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '};
  PutBox(out, "ftyp", ftyp);

  const int comps = Pic.Components();
  std::vector<uint8_t> ihdr, header;
  Put32(ihdr, uint32_t(Pic.Source->Height()));
  Put32(ihdr, uint32_t(Pic.Source->Width()));
  Put16(ihdr, uint32_t(comps));
  ihdr.push_back(uint8_t(Pic.Deep ? 15 : 7));  // bits per component - 1, unsigned
  ihdr.insert(ihdr.end(), {7, 0, 0});          // wavelet coding, colour space known, no IPR box
  PutBox(header, "ihdr", ihdr);
  const std::vector<uint8_t> colr = ColourBox(P, Pic);
  header.insert(header.end(), colr.begin(), colr.end());
  if (Pic.Alpha) {
    std::vector<uint8_t> cdef;
    Put16(cdef, uint32_t(comps));
    for (int c = 0; c < comps - 1; ++c) {
      Put16(cdef, uint32_t(c));
      Put16(cdef, 0);              // a colour
      Put16(cdef, uint32_t(c + 1));  // its colour: red, green, blue or grey
    }
    Put16(cdef, uint32_t(comps - 1));
    Put16(cdef, 1);  // opacity
    Put16(cdef, 0);  // of the whole image
    PutBox(header, "cdef", cdef);
  }
  const std::vector<uint8_t> res = ResolutionBox(P);
  header.insert(header.end(), res.begin(), res.end());
  PutBox(out, "jp2h", header);

  if (VXExifHasData(P)) {
    TVXExifBlockInfo info;
    info.XResolution = P.DpiX();
    info.YResolution = P.DpiY();
    info.Width = uint32_t(Pic.Source->Width());
    info.Height = uint32_t(Pic.Source->Height());
    info.Components = Pic.Grey ? 1 : 3;
    std::vector<uint8_t> block;
    std::vector<std::string> warnings;
    const bool built = VXExifBuildBlock(P, info, block, warnings);
    for (const std::string& w : warnings) VXAddWarning(P, w);
    if (built) {
      std::vector<uint8_t> uuid(kExifUUID, kExifUUID + 16);
      uuid.insert(uuid.end(), block.begin(), block.end());
      PutBox(out, "uuid", uuid);
    } else {
      VXAddWarning(P, "the Exif data was left out: it is too large");
    }
  }
  return out;
}

void WriteJPEG2000(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& P, TProgressRec& Progress, bool Container) {
  if (Bitmap.IsEmpty()) return (void)VXAbort(Progress, "no image to save");
  if (!CheckParams(P, Progress)) return;
  TPicture pic;
  if (!PreparePicture(Bitmap, P, pic)) return (void)VXAbort(Progress, "not enough memory to convert the image");
  if (P.J2000_SubSamplingH() != 1 || P.J2000_SubSamplingV() != 1) {
    if (pic.Grey || P.J2000_ColorSpace() != ioJ2000_YCbCr) {
      VXAddWarning(P, "J2000_SubSamplingH and J2000_SubSamplingV apply to colour images in the YCbCr colour space: "
                      "they were not applied");
    } else if (!Container) {
      VXAddWarning(P, "a JPEG 2000 code stream cannot name YCbCr components: J2000_SubSamplingH and "
                      "J2000_SubSamplingV were not applied");
    } else {
      pic.SubH = P.J2000_SubSamplingH();
      pic.SubV = P.J2000_SubSamplingV();
    }
  }
  const int w = pic.Source->Width(), h = pic.Source->Height();
  opj_cparameters_t params;
  SetupParams(P, pic, params);

  TVXOpjImage image(MakeImage(pic, Progress));
  if (!image) return;
  const int threads = VXGlobalSettings().ThreadsFor(w, h);

  if (!Container) {
    if (P.HasInputICCProfile() && !P.InputICCProfile()->IsEmpty() && !P.InputICCProfile()->IsSRGB())
      VXAddWarning(P, "a JPEG 2000 code stream holds no colour profile: it was left out");
    if (VXExifHasData(P)) VXAddWarning(P, "a JPEG 2000 code stream holds no Exif data: it was left out");
    EncodeCodeStream(Stream, *image, params, threads, Progress);
    return;
  }
  const std::vector<uint8_t> head = ContainerHead(P, pic);
  Stream.WriteBuffer(head.data(), int64_t(head.size()));
  // The code stream's box, its length set once the code stream is written (0, "to the end of
  // the file", when it does not fit the box's 32-bit length).
  const int64_t box = Stream.Position();
  const uint8_t jp2c[8] = {0, 0, 0, 0, 'j', 'p', '2', 'c'};
  Stream.WriteBuffer(jp2c, 8);
  if (!EncodeCodeStream(Stream, *image, params, threads, Progress)) return;
  const int64_t end = Stream.Position();
  if (end - box <= int64_t(UINT32_MAX)) {
    std::vector<uint8_t> length;
    Put32(length, uint32_t(end - box));
    Stream.Seek(box, soBeginning);
    Stream.WriteBuffer(length.data(), 4);
    Stream.Seek(end, soBeginning);
  }
}

}  // namespace

void VXWriteJP2(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  WriteJPEG2000(Stream, Bitmap, IOParams, Progress, true);
}

void VXWriteJ2K(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  WriteJPEG2000(Stream, Bitmap, IOParams, Progress, false);
}

}  // namespace vx
