#pragma once
// The TGA 2.0 footer and extension area: author, job name, date and time, key colour, pixel
// aspect ratio and gamma, into the TGA_ fields of the parameters record and out of them.
#include <cstdint>
#include <vector>

#include "base/stream.h"
#include "io/io_params.h"

namespace vx::tgadetail {

constexpr int64_t kTgaFooterSize = 26;
constexpr int64_t kTgaExtensionSize = 495;

// Sets the defaults of the extension's fields (no author or job name, today's date, black key
// colour, aspect ratio 1, gamma 2.2), then, when the Size bytes from Start end with a TGA 2.0
// footer whose extension area lies whole between the 18-byte header and the footer, takes the
// area's values. The stream position is left anywhere.
void ReadTgaExtension(TVXStream& Stream, int64_t Start, int64_t Size, TIOParams& P);

// True for a calendar date and time the extension area may hold: month 1 to 12, day 1 to the
// month's length (leap years counted), year 1 to 2499, hour below 24, minute and second below 60.
bool TgaDateTimeValid(int Month, int Day, int Year, int Hour, int Minute, int Second);

// Appends the extension area made from the TGA_ fields and the footer that points at it (Offset:
// where the area begins, counted from the file's first byte) to Out. Texts past 40 characters are
// cut with a warning; a date that is not valid is left out (zeros); aspect ratio and gamma become
// the nearest fractions of 16-bit terms (zeros for a value not above 0). Alpha marks the pixels'
// alpha values as to be used.
void AppendTgaExtension(TIOParams& P, bool Alpha, int64_t Offset, std::vector<uint8_t>& Out);

}  // namespace vx::tgadetail
