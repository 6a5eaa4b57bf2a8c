#include "codecs/camera_raw/raw_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "codecs/camera_raw/raw_embedded.h"
#include "codecs/camera_raw/raw_meta.h"
#include "codecs/camera_raw/raw_options.h"
#include "codecs/camera_raw/raw_session.h"
#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"

namespace vx {

namespace {

// LibRaw's progress through its stages, reported as percentages up to 90; the copy into the
// bitmap makes the rest. A cancelled load stops LibRaw at its next stage.
struct TStageProgress {
  TVXRowProgress Rows;
  int Last = -1;
  explicit TStageProgress(TProgressRec& Progress) : Rows(Progress, 100) {}

  static bool Cancel(void* Self, int Percent) {
    auto* s = static_cast<TStageProgress*>(Self);
    if (Percent <= s->Last) return !s->Rows.Step(s->Last);
    s->Last = Percent;
    return !s->Rows.Step(Percent);
  }
};

// The size LibRaw's developed image will have, from what identification found: halved with
// RAW_HalfSize on a colour-filter sensor, turned when the file's orientation is applied and is a
// quarter turn.
void OutputSize(const libraw_data_t& d, int64_t& Width, int64_t& Height) {
  Width = d.sizes.width;
  Height = d.sizes.height;
  if (d.params.half_size && d.idata.filters) {
    Width = (Width + 1) / 2;
    Height = (Height + 1) / 2;
  }
  const int flip = d.params.user_flip < 0 ? d.sizes.flip : d.params.user_flip;
  if (flip & 4) std::swap(Width, Height);
}

TVXPixelFormat FormatOf(int Colors, int Bits) {
  if (Colors == 1) return Bits == 16 ? vx16g : vx8g;
  return Bits == 16 ? vx48RGB : vx24RGB;
}

// Copies LibRaw's developed image into the allocated bitmap: straight into the bitmap's rows when
// they lie in one block, else through LibRaw's own image buffer row by row.
bool CopyImage(TVXRawSession& s, TVXBitmap& Bitmap, int Width, int Height, int Colors, int Bits) {
  const bool bgr = Colors == 3 && Bits == 8;  // vx24RGB keeps blue first; vx48RGB red first
  std::ptrdiff_t step = 0;
  if (uint8_t* rows = Bitmap.RowBlock(step); rows && step >= std::numeric_limits<int>::min() &&
                                             step <= std::numeric_limits<int>::max())
    return s.Check(s.Raw().copy_mem_image(rows, static_cast<int>(step), bgr ? 1 : 0));

  int error = LIBRAW_SUCCESS;
  libraw_processed_image_t* image = s.Raw().dcraw_make_mem_image(&error);
  if (!image) return s.Check(error == LIBRAW_SUCCESS ? LIBRAW_UNSPECIFIED_ERROR : error);
  const size_t rowBytes = size_t(Width) * size_t(Colors) * size_t(Bits / 8);
  const bool fits = image->width == Width && image->height == Height && image->data_size >= rowBytes * size_t(Height);
  for (int y = 0; fits && y < Height; ++y) {
    auto* dst = static_cast<uint8_t*>(Bitmap.ScanLine(y));
    const uint8_t* src = image->data + size_t(y) * rowBytes;
    std::memcpy(dst, src, rowBytes);
    if (bgr)
      for (size_t x = 0; x < rowBytes; x += 3) std::swap(dst[x], dst[x + 2]);
  }
  LibRaw::dcraw_clear_mem(image);
  return fits || s.Check(LIBRAW_UNSPECIFIED_ERROR);
}

void ReadRaw(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  TVXRawSession s;
  if (!s.Open(Stream)) return void(VXAbort(Progress, s.Error()));
  libraw_data_t& d = s.Data();
  VXRawApplyOptions(IOParams, d.params);
  VXRawFillMeta(d, IOParams);

  int64_t width = 0, height = 0;
  OutputSize(d, width, height);
  const int colors = d.idata.colors == 1 ? 1 : 3;
  const int bits = d.params.output_bps;
  IOParams.SetWidth(static_cast<int32_t>(std::min<int64_t>(width, std::numeric_limits<int32_t>::max())));
  IOParams.SetHeight(static_cast<int32_t>(std::min<int64_t>(height, std::numeric_limits<int32_t>::max())));
  IOParams.SetBitsPerSample(bits);
  IOParams.SetSamplesPerPixel(colors);
  IOParams.SetOriginalWidth(d.sizes.width);
  IOParams.SetOriginalHeight(d.sizes.height);
  if (Preview) return;

  // LibRaw's own buffers: the sensor data (raw size, 16 bits a sample) and the image it develops
  // (four 16-bit samples a pixel), checked before either is allocated.
  if (!VXCheckImageSize(d.sizes.raw_width, d.sizes.raw_height, 2, Progress)) return;
  if (!VXCheckImageSize(d.sizes.width, d.sizes.height, 8, Progress)) return;

  if (VXRawLoadEmbedded(s, Bitmap, IOParams, Progress)) {
    VXRawFillMeta(d, IOParams);  // the preview's reader may have reset the record's meta fields
    return;
  }

  // Both of LibRaw's buffers are held at once, and the bitmap beside them: they are claimed on the
  // load's memory budget before the bitmap's size is checked against what is left.
  if (!VXClaimMemory(Progress, int64_t(d.sizes.raw_width) * d.sizes.raw_height * 2, "LibRaw's sensor data") ||
      !VXClaimMemory(Progress, int64_t(d.sizes.width) * d.sizes.height * 8, "LibRaw's developed image"))
    return;

  TStageProgress stages(Progress);
  s.Cancel = &TStageProgress::Cancel;
  s.CancelContext = &stages;
  if (!s.Check(s.Raw().unpack()) || !s.Check(s.Raw().dcraw_process())) return void(VXAbort(Progress, s.Error()));

  int w = 0, h = 0, c = 0, b = 0;
  s.Raw().get_mem_image_format(&w, &h, &c, &b);
  if ((c != 1 && c != 3) || (b != 8 && b != 16))
    return void(VXAbort(Progress, "unsupported developed image of " + std::to_string(c) + " colours"));
  if (!VXCheckImageSize(w, h, c * b / 8, Progress)) return;
  if (!Bitmap.Allocate(w, h, FormatOf(c, b))) return void(VXAbort(Progress, "not enough memory for the image"));
  if (!CopyImage(s, Bitmap, w, h, c, b)) return void(VXAbort(Progress, s.Error()));
  IOParams.SetWidth(w);
  IOParams.SetHeight(h);
  IOParams.SetSamplesPerPixel(c);
  IOParams.SetBitsPerSample(b);
  stages.Rows.Step(100);
}

}  // namespace

void VXReadRAW(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  VXGuardReader(Progress, [&] { ReadRaw(Stream, Bitmap, IOParams, Progress, Preview); });
}

}  // namespace vx
