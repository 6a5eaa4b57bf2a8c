// Builds meta_rot90.heic for make_fixtures.py with libheif's own encoder: a 24 x 16 RGB picture
// stored with a 90-degree rotation (irot), plus an
// Exif block and an XMP packet, so that the adapter's orientation and metadata paths have a file.
//   g++ heif_meta_gen.cpp -lheif -o heif_meta_gen && ./heif_meta_gen meta_rot90.heic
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
