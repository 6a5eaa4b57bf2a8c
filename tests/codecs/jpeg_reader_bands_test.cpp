// The JPEG reader's decode in bands of restart intervals on several threads: for every file the
// whole load gives the bytes, size, warnings and failure of the one-thread load; the bands
// themselves are run directly on each file and must decode it (to the same rows), or refuse it
// (files whose markers are not at whole MCU rows, progressive files, damaged and truncated data),
// so that each case is known to take the path it is meant to.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_lib_internal.h"
#include "codecs/jpeg/jpeg_read_bands_internal.h"
#include "codecs/jpeg/jpeg_restart.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/jpeg_restart_test_util.h"
#include "tests/codecs/jpeg_test_util.h"

using namespace vx;
using namespace vx::test;

namespace {

using TBytes = std::vector<uint8_t>;

// What the bands make of a file when run directly.
enum class TBandsWant {
  Decode,  // its rows, the same as the one-thread load's
  Refuse,  // the header allows bands, the data does not: the load decodes on one thread
  None,    // the header allows no bands
};

// The bands run directly on File with Threads threads into libjpeg's Out colour space: how many
// bands, what they answered, and the rows (top first, no padding).
struct TDirect {
  int Bands = 1;
  TVXJpegBands Result = TVXJpegBands::Failed;
  TBytes Pixels;
};
TDirect DecodeDirect(const TBytes& File, int Threads, J_COLOR_SPACE Out) {
  TDirect r;
  auto d = std::make_unique<TVXJpegDecoder>();
  int header = 0;
  if (!VXJpegCreate(*d, nullptr, size_t(1) << 28)) return r;
  VXJpegAttachMemory(*d, File.data(), File.size());
  if (VXJpegReadHeader(*d, true, &header)) {
    d->Info.out_color_space = Out;
    if (VXJpegCalcOutput(*d)) r.Bands = VXJpegBandCount(d->Info, Threads);
  }
  if (r.Bands > 1) {
    const size_t row = size_t(d->Info.output_width) * size_t(d->Info.output_components);
    r.Pixels.assign(row * d->Info.output_height, 0);
    TVXJpegBandTarget target;
    target.Row0 = r.Pixels.data();
    target.Step = std::ptrdiff_t(row);
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    r.Result = VXJpegDecodeBands(d->Info, File.data(), File.size(), r.Bands, Threads, target, size_t(1) << 26, progress);
  }
  VXJpegDestroy(*d);
  return r;
}

// The bitmap's rows without padding.
TBytes RowsOf(TVXBitmap& B) {
  TBytes out;
  const size_t row = size_t(B.Width()) * size_t(JpegTestBpp(B.PixelFormat()));
  for (int y = 0; y < B.Height(); ++y) {
    const auto* p = static_cast<const uint8_t*>(B.ScanLine(y));
    out.insert(out.end(), p, p + row);
  }
  return out;
}

TJpegSpec Spec(int W, int H, int Components, int RestartRows) {
  TJpegSpec s;
  s.Width = W;
  s.Height = H;
  s.Components = Components;
  s.Input = Components == 1 ? JCS_GRAYSCALE : Components == 4 ? JCS_CMYK : JCS_RGB;
  s.RestartRows = RestartRows;
  return s;
}

// Where the entropy-coded data of a file's scan starts, and its restart markers' offsets.
std::vector<size_t> RestartOffsets(const TBytes& File, size_t* DataAt) {
  TVXJpegScanLayout layout;
  std::vector<size_t> out;
  if (!VXJpegScanLayout(File.data(), File.size(), layout)) return out;
  *DataAt = layout.DataAt;
  for (size_t at = layout.DataAt;;) {
    at = VXJpegNextMarker(File.data(), File.size(), at);
    if (!VXJpegIsRestart(File.data(), File.size(), at)) break;
    out.push_back(at);
    at += 2;
  }
  return out;
}

// Damage: the second half of the data of the interval before the Nth restart marker dropped (the
// decoder meets the marker early), a marker numbered out of order, a marker dropped, the file cut.
void ShortenInterval(TBytes& F, size_t N) {
  size_t data = 0;
  const std::vector<size_t> rst = RestartOffsets(F, &data);
  ASSERT_GT(rst.size(), N);
  const size_t from = N == 0 ? data : rst[N - 1] + 2, to = rst[N];
  F.erase(F.begin() + std::ptrdiff_t(from + (to - from) / 2), F.begin() + std::ptrdiff_t(to));
}
void MisnumberMarker(TBytes& F, size_t N) {
  size_t data = 0;
  const std::vector<size_t> rst = RestartOffsets(F, &data);
  ASSERT_GT(rst.size(), N);
  F[rst[N] + 1] = uint8_t(0xD0 + (F[rst[N] + 1] - 0xD0 + 3) % 8);
}
void DropMarker(TBytes& F, size_t N) {
  size_t data = 0;
  const std::vector<size_t> rst = RestartOffsets(F, &data);
  ASSERT_GT(rst.size(), N);
  F.erase(F.begin() + std::ptrdiff_t(rst[N]), F.begin() + std::ptrdiff_t(rst[N] + 2));
}

// Bytes that are not a marker before the Nth restart marker (or, past the last, the EOI): libjpeg
// passes over them where it meets that marker, with a warning when there are more than its bit
// buffer took in.
void BytesBeforeMarker(TBytes& F, size_t N) {
  size_t data = 0;
  const std::vector<size_t> rst = RestartOffsets(F, &data);
  const size_t at = N < rst.size() ? rst[N] : F.size() - 2;
  F.insert(F.begin() + std::ptrdiff_t(at), 40, 0x12);
}

struct TCase {
  const char* Name;
  TJpegSpec Spec;
  int Threads;
  bool Native;
  TBandsWant Want;
  std::function<void(TBytes&)> Damage;
};

TJpegSpec With(TJpegSpec s, const std::function<void(TJpegSpec&)>& Change) {
  Change(s);
  return s;
}

TEST(JpegReaderBands, SameImageAsOneThread) {
  const TCase cases[] = {
      {"4:2:0 every row, 2 threads", Spec(203, 77, 3, 1), 2, false, TBandsWant::Decode, {}},
      {"4:2:0 every 2 rows, 3 threads", Spec(97, 250, 3, 2), 3, false, TBandsWant::Decode, {}},
      {"4:2:0 every 3 rows, 4 threads", Spec(64, 300, 3, 3), 4, false, TBandsWant::Decode, {}},
      {"4:2:0, two bands of two intervals", Spec(40, 64, 3, 1), 2, false, TBandsWant::Decode, {}},
      {"4:2:2 every row", With(Spec(61, 45, 3, 1), [](TJpegSpec& s) { s.LumaH = 2, s.LumaV = 1; }), 2, false,
       TBandsWant::Decode, {}},
      {"4:4:0 every row", With(Spec(61, 90, 3, 1), [](TJpegSpec& s) { s.LumaH = 1, s.LumaV = 2; }), 2, false,
       TBandsWant::Decode, {}},
      {"4:4:4 every 2 rows", With(Spec(45, 90, 3, 2), [](TJpegSpec& s) { s.Subsample = false; }), 2, false,
       TBandsWant::Decode, {}},
      {"grey every row", Spec(50, 70, 1, 1), 2, false, TBandsWant::Decode, {}},
      {"grey every row, native", Spec(50, 71, 1, 1), 3, true, TBandsWant::Decode, {}},
      {"CMYK every row, native", Spec(33, 40, 4, 1), 2, true, TBandsWant::Decode, {}},
      {"CMYK into RGB", Spec(33, 40, 4, 1), 2, false, TBandsWant::Decode, {}},
      {"one thread", Spec(203, 77, 3, 1), 1, false, TBandsWant::None, {}},
      {"markers not at whole rows", With(Spec(203, 77, 3, 0), [](TJpegSpec& s) { s.RestartMCUs = 5; }), 2, false,
       TBandsWant::None, {}},
      {"one interval", Spec(40, 30, 3, 4), 2, false, TBandsWant::None, {}},
      {"4:2:0 with one interval a band", Spec(40, 32, 3, 1), 2, false, TBandsWant::None, {}},
      {"progressive", With(Spec(64, 64, 3, 1), [](TJpegSpec& s) { s.Progressive = true; }), 2, false,
       TBandsWant::None, {}},
      {"no restart markers", Spec(64, 64, 3, 0), 2, false, TBandsWant::None, {}},
      {"an interval cut short", Spec(96, 80, 3, 1), 2, false, TBandsWant::Refuse, [](TBytes& f) { ShortenInterval(f, 3); }},
      {"an interval cut short, grey", Spec(96, 80, 1, 1), 2, true, TBandsWant::Refuse, [](TBytes& f) { ShortenInterval(f, 7); }},
      {"a marker out of order", Spec(96, 80, 3, 1), 2, false, TBandsWant::Refuse, [](TBytes& f) { MisnumberMarker(f, 2); }},
      {"a marker missing", Spec(96, 80, 3, 1), 2, false, TBandsWant::Refuse, [](TBytes& f) { DropMarker(f, 1); }},
      {"extra bytes where two bands meet, 4:2:0", Spec(96, 80, 3, 1), 2, false, TBandsWant::Refuse,
       [](TBytes& f) { BytesBeforeMarker(f, 1); }},
      {"extra bytes where two bands meet, grey", Spec(96, 80, 1, 1), 2, true, TBandsWant::Refuse,
       [](TBytes& f) { BytesBeforeMarker(f, 4); }},
      {"extra bytes before the EOI", Spec(96, 80, 1, 1), 2, true, TBandsWant::Refuse,
       [](TBytes& f) { BytesBeforeMarker(f, 99); }},
      {"truncated", Spec(96, 80, 3, 1), 2, false, TBandsWant::Refuse, [](TBytes& f) { f.resize(f.size() * 2 / 3); }},
      {"no EOI", Spec(96, 80, 3, 1), 2, false, TBandsWant::Refuse, [](TBytes& f) { f.resize(f.size() - 2); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytes file = EncodeJpeg(c.Spec);
    if (c.Damage) c.Damage(file);
    auto setup = [&](TIOParams& p) { p.SetNativePixelFormat(c.Native); };
    TJpegRead one, many;
    {
      TJpegThreads threads(1);
      ReadJpegFile(one, file, setup);
    }
    {
      TJpegThreads threads(c.Threads);
      ReadJpegFile(many, file, setup);
    }
    EXPECT_EQ(many.Aborting, one.Aborting);
    EXPECT_EQ(many.Reason(), one.Reason());
    EXPECT_EQ(many.Params.JPEG_WarningTot(), one.Params.JPEG_WarningTot());
    EXPECT_EQ(many.Params.JPEG_WarningCode(), one.Params.JPEG_WarningCode());
    EXPECT_EQ(one.Params.JPEG_WarningTot() > 0, c.Want == TBandsWant::Refuse && !one.Aborting);
    ASSERT_EQ(many.Bitmap.PixelFormat(), one.Bitmap.PixelFormat());
    ASSERT_EQ(many.Bitmap.Width(), one.Bitmap.Width());
    ASSERT_EQ(many.Bitmap.Height(), one.Bitmap.Height());
    const TBytes want = RowsOf(one.Bitmap);
    EXPECT_TRUE(RowsOf(many.Bitmap) == want);

    const J_COLOR_SPACE out = c.Spec.Components == 4 ? JCS_CMYK : c.Native ? JCS_GRAYSCALE : JCS_EXT_BGR;
    const TDirect direct = DecodeDirect(file, c.Threads, out);
    switch (c.Want) {
      case TBandsWant::None: EXPECT_EQ(direct.Bands, 1); break;
      case TBandsWant::Refuse:
        EXPECT_GT(direct.Bands, 1);
        EXPECT_EQ(direct.Result, TVXJpegBands::Failed);
        break;
      case TBandsWant::Decode:
        ASSERT_GT(direct.Bands, 1);
        ASSERT_EQ(direct.Result, TVXJpegBands::Done);
        if (c.Spec.Components != 4 || c.Native) {
          EXPECT_TRUE(direct.Pixels == want);
        }
        break;
    }
  }
}

// The first band reports the progress and reads the abort flag: a stop at half way ends the load
// with the flag set, as on one thread; the percentages reported never fall.
TEST(JpegReaderBands, ProgressRisesAndAStopEndsTheLoad) {
  const TBytes file = EncodeJpeg(Spec(64, 400, 3, 1));
  TJpegThreads threads(2);
  TJpegRead r;
  std::vector<int> seen;
  r.Progress.fOnProgress = [&](TVXObject*, int per) { seen.push_back(per); };
  ReadJpegFile(r, file);
  ASSERT_FALSE(r.Aborting) << r.Reason();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);

  TJpegRead stopped;
  stopped.Progress.fOnProgress = [&](TVXObject*, int per) {
    if (per >= 50) stopped.Aborting = true;
  };
  ReadJpegFile(stopped, file);
  EXPECT_TRUE(stopped.Aborting);
}

// A stream that fails part way through a file with restart markers fails the load with the
// reason one thread gives, wherever it fails.
TEST(JpegReaderBands, AStreamThatFailsGivesTheOneThreadReason) {
  const TBytes file = EncodeJpeg(Spec(96, 160, 3, 1));
  for (int64_t at : {int64_t(100), int64_t(file.size()) / 2, int64_t(file.size()) - 1}) {
    SCOPED_TRACE(at);
    std::string reasons[2];
    for (int threads : {1, 2}) {
      TJpegThreads budget(threads);
      TFailingStream s(file, at);
      TJpegRead r;
      ReadJPEG(s, r.Bitmap, TVXJPEGReadOptions::File(r.Params), r.Progress, r.Params);
      EXPECT_TRUE(r.Aborting);
      reasons[threads - 1] = r.Reason();
    }
    EXPECT_EQ(reasons[1], reasons[0]);
    EXPECT_NE(reasons[0], "");
  }
}

// At the smallest memory budget a one-thread load fits in, the bands (which need more: the file's
// bytes and a decoder each) are left out and the load succeeds on one thread, with the same image.
TEST(JpegReaderBands, ABudgetTooSmallForTheBandsLoadsOnOneThread) {
  const TBytes file = EncodeJpeg(Spec(96, 160, 3, 1));
  auto load = [&](int Threads, int64_t Limit, TJpegRead& r) {
    TJpegThreads budget(Threads);
    r.Progress.MemoryLimit = Limit;
    ReadJpegFile(r, file);
    return !r.Aborting;
  };
  int64_t lo = 0, hi = int64_t(1) << 24;  // lo fails, hi loads
  while (hi - lo > 1) {
    const int64_t mid = (lo + hi) / 2;
    TJpegRead r;
    (load(1, mid, r) ? hi : lo) = mid;
  }
  TJpegRead one, two;
  ASSERT_TRUE(load(1, hi, one)) << one.Reason();
  ASSERT_TRUE(load(2, hi, two)) << two.Reason();
  EXPECT_TRUE(RowsOf(two.Bitmap) == RowsOf(one.Bitmap));
  // With room for them the bands are used: the same image from a direct band decode.
  const TDirect direct = DecodeDirect(file, 2, JCS_EXT_BGR);
  ASSERT_EQ(direct.Result, TVXJpegBands::Done);
  EXPECT_TRUE(direct.Pixels == RowsOf(one.Bitmap));
}

}  // namespace
