/*
 * Copies what LibRaw's identification found into the parameters record. VXRawFillMeta sets
 * RAW_Camera every time, and only with GetMetaData on the Exif fields. Text fields go through
 * Text, the timestamp through ExifDateTime, the flip through VXRawOrientation and the GPS block
 * through FillGPS.
 */
#include "codecs/camera_raw/raw_meta.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

namespace vx {

namespace {

// A fixed-size text field of LibRaw's, up to its first zero byte, trimmed.
template <size_t N>
std::string Text(const char (&field)[N]) {
  // strnlen stops at N, so a field with no zero byte is read to its end and never past it; only
  // spaces are trimmed, so "  EOS R5 " gives "EOS R5" and an all-space field gives an empty
  // string.
  std::string s(field, strnlen(field, N));
  const size_t b = s.find_first_not_of(' ');
  const size_t e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string ExifDateTime(time_t t) {
  std::tm tm{};
  // A timestamp of zero or less, or one localtime_r or strftime cannot render, gives an empty
  // string; the time is in the local zone.
  if (t <= 0 || !localtime_r(&t, &tm)) return {};
  char buf[32];
  return std::strftime(buf, sizeof buf, "%Y:%m:%d %H:%M:%S", &tm) ? std::string(buf) : std::string();
}

void FillGPS(const libraw_gps_info_t& g, TIOParams& p) {
  // Nothing is written unless LibRaw marked the block parsed; each coordinate is degrees, minutes
  // and seconds in that order.
  if (!g.gpsparsed) return;
  p.SetEXIF_GPSLatitudeDegrees(g.latitude[0]);
  p.SetEXIF_GPSLatitudeMinutes(g.latitude[1]);
  p.SetEXIF_GPSLatitudeSeconds(g.latitude[2]);
  p.SetEXIF_GPSLongitudeDegrees(g.longitude[0]);
  p.SetEXIF_GPSLongitudeMinutes(g.longitude[1]);
  p.SetEXIF_GPSLongitudeSeconds(g.longitude[2]);
  p.SetEXIF_GPSAltitude(g.altitude);
  p.SetEXIF_GPSTimeStampHour(g.gpstimestamp[0]);
  p.SetEXIF_GPSTimeStampMinute(g.gpstimestamp[1]);
  p.SetEXIF_GPSTimeStampSecond(g.gpstimestamp[2]);
  auto ref = [](char c) { return c ? std::string(1, c) : std::string(); };
  p.SetEXIF_GPSLatitudeRef(ref(g.latref));
  p.SetEXIF_GPSLongitudeRef(ref(g.longref));
  p.SetEXIF_GPSAltitudeRef(g.altref ? "1" : "0");
  p.SetEXIF_GPSStatus(ref(g.gpsstatus));
}

}  // namespace

int32_t VXRawOrientation(int Flip) {
  switch (Flip) {
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return 1;
  }
}

void VXRawFillMeta(const libraw_data_t& d, TIOParams& p) {
  const std::string make = Text(d.idata.make), model = Text(d.idata.model);
  // Make "Nikon" and model "D850" give "Nikon D850"; when one is empty the other stands alone,
  // with no stray space.
  p.SetRAW_Camera(make.empty() ? model : model.empty() ? make : make + " " + model);
  // RAW_Camera is set even without GetMetaData; everything below is Exif and is skipped then.
  if (!p.GetMetaData()) return;
  p.SetEXIF_HasEXIFData(true);
  p.SetEXIF_Make(make);
  p.SetEXIF_Model(model);
  p.SetEXIF_Software(Text(d.idata.software));
  p.SetEXIF_Artist(Text(d.other.artist));
  p.SetEXIF_ImageDescription(Text(d.other.desc));
  const std::string when = ExifDateTime(d.other.timestamp);
  p.SetEXIF_DateTime(when);
  p.SetEXIF_DateTimeOriginal(when);
  p.SetEXIF_Orientation(VXRawOrientation(d.sizes.flip));
  // LibRaw keeps zero for what the file does not say; the record's "absent" values stay then.
  if (d.other.shutter > 0 && std::isfinite(d.other.shutter)) p.SetEXIF_ExposureTime(d.other.shutter);
  if (d.other.aperture > 0 && std::isfinite(d.other.aperture)) p.SetEXIF_FNumber(d.other.aperture);
  if (d.other.focal_len > 0 && std::isfinite(d.other.focal_len)) p.SetEXIF_FocalLength(d.other.focal_len);
  // The upper bound keeps the rounded value within int32_t before the cast; only the first ISO
  // slot is written.
  if (d.other.iso_speed > 0 && d.other.iso_speed < 2147483647.0f)
    p.EXIF_ISOSpeedRatings()[0] = static_cast<int32_t>(std::lround(d.other.iso_speed));
  p.SetEXIF_LensMake(Text(d.lens.LensMake));
  p.SetEXIF_LensModel(Text(d.lens.Lens));
  p.SetEXIF_BodySerialNumber(Text(d.shootinginfo.BodySerial));
  FillGPS(d.other.parsed_gps, p);
}

}  // namespace vx
