// The marker segments of a JPEG save (see jpeg_write_markers.h).
#include "codecs/jpeg/jpeg_write_markers.h"

#include <algorithm>
#include <cstring>

#include "codecs/exif/exif_write.h"
#include "codecs/jpeg/jpeg_markers.h"
#include "io/writer.h"

namespace vx {

namespace {

constexpr uint8_t kAPP14 = 0xEE;
constexpr char kXMPNamespace[] = "http://ns.adobe.com/xap/1.0/";           // with its NUL: 29 bytes
constexpr char kXMPExtension[] = "http://ns.adobe.com/xmp/extension/";     // with its NUL: 35 bytes
constexpr char kICCName[] = "ICC_PROFILE";                                  // with its NUL: 12 bytes
constexpr char kPhotoshop[] = "Photoshop 3.0";                              // with its NUL: 14 bytes
constexpr size_t kICCChunk = kVXJpegMaxSegment - 14;
constexpr uint16_t kIPTCResource = 0x0404;

// The payload starts with Name and its NUL.
bool Starts(const std::vector<uint8_t>& d, const char* Name, size_t Size) {
  return d.size() >= Size && std::memcmp(d.data(), Name, Size) == 0;
}
template <size_t N>
bool Starts(const std::vector<uint8_t>& d, const char (&Name)[N]) {
  return Starts(d, Name, N);  // N counts the NUL
}

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// One Photoshop image resource: its id and its bytes as stored ("8BIM", id, name, size, data, the
// padding to an even length).
struct TResource {
  uint16_t Id = 0;
  std::vector<uint8_t> Bytes;
};

// The resources of a Photoshop APP13 payload, up to the first one that does not lie whole inside
// it.
void ParseResources(const std::vector<uint8_t>& d, std::vector<TResource>& Out) {
  size_t p = sizeof kPhotoshop;
  while (p + 12 <= d.size() && std::memcmp(d.data() + p, "8BIM", 4) == 0) {
    const size_t start = p;
    const uint16_t id = uint16_t(d[p + 4] << 8 | d[p + 5]);
    const size_t name = 1 + d[p + 6];
    p += 6 + name + (name & 1);
    if (p + 4 > d.size()) return;
    const uint64_t size = BE32(d.data() + p);
    p += 4;
    if (size > d.size() - p) return;
    size_t end = p + size_t(size);
    TResource r{id, std::vector<uint8_t>(d.begin() + std::ptrdiff_t(start), d.begin() + std::ptrdiff_t(end))};
    if (size & 1) {  // data padded to an even length (the last resource may lack the byte)
      r.Bytes.push_back(0);
      if (end < d.size()) ++end;
    }
    Out.push_back(std::move(r));
    p = end;
  }
}

TResource IPTCResource(const std::vector<uint8_t>& IIM) {
  TResource r{kIPTCResource, {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0}};
  const auto n = uint32_t(IIM.size());
  r.Bytes.insert(r.Bytes.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  r.Bytes.insert(r.Bytes.end(), IIM.begin(), IIM.end());
  if (n & 1) r.Bytes.push_back(0);
  return r;
}

// The Photoshop APP13 payloads holding the resources in their order, as few as fit.
void PackResources(const std::vector<TResource>& R, std::vector<TVXJpegOutSegment>& Out, TIOParams& P) {
  std::vector<uint8_t> cur;
  auto flush = [&] {
    if (cur.size() > sizeof kPhotoshop) Out.push_back({JPEG_APP13, cur});
    cur.assign(kPhotoshop, kPhotoshop + sizeof kPhotoshop);
  };
  flush();
  for (const TResource& r : R) {
    if (r.Bytes.size() + sizeof kPhotoshop > kVXJpegMaxSegment) {
      VXAddWarning(P, r.Id == kIPTCResource ? "the IPTC data was left out: it passes the 64 KB a JPEG segment holds"
                                            : "a Photoshop resource was left out: it passes the 64 KB a JPEG segment holds");
      continue;
    }
    if (cur.size() + r.Bytes.size() > kVXJpegMaxSegment) flush();
    cur.insert(cur.end(), r.Bytes.begin(), r.Bytes.end());
  }
  flush();
}

// The ICC profile the file holds: the input profile, unless its transform was applied to the
// pixels on loading (they are no longer in its space).
const std::vector<uint8_t>* ProfileToWrite(TIOParams& P) {
  if (!P.HasInputICCProfile()) return nullptr;
  const TVXICC& icc = *P.InputICCProfile();
  return icc.IsApplied() || icc.Raw().empty() ? nullptr : &icc.Raw();
}

// The Exif block, when there is something to write: Exif fields, a thumbnail, or a resolution
// that has no JFIF header to go to.
void AddExif(TIOParams& P, const TVXJpegImageInfo& Image, std::vector<TVXJpegOutSegment>& Out) {
  const bool resolution = !Image.JFIF && P.DpiX() > 0 && P.DpiY() > 0;
  if (!VXExifHasData(P) && !resolution && Image.ExifThumbnail.empty()) return;
  TVXExifBlockInfo info;
  info.XResolution = P.EXIF_XResolution() > 0 ? P.EXIF_XResolution() : std::max(P.DpiX(), 0);
  info.YResolution = P.EXIF_YResolution() > 0 ? P.EXIF_YResolution() : std::max(P.DpiY(), 0);
  info.Width = Image.Width;
  info.Height = Image.Height;
  info.Components = Image.Components;
  info.HasICCProfile = ProfileToWrite(P) != nullptr;
  info.Thumbnail = Image.ExifThumbnail;
  std::vector<uint8_t> block;
  std::vector<std::string> warnings;
  const bool ok = VXExifBuildBlock(P, info, block, warnings);
  for (const std::string& w : warnings) VXAddWarning(P, w);
  if (ok) Out.push_back({JPEG_APP1, std::move(block)});
  else VXAddWarning(P, "the Exif data was left out: it passes the 64 KB a JPEG segment holds");
}

void AddXMP(TIOParams& P, std::vector<TVXJpegOutSegment>& Out) {
  const std::string& xmp = P.XMP_Info();
  if (xmp.empty()) return;
  if (xmp.size() + sizeof kXMPNamespace > kVXJpegMaxSegment) {
    VXAddWarning(P, "the XMP packet was left out: it passes the 64 KB a JPEG segment holds");
    return;
  }
  TVXJpegOutSegment s{JPEG_APP1, std::vector<uint8_t>(kXMPNamespace, kXMPNamespace + sizeof kXMPNamespace)};
  s.Data.insert(s.Data.end(), xmp.begin(), xmp.end());
  Out.push_back(std::move(s));
}

void AddICC(TIOParams& P, std::vector<TVXJpegOutSegment>& Out) {
  const std::vector<uint8_t>* profile = ProfileToWrite(P);
  if (!profile) return;
  const std::vector<std::vector<uint8_t>> chunks = VXJpegICCChunks(*profile);
  if (chunks.empty()) VXAddWarning(P, "the ICC profile was left out: it passes the 16 MB JPEG files can hold");
  for (const auto& c : chunks) Out.push_back({JPEG_APP2, c});
}

// Whether a marker of the list is of a kind the fields or libjpeg write.
bool Owned(uint8_t Type, const std::vector<uint8_t>& d, bool WritesXMP) {
  switch (Type) {
    case JPEG_APP0: return Starts(d, "JFIF", 5);
    case JPEG_APP1: {
      if (Starts(d, "Exif", 5)) return true;
      TVXJpegSegment s{Type, d.data(), d.size()};
      const uint8_t* packet = nullptr;
      size_t size = 0;
      if (VXJpegXMPPacket(s, &packet, &size)) return true;
      return Starts(d, kXMPExtension) && !WritesXMP;
    }
    case JPEG_APP2: return Starts(d, kICCName);
    case JPEG_APP13: {
      if (Starts(d, kPhotoshop)) return true;
      TVXIPTCInfoList probe;  // a bare IIM run: the IPTC fields hold it
      return d.size() <= 0x7FFFFFFF && probe.LoadFromStandardBuffer(d.data(), int(d.size()));
    }
    case kAPP14: return Starts(d, "Adobe", 5);
    default: return false;
  }
}

}  // namespace

std::vector<std::vector<uint8_t>> VXJpegICCChunks(const std::vector<uint8_t>& Profile) {
  std::vector<std::vector<uint8_t>> out;
  const size_t count = (Profile.size() + kICCChunk - 1) / kICCChunk;
  if (count == 0 || count > 255) return out;
  for (size_t i = 0; i < count; ++i) {
    std::vector<uint8_t> c(kICCName, kICCName + sizeof kICCName);
    c.push_back(uint8_t(i + 1));
    c.push_back(uint8_t(count));
    const size_t from = i * kICCChunk, to = std::min(Profile.size(), from + kICCChunk);
    c.insert(c.end(), Profile.begin() + std::ptrdiff_t(from), Profile.begin() + std::ptrdiff_t(to));
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<TVXJpegOutSegment> VXJpegMetadataSegments(TIOParams& P, const TVXJpegImageInfo& Image) {
  std::vector<TVXJpegOutSegment> out;
  AddExif(P, Image, out);
  AddXMP(P, out);
  AddICC(P, out);

  // Photoshop resources: the list's, without their IPTC, and the IPTC of the fields.
  const TVXJPEGMarkerList& list = P.JPEG_MarkerList();
  std::vector<TResource> resources;
  for (int i = 0; i < list.Count(); ++i)
    if (list.MarkerType(i) == JPEG_APP13 && Starts(list.MarkerData(i), kPhotoshop)) ParseResources(list.MarkerData(i), resources);
  resources.erase(std::remove_if(resources.begin(), resources.end(), [](const TResource& r) { return r.Id == kIPTCResource; }),
                  resources.end());
  if (P.IPTC_Info().Count() > 0) {
    const std::vector<uint8_t> iim = P.IPTC_Info().SaveToStandardBuffer();
    if (!iim.empty()) {
      const auto at = std::find_if(resources.begin(), resources.end(), [](const TResource& r) { return r.Id > kIPTCResource; });
      resources.insert(at, IPTCResource(iim));
    }
  }
  PackResources(resources, out, P);

  const bool writesXMP = !P.XMP_Info().empty();
  for (int i = 0; i < list.Count(); ++i) {
    const uint8_t type = list.MarkerType(i);
    const std::vector<uint8_t>& d = list.MarkerData(i);
    if (Owned(type, d, writesXMP)) continue;
    if (type == JPEG_APP2 && Starts(d, "MPF", 4)) {
      VXAddWarning(P, "the multi-picture index (APP2 MPF) was left out: the images it lists are not written");
      continue;
    }
    if (!(type == JPEG_COM || (type >= JPEG_APP0 && type <= 0xEF))) {
      VXAddWarning(P, "a marker of the marker list that is no COM or APPn marker was left out");
      continue;
    }
    if (d.size() > kVXJpegMaxSegment) {
      VXAddWarning(P, "a marker of the marker list was left out: it passes the 64 KB a JPEG segment holds");
      continue;
    }
    out.push_back({type, d});
  }
  return out;
}

}  // namespace vx
