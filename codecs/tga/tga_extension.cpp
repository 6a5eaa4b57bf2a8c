#include "codecs/tga/tga_extension.h"

#include <cstring>
#include <string>

#include "codecs/common/fields.h"

namespace vx::tgadetail {

namespace {

constexpr char kSignature[] = "TRUEVISION-XFILE.";

// A fixed text field: the bytes up to the first NUL, without trailing blanks.
std::string TextField(const uint8_t* p, size_t n) {
  size_t len = 0;
  while (len < n && p[len] != 0) ++len;
  while (len > 0 && (p[len - 1] == ' ' || p[len - 1] == '\t')) --len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

bool ReadAt(TVXStream& Stream, int64_t At, uint8_t* Buffer, int64_t Count) {
  try {
    if (Stream.Seek(At, soBeginning) != At) return false;
  } catch (...) {
    return false;
  }
  return VXReadExact(Stream, Buffer, Count);
}

}  // namespace

bool TgaDateTimeValid(int Month, int Day, int Year, int Hour, int Minute, int Second) {
  if (Month < 1 || Month > 12 || Year < 1 || Year > 2499 || Hour > 23 || Minute > 59 || Second > 59) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  const int days = Month == 2 && leap ? 29 : kDays[Month - 1];
  return Day >= 1 && Day <= days;
}

void ReadTgaExtension(TVXStream& Stream, int64_t Start, int64_t Size, TIOParams& P) {
  P.SetTGA_Author({});
  P.SetTGA_ImageName({});
  P.SetTGA_Date(TVXDateTime::Today());
  P.SetTGA_Background(TRGB{0, 0, 0});
  P.SetTGA_AspectRatio(1.0);
  P.SetTGA_Gamma(2.2);
  if (Size < 18 + kTgaFooterSize) return;
  uint8_t footer[kTgaFooterSize];
  if (!ReadAt(Stream, Start + Size - kTgaFooterSize, footer, kTgaFooterSize)) return;
  if (TextField(footer + 8, 18) != kSignature) return;
  // The area must lie after the header and end before the footer.
  const int64_t offset = VXGetU32LE(footer);
  if (offset < 18 || offset + kTgaExtensionSize > Size - kTgaFooterSize) return;
  uint8_t e[kTgaExtensionSize];
  if (!ReadAt(Stream, Start + offset, e, kTgaExtensionSize)) return;
  P.SetTGA_Author(TextField(e + 2, 41));
  P.SetTGA_ImageName(TextField(e + 379, 41));
  const int month = VXGetU16LE(e + 367), day = VXGetU16LE(e + 369), year = VXGetU16LE(e + 371);
  const int hour = VXGetU16LE(e + 373), minute = VXGetU16LE(e + 375), second = VXGetU16LE(e + 377);
  if (TgaDateTimeValid(month, day, year, hour, minute, second)) {
    TVXDateTime d;
    d.Year = year;
    d.Month = month;
    d.Day = day;
    d.Hour = hour;
    d.Minute = minute;
    d.Second = second;
    P.SetTGA_Date(d);
  }
  // The key colour's bytes: alpha, red, green, blue.
  P.SetTGA_Background(TRGB{e[473], e[472], e[471]});
  const int aspectNum = VXGetU16LE(e + 474), aspectDen = VXGetU16LE(e + 476);
  if (aspectNum != 0 && aspectDen != 0) P.SetTGA_AspectRatio(double(aspectNum) / aspectDen);
  const int gammaNum = VXGetU16LE(e + 478), gammaDen = VXGetU16LE(e + 480);
  if (gammaNum != 0 && gammaDen != 0) P.SetTGA_Gamma(double(gammaNum) / gammaDen);
}

}  // namespace vx::tgadetail
