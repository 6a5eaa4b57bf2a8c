#!/usr/bin/env python3
"""Makes the small files of the platform codec tests with the libraries' own tools (Debian packages
webp, libheif-examples, libopenjp2-tools, libjxl-tools, libjxr-tools, and libheif-dev, libjxl-dev,
libwebp-dev and libopenjp2-7-dev with g++ for the small programs below), and the expected pictures with the libraries' own decoders (dwebp,
heif-convert, opj_decompress, djxl, JxrDecApp), written as PAM files (RGB_ALPHA or RGB, 8 or 16 bits).
The tests only read the results; run this script in this folder to make them again."""
import struct, subprocess, zlib, os, shutil

W, H = 24, 16


def png(path, w, h, rows, ctype, depth=8):
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    raw = b''.join(b'\0' + r for r in rows)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, ctype, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def read_png(path):
    """Decodes a non-interlaced 8/16-bit grey, RGB or RGBA PNG: (w, h, channels, bytes per sample, rows)."""
    data = open(path, 'rb').read()
    p, idat = 8, b''
    while p < len(data):
        n, t = struct.unpack('>I4s', data[p:p + 8])
        body = data[p + 8:p + 8 + n]
        if t == b'IHDR':
            w, h, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert interlace == 0
        elif t == b'IDAT':
            idat += body
        p += 12 + n
    ch = {0: 1, 2: 3, 4: 2, 6: 4}[ctype]
    bps = depth // 8
    bpp = ch * bps
    raw = zlib.decompress(idat)
    rows, prev, stride = [], bytearray(w * bpp), w * bpp
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, ch, bps, rows


def write_pam(path, w, h, ch, bps, rows):
    tupl = {1: 'GRAYSCALE', 2: 'GRAYSCALE_ALPHA', 3: 'RGB', 4: 'RGB_ALPHA'}[ch]
    with open(path, 'wb') as f:
        f.write(b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n' %
                (w, h, ch, 255 if bps == 1 else 65535, tupl.encode()))
        for r in rows:
            f.write(r)


def png_to_pam(src, dst):
    write_pam(dst, *read_png(src))


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def rgba(x, y):
    return ((x * 11) % 256, (y * 16) % 256, ((x + y) * 7) % 256, 255 if x < 8 else (x * 20) % 256)


# Builds meta_rot90.heic with libheif's own encoder: rotation, Exif and XMP, which heif-enc cannot
# add from the command line.
HEIF_META_GEN = r'''// Builds meta_rot90.heic for make_fixtures.py with libheif's own encoder: a 24 x 16 RGB picture
// stored with a 90-degree rotation (irot), plus an
// Exif block and an XMP packet, so that the adapter's orientation and metadata paths have a file.
//   heif_meta_gen meta_rot90.heic
#include <libheif/heif.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  heif_context* ctx = heif_context_alloc();
  heif_encoder* enc = nullptr;
  heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc);
  heif_encoder_set_lossy_quality(enc, 60);
  heif_image* img = nullptr;
  const int w = 24, h = 16;
  heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
  heif_image_add_plane(img, heif_channel_interleaved, w, h, 8);
  int stride = 0;
  uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = p + y * stride + x * 3;
      q[0] = x < 12 ? 230 : 20;  // left half red, right half blue: shows the rotation
      q[1] = y < 8 ? 200 : 40;
      q[2] = x < 12 ? 30 : 220;
    }
  heif_encoding_options* opts = heif_encoding_options_alloc();
  opts->image_orientation = heif_orientation_rotate_90_cw;
  heif_image_handle* handle = nullptr;
  heif_context_encode_image(ctx, img, enc, opts, &handle);
  // Exif: a little-endian TIFF structure with Make, Model and Orientation (1).
  std::vector<uint8_t> exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 3, 0,
                               0x0F, 0x01, 2, 0, 5, 0, 0, 0, 50, 0, 0, 0,   // Make "Vtrx", at 50
                               0x10, 0x01, 2, 0, 4, 0, 0, 0, 'M', '1', '2', 0,  // Model "M12"
                               0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,    // Orientation 1
                               0, 0, 0, 0, 'V', 't', 'r', 'x', 0};
  heif_context_add_exif_metadata(ctx, handle, exif.data(), int(exif.size()));
  const char* xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
  heif_context_add_XMP_metadata(ctx, handle, xmp, int(std::strlen(xmp)));
  heif_error e = heif_context_write_to_file(ctx, argv[1]);
  std::printf("%s\n", e.message);
  return e.code == heif_error_Ok ? 0 : 1;
}
'''

# Builds icc.heic, icc.jxl, icc.webp and icc.jp2: one picture carrying the profile the tests' ICC
# builder makes, through the libraries' encoders (the command-line tools cannot all add a profile).
ICC_GEN = r'''// Builds the colour-profile files for make_fixtures.py with the libraries' own encoders: a 24 x 16
// RGB picture carrying the profile tests/codecs/icc_builder.h makes ("Vantrix test RGB"), as HEIC
// (libheif, x265), lossless JPEG XL (libjxl), lossless WebP in the extended format (libwebp and
// libwebpmux) and JP2 (libopenjp2).
//   icc_gen FOLDER
#include <jxl/encode.h>
#include <libheif/heif.h>
#include <openjpeg.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/codecs/icc_builder.h"

static const int W = 24, H = 16;

static std::vector<uint8_t> Picture() {
  std::vector<uint8_t> p(size_t(W) * H * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* q = &p[(size_t(y) * W + x) * 3];
      q[0] = uint8_t(x * 10);
      q[1] = uint8_t(y * 15);
      q[2] = uint8_t((x + y) * 6);
    }
  return p;
}

static bool Save(const std::string& Name, const uint8_t* Data, size_t Size) {
  FILE* f = std::fopen(Name.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(Data, 1, Size, f) == Size;
  return std::fclose(f) == 0 && ok;
}

static bool Heic(const std::string& Name, const std::vector<uint8_t>& Icc, const std::vector<uint8_t>& Pix) {
  heif_context* ctx = heif_context_alloc();
  heif_encoder* enc = nullptr;
  if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc).code) return false;
  heif_encoder_set_lossy_quality(enc, 60);
  heif_image* img = nullptr;
  heif_image_create(W, H, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
  heif_image_add_plane(img, heif_channel_interleaved, W, H, 8);
  int stride = 0;
  uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W * 3; ++x) p[y * stride + x] = Pix[size_t(y) * W * 3 + x];
  if (heif_image_set_raw_color_profile(img, "prof", Icc.data(), Icc.size()).code) return false;
  if (heif_context_encode_image(ctx, img, enc, nullptr, nullptr).code) return false;
  return heif_context_write_to_file(ctx, Name.c_str()).code == heif_error_Ok;
}

static bool Jxl(const std::string& Name, const std::vector<uint8_t>& Icc, const std::vector<uint8_t>& Pix) {
  JxlEncoder* enc = JxlEncoderCreate(nullptr);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = W;
  info.ysize = H;
  info.bits_per_sample = 8;
  info.uses_original_profile = JXL_TRUE;
  if (JxlEncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS) return false;
  if (JxlEncoderSetICCProfile(enc, Icc.data(), Icc.size()) != JXL_ENC_SUCCESS) return false;
  JxlEncoderFrameSettings* fs = JxlEncoderFrameSettingsCreate(enc, nullptr);
  JxlEncoderSetFrameLossless(fs, JXL_TRUE);
  const JxlPixelFormat format = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderAddImageFrame(fs, &format, Pix.data(), Pix.size()) != JXL_ENC_SUCCESS) return false;
  JxlEncoderCloseInput(enc);
  std::vector<uint8_t> out(4096);
  uint8_t* next = out.data();
  size_t avail = out.size();
  JxlEncoderStatus s;
  while ((s = JxlEncoderProcessOutput(enc, &next, &avail)) == JXL_ENC_NEED_MORE_OUTPUT) {
    const size_t used = size_t(next - out.data());
    out.resize(out.size() * 2);
    next = out.data() + used;
    avail = out.size() - used;
  }
  if (s != JXL_ENC_SUCCESS) return false;
  out.resize(size_t(next - out.data()));
  JxlEncoderDestroy(enc);
  return Save(Name, out.data(), out.size());
}

static bool WebP(const std::string& Name, const std::vector<uint8_t>& Icc, const std::vector<uint8_t>& Pix) {
  uint8_t* coded = nullptr;
  const size_t n = WebPEncodeLosslessRGB(Pix.data(), W, H, W * 3, &coded);
  if (!n) return false;
  WebPMux* mux = WebPMuxNew();
  const WebPData image = {coded, n}, icc = {Icc.data(), Icc.size()};
  if (WebPMuxSetImage(mux, &image, 1) != WEBP_MUX_OK || WebPMuxSetChunk(mux, "ICCP", &icc, 1) != WEBP_MUX_OK)
    return false;
  WebPData out;
  if (WebPMuxAssemble(mux, &out) != WEBP_MUX_OK) return false;
  const bool ok = Save(Name, out.bytes, out.size);
  WebPDataClear(&out);
  WebPMuxDelete(mux);
  WebPFree(coded);
  return ok;
}

static bool Jp2(const std::string& Name, const std::vector<uint8_t>& Icc, const std::vector<uint8_t>& Pix) {
  opj_image_cmptparm_t cp[3] = {};
  for (auto& c : cp) {
    c.dx = c.dy = 1;
    c.w = W;
    c.h = H;
    c.prec = 8;
  }
  opj_image_t* img = opj_image_create(3, cp, OPJ_CLRSPC_SRGB);
  img->x1 = W;
  img->y1 = H;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < W * H; ++i) img->comps[c].data[i] = Pix[size_t(i) * 3 + c];
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  params.numresolution = 3;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
  if (!opj_setup_encoder(codec, &params, img)) return false;
  opj_stream_t* st = opj_stream_create_default_file_stream(Name.c_str(), OPJ_FALSE);
  const bool ok = st && opj_start_compress(codec, img, st) && opj_encode(codec, st) && opj_end_compress(codec, st);
  opj_stream_destroy(st);
  opj_destroy_codec(codec);
  opj_image_destroy(img);
  if (!ok) return false;
  // This release's encoder writes no profile: its enumerated colour box is replaced by one of
  // method 2 holding the profile, and the header box's length adjusted.
  std::vector<uint8_t> f;
  if (FILE* in = std::fopen(Name.c_str(), "rb")) {
    for (int c; (c = std::fgetc(in)) != EOF;) f.push_back(uint8_t(c));
    std::fclose(in);
  }
  auto find = [&](const char* type) {
    for (size_t i = 4; i + 4 <= f.size(); ++i)
      if (std::equal(type, type + 4, f.begin() + long(i))) return i - 4;
    return size_t(0);
  };
  const size_t colr = find("colr"), jp2h = find("jp2h");
  if (!colr || !jp2h) return false;
  const uint32_t oldLen = uint32_t(f[colr]) << 24 | f[colr + 1] << 16 | f[colr + 2] << 8 | f[colr + 3];
  std::vector<uint8_t> box = {0, 0, 0, 0, 'c', 'o', 'l', 'r', 2, 0, 0};
  box.insert(box.end(), Icc.begin(), Icc.end());
  const uint32_t len = uint32_t(box.size());
  for (int k = 0; k < 4; ++k) box[size_t(k)] = uint8_t(len >> (24 - 8 * k));
  f.erase(f.begin() + long(colr), f.begin() + long(colr + oldLen));
  f.insert(f.begin() + long(colr), box.begin(), box.end());
  uint32_t hl = uint32_t(f[jp2h]) << 24 | f[jp2h + 1] << 16 | f[jp2h + 2] << 8 | f[jp2h + 3];
  hl = hl - oldLen + len;
  for (int k = 0; k < 4; ++k) f[jp2h + size_t(k)] = uint8_t(hl >> (24 - 8 * k));
  return Save(Name, f.data(), f.size());
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = std::string(argv[1]) + "/";
  const std::vector<uint8_t> icc = vxtest::MakeIccProfile("Vantrix test RGB"), pix = Picture();
  const bool ok = Heic(dir + "icc.heic", icc, pix) && Jxl(dir + "icc.jxl", icc, pix) &&
                  WebP(dir + "icc.webp", icc, pix) && Jp2(dir + "icc.jp2", icc, pix);
  std::printf("%s\n", ok ? "ok" : "failed");
  return ok ? 0 : 1;
}
'''

tmp = 'tmp_sources'
os.makedirs(tmp, exist_ok=True)
png(f'{tmp}/rgba.png', W, H, [bytes(v for x in range(W) for v in rgba(x, y)) for y in range(H)], 6)
png(f'{tmp}/rgb.png', W, H, [bytes(v for x in range(W) for v in rgba(x, y)[:3]) for y in range(H)], 2)
png(f'{tmp}/grey.png', W, H, [bytes((x * 10 + y * 3) % 256 for x in range(W)) for y in range(H)], 0)
png(f'{tmp}/rgb16.png', W, H, [b''.join(struct.pack('>HHH', (x * 2700) % 65536, (y * 4000) % 65536,
                                                      ((x + y) * 1500) % 65536) for x in range(W)) for y in range(H)], 2, 16)
png(f'{tmp}/frame3.png', W, H, [bytes(v for x in range(W) for v in ((255 - x * 9) % 256, (x * y) % 256, 100,
                                                                     255 if y < 8 else 0)) for y in range(H)], 6)

# WebP: stills (lossy, lossy with alpha, lossless with alpha) and a three-frame animation.
run('cwebp', '-quiet', '-q', '80', f'{tmp}/rgb.png', '-o', 'still_lossy.webp')
run('cwebp', '-quiet', '-q', '80', f'{tmp}/rgba.png', '-o', 'still_alpha_lossy.webp')
run('cwebp', '-quiet', '-lossless', f'{tmp}/rgba.png', '-o', 'still_alpha_lossless.webp')
run('img2webp', '-lossless', '-d', '100', f'{tmp}/rgb.png', '-d', '150', f'{tmp}/rgba.png', '-d', '80',
    f'{tmp}/frame3.png', '-o', 'anim.webp')
for name in ('still_lossy', 'still_alpha_lossy', 'still_alpha_lossless'):
    run('dwebp', '-quiet', '-pam', f'{name}.webp', '-o', f'{name}.dwebp.pam')

# HEIF and AVIF: 8-bit RGB, alpha, 12-bit, AVIF with alpha, and the rotated file with Exif and XMP.
run('heif-enc', '-q', '60', f'{tmp}/rgb.png', '-o', 'rgb.heic')
run('heif-enc', '-q', '60', f'{tmp}/rgba.png', '-o', 'alpha.heic')
run('heif-enc', '-b', '12', '-q', '60', f'{tmp}/rgb16.png', '-o', 'deep12.heic')
run('heif-enc', '-A', '-q', '60', f'{tmp}/rgba.png', '-o', 'alpha.avif')
with open(f'{tmp}/heif_meta_gen.cpp', 'w') as f:
    f.write(HEIF_META_GEN)
run('g++', f'{tmp}/heif_meta_gen.cpp', '-I/usr/include/x86_64-linux-gnu', '-lheif', '-o', f'{tmp}/heif_meta_gen')
run(f'{tmp}/heif_meta_gen', 'meta_rot90.heic')
for name in ('rgb.heic', 'alpha.heic', 'deep12.heic', 'alpha.avif', 'meta_rot90.heic'):
    run('heif-convert', name, f'{tmp}/{name}.png')
    png_to_pam(f'{tmp}/{name}.png', f'{name}.heifconvert.pam')

# JPEG 2000 (three resolution levels: the pictures are small): lossless RGB code stream, lossless RGBA JP2, 16-bit RGB JP2, grey JP2 with several
# resolution levels, and a lossy tiled one.
run('opj_compress', '-i', f'{tmp}/rgb.png', '-n', '3', '-o', 'rgb.j2k')
run('opj_compress', '-i', f'{tmp}/rgba.png', '-n', '3', '-o', 'rgba.jp2')
run('opj_compress', '-i', f'{tmp}/rgb16.png', '-n', '3', '-o', 'rgb16.jp2')
run('opj_compress', '-i', f'{tmp}/grey.png', '-n', '3', '-o', 'grey.jp2')
run('opj_compress', '-i', f'{tmp}/rgb.png', '-n', '3', '-r', '10', '-t', '8,8', '-o', 'tiled_lossy.jp2')
for name in ('rgb.j2k', 'rgba.jp2', 'rgb16.jp2', 'grey.jp2', 'tiled_lossy.jp2'):
    run('opj_decompress', '-quiet', '-i', name, '-o', f'{tmp}/{name}.png')
    png_to_pam(f'{tmp}/{name}.png', f'{name}.opj.pam')
run('opj_decompress', '-quiet', '-i', 'grey.jp2', '-r', '1', '-o', f'{tmp}/grey_r1.png')
png_to_pam(f'{tmp}/grey_r1.png', 'grey.jp2.r1.opj.pam')

# JPEG XL: lossless RGBA, lossy RGB, 16-bit RGB; grey of an odd width (rows padded in the
# bitmap), and lossy RGBA wider than one 256-pixel group of an odd width.
run('cjxl', '-q', '100', f'{tmp}/rgba.png', 'rgba_lossless.jxl')
run('cjxl', '-d', '1.5', f'{tmp}/rgb.png', 'rgb_lossy.jxl')
run('cjxl', '-q', '100', f'{tmp}/rgb16.png', 'rgb16.jxl')
png(f'{tmp}/grey_odd.png', 27, 9, [bytes((x * 9 + y * 21) % 256 for x in range(27)) for y in range(9)], 0)
run('cjxl', '-q', '100', f'{tmp}/grey_odd.png', 'grey_odd.jxl')
png(f'{tmp}/wide_alpha.png', 261, 5, [bytes(v for x in range(261) for v in rgba(x, y)) for y in range(5)], 6)
run('cjxl', '-d', '1.5', f'{tmp}/wide_alpha.png', 'wide_alpha.jxl')
for name in ('rgba_lossless.jxl', 'rgb_lossy.jxl', 'rgb16.jxl', 'grey_odd.jxl', 'wide_alpha.jxl'):
    run('djxl', name, f'{tmp}/{name}.png')
    png_to_pam(f'{tmp}/{name}.png', f'{name}.djxl.pam')

# JPEG XR: lossy RGB from a PPM (JxrEncApp reads no PNG); the expected picture from JxrDecApp.
with open(f'{tmp}/rgb.ppm', 'wb') as f:
    f.write(b'P6\n%d %d\n255\n' % (W, H) + bytes(v for y in range(H) for x in range(W) for v in rgba(x, y)[:3]))
run('JxrEncApp', '-i', f'{tmp}/rgb.ppm', '-o', 'rgb.jxr', '-q', '0.8')
run('JxrDecApp', '-i', 'rgb.jxr', '-o', f'{tmp}/rgb.jxr.pnm')
pnm = open(f'{tmp}/rgb.jxr.pnm', 'rb').read()
head = pnm.split(b'\n', 3)
write_pam('rgb.jxr.jxrdec.pam', W, H, 3, 1, [head[3][y * W * 3:(y + 1) * W * 3] for y in range(H)])

# The colour-profile files (libjxl-dev, libwebp-dev, libopenjp2-7-dev besides libheif-dev).
with open(f'{tmp}/icc_gen.cpp', 'w') as f:
    f.write(ICC_GEN)
run('g++', '-std=c++17', f'{tmp}/icc_gen.cpp', '-I../../..', '-I/usr/include/x86_64-linux-gnu', '-I/usr/include/openjpeg-2.5',
    '-lheif', '-ljxl', '-lwebp', '-lwebpmux', '-lopenjp2', '-o', f'{tmp}/icc_gen')
run(f'{tmp}/icc_gen', '.')

shutil.rmtree(tmp)
