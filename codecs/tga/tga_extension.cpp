#include "codecs/tga/tga_extension.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "codecs/common/fields.h"
#include "io/writer.h"

namespace vx::tgadetail {

namespace {

constexpr char kSignature[] = "TRUEVISION-XFILE.";

// Offsets of the fields inside the extension area.
constexpr size_t kAuthorAt = 2, kDateAt = 367, kJobAt = 379, kKeyAt = 470, kAspectAt = 474, kGammaAt = 478,
                 kAttributesAt = 494;
constexpr size_t kTextField = 41;  // 40 characters and a NUL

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

// Puts Text into the fixed field at p (kTextField bytes, NUL-terminated); a longer text is cut and
// the warning What is added.
void PutText(uint8_t* p, const std::string& Text, TIOParams& P, const char* What) {
  const size_t n = std::min(Text.size(), kTextField - 1);
  std::memcpy(p, Text.data(), n);
  if (n < Text.size()) VXAddWarning(P, std::string("the TGA ") + What + " was cut to 40 characters");
}

// Puts Value as the numerator and denominator (16 bits each) whose quotient is nearest it, the
// smallest denominator among equals; 0 and 0 (not given) for a value not above 0.
void PutFraction(uint8_t* p, double Value) {
  uint32_t num = 0, den = 0;
  if (std::isfinite(Value) && Value > 0) {
    double best = HUGE_VAL;
    for (uint32_t d = 1; d <= 65535 && best > 0; ++d) {
      const double n = std::min(65535.0, std::max(1.0, std::round(Value * d)));
      const double error = std::fabs(n / d - Value);
      if (error < best) {
        best = error;
        num = uint32_t(n);
        den = d;
      }
    }
  }
  VXPutU16LE(p, num);
  VXPutU16LE(p + 2, den);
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
  P.SetTGA_Author(TextField(e + kAuthorAt, kTextField));
  P.SetTGA_ImageName(TextField(e + kJobAt, kTextField));
  const uint8_t* t = e + kDateAt;
  const int month = VXGetU16LE(t), day = VXGetU16LE(t + 2), year = VXGetU16LE(t + 4);
  const int hour = VXGetU16LE(t + 6), minute = VXGetU16LE(t + 8), second = VXGetU16LE(t + 10);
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
  P.SetTGA_Background(TRGB{e[kKeyAt + 3], e[kKeyAt + 2], e[kKeyAt + 1]});
  const int aspectNum = VXGetU16LE(e + kAspectAt), aspectDen = VXGetU16LE(e + kAspectAt + 2);
  if (aspectNum != 0 && aspectDen != 0) P.SetTGA_AspectRatio(double(aspectNum) / aspectDen);
  const int gammaNum = VXGetU16LE(e + kGammaAt), gammaDen = VXGetU16LE(e + kGammaAt + 2);
  if (gammaNum != 0 && gammaDen != 0) P.SetTGA_Gamma(double(gammaNum) / gammaDen);
}

void AppendTgaExtension(TIOParams& P, bool Alpha, int64_t Offset, std::vector<uint8_t>& Out) {
  uint8_t e[kTgaExtensionSize] = {};
  VXPutU16LE(e, uint32_t(kTgaExtensionSize));
  PutText(e + kAuthorAt, P.TGA_Author(), P, "author name");
  PutText(e + kJobAt, P.TGA_ImageName(), P, "image name");
  const TVXDateTime d = P.TGA_Date();
  if (TgaDateTimeValid(d.Month, d.Day, d.Year, d.Hour, d.Minute, d.Second)) {
    const int fields[] = {d.Month, d.Day, d.Year, d.Hour, d.Minute, d.Second};
    for (int i = 0; i < 6; ++i) VXPutU16LE(e + kDateAt + 2 * size_t(i), uint32_t(fields[i]));
  }
  const TRGB key = P.TGA_Background();
  e[kKeyAt + 1] = key.r;
  e[kKeyAt + 2] = key.g;
  e[kKeyAt + 3] = key.b;
  PutFraction(e + kAspectAt, P.TGA_AspectRatio());
  PutFraction(e + kGammaAt, P.TGA_Gamma());
  e[kAttributesAt] = Alpha ? 3 : 0;  // 3: the alpha values are to be used
  Out.insert(Out.end(), e, e + kTgaExtensionSize);

  uint8_t f[kTgaFooterSize] = {};
  VXPutU32LE(f, uint32_t(Offset));
  std::memcpy(f + 8, kSignature, sizeof kSignature);  // with its NUL: 18 bytes
  Out.insert(Out.end(), f, f + kTgaFooterSize);
}

}  // namespace vx::tgadetail
