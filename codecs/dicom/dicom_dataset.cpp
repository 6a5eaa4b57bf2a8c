// The element scan (see dicom_dataset.h). Elements are read one by one from the stream; sequences
// recurse into their items up to kMaxSequenceDepth levels. Every length is checked against the end
// of what encloses it (the stream, the sequence, the item) before anything is read or allocated.
#include "codecs/dicom/dicom_dataset.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codecs/common/fields.h"
#include "codecs/dicom/dicom_dictionary.h"

namespace vx::dicom {

namespace {

constexpr uint32_t kUndefined = 0xFFFFFFFF;
constexpr uint16_t kItemGroup = 0xFFFE;
constexpr uint16_t kItem = 0xE000, kItemEnd = 0xE00D, kSequenceEnd = 0xE0DD;
const char kImplicitSyntax[] = "1.2.840.10008.1.2";

enum TScan { scOk, scDelimiter, scEnd, scStop, scFail };

// The bytes of the stream the scan has read, kept in one buffer: the data set is read in a few
// large reads (the first one usually holds all of it) and its elements are taken from memory.
// Long values (pixel data kept in the tags) are read straight into their destination.
class TWindow {
public:
  TWindow(TVXStream& S, int64_t Size, int64_t StreamPos) : fS(S), fSize(Size), fStreamPos(StreamPos) {}

  int64_t Size() const { return fSize; }
  // Count bytes at stream position At, or null when the stream does not have them.
  const uint8_t* Get(int64_t At, int64_t Count) {
    if (At >= fBase && Count <= fBase + int64_t(fFill) - At) return fBuf.get() + (At - fBase);
    return Fill(At, Count) ? fBuf.get() + (At - fBase) : nullptr;
  }
  // Count bytes at At copied to Buffer; long runs go from the stream to Buffer directly.
  bool Copy(int64_t At, void* Buffer, int64_t Count) {
    if (Count <= 0) return true;
    if (Count > kDirect && !(At >= fBase && Count <= fBase + int64_t(fFill) - At)) {
      if (At < 0 || Count > fSize - At || !SeekStream(At)) return false;
      const bool ok = VXReadExact(fS, Buffer, Count);
      fStreamPos = ok ? At + Count : -1;
      return ok;
    }
    const uint8_t* p = Get(At, Count);
    if (!p) return false;
    std::memcpy(Buffer, p, size_t(Count));
    return true;
  }

private:
  static constexpr int64_t kFirstRead = 8192, kLargestRead = 1 << 20, kDirect = 1 << 16;

  bool SeekStream(int64_t At) {
    if (fStreamPos == At) return true;
    try {
      fStreamPos = fS.Seek(At, soBeginning) == At ? At : -1;
    } catch (...) {
      fStreamPos = -1;
    }
    return fStreamPos == At;
  }
  // Makes the buffer hold [At, At + Count), reading ahead of what is asked.
  bool Fill(int64_t At, int64_t Count) {
    if (At < 0 || Count < 0 || Count > fSize - At) return false;
    if (At < fBase || At > fBase + int64_t(fFill)) {
      fBase = At;  // not next to what the buffer holds: start it again there, small again
      fFill = 0;
      fRead = 0;
    } else if (At > fBase) {
      // What is before At is not asked for again (the scan goes forward): drop it.
      const size_t drop = size_t(At - fBase);
      std::memmove(fBuf.get(), fBuf.get() + drop, fFill - drop);
      fFill -= drop;
      fBase = At;
    }
    const int64_t have = int64_t(fFill);
    fRead = std::min(fRead == 0 ? kFirstRead : fRead * 2, kLargestRead);
    const int64_t want = std::min(std::max(Count - have, fRead), fSize - (fBase + have));
    if (fCapacity < size_t(have + want)) {
      // Not zeroed: only the bytes read are ever looked at.
      std::unique_ptr<uint8_t[]> grown(new uint8_t[size_t(have + want)]);
      if (have) std::memcpy(grown.get(), fBuf.get(), size_t(have));
      fBuf = std::move(grown);
      fCapacity = size_t(have + want);
    }
    if (!SeekStream(fBase + have)) return false;
    int64_t got = 0;
    try {
      while (got < want) {
        const int64_t n = fS.Read(fBuf.get() + have + got, want - got);
        if (n <= 0) break;
        got += n;
      }
    } catch (...) {
    }
    fFill += size_t(got);
    fStreamPos = got == want ? fBase + int64_t(fFill) : -1;
    return have + got >= Count;
  }

  TVXStream& fS;
  int64_t fSize;
  std::unique_ptr<uint8_t[]> fBuf;
  size_t fCapacity = 0;
  int64_t fBase = 0;       // stream position of fBuf[0]
  size_t fFill = 0;        // bytes of fBuf read
  int64_t fRead = 0;       // how much the last read asked for
  int64_t fStreamPos = -1; // where the stream is, -1 when not known
};

class TParser {
public:
  TParser(TWindow& W, int64_t Start, TDicomImageInfo& I, bool Keep) : fW(W), fI(I), fKeep(Keep), fPos(Start) {}

  TScan List(TVXDICOMTags& Tags, int64_t Limit, int Depth) {
    for (;;) {
      const TScan r = Element(Tags, Limit, Depth);
      if (r != scOk) return r;
    }
  }

private:
  TWindow& fW;
  TDicomImageInfo& fI;
  bool fKeep;
  int64_t fPos = 0;
  int64_t fKept = 0;       // elements and items kept in the tag tree
  bool fBig = false;       // the elements after group 0002 are big-endian
  bool fImplicit = false;  // the transfer syntax says implicit VR: no sniffing

  int64_t Pos() const { return fPos; }
  bool SeekTo(int64_t p) {
    if (p < 0 || p > fW.Size()) return false;
    fPos = p;
    return true;
  }
  bool ReadExact(void* Buffer, int64_t Count) {
    if (!fW.Copy(fPos, Buffer, Count)) return false;
    fPos += Count;
    return true;
  }
  // The next Count bytes, passed over; null when the stream ends first.
  const uint8_t* Take(int64_t Count) {
    const uint8_t* p = fW.Get(fPos, Count);
    if (p) fPos += Count;
    return p;
  }
  TScan Fail(const std::string& Why, bool Fatal = false) {
    if (fI.Error.empty()) fI.Error = Why;
    fI.Fatal = fI.Fatal || Fatal;
    return scFail;
  }
  // Whether one more element or item may be kept (counted when it may).
  bool Keep() {
    if (fKept < kMaxKeptElements) {
      ++fKept;
      return true;
    }
    if (fI.Error.empty())
      fI.Error = "the DICOM data set holds more than " + std::to_string(kMaxKeptElements) +
                 " elements; those after them are not kept";
    return false;
  }
  uint16_t U16(const uint8_t* p, bool Big) const { return Big ? VXGetU16BE(p) : VXGetU16LE(p); }
  uint32_t U32(const uint8_t* p, bool Big) const { return Big ? VXGetU32BE(p) : VXGetU32LE(p); }

  // An item header: tag and 32-bit length, in the data set's byte order.
  bool ItemHeader(uint16_t& Element, uint32_t& Length, bool& IsItemTag) {
    const uint8_t* b = Take(8);
    if (!b) return false;
    IsItemTag = U16(b, fBig) == kItemGroup;
    Element = U16(b + 2, fBig);
    Length = U32(b + 4, fBig);
    return true;
  }

  bool NextIsItem(int64_t Limit) {
    if (Pos() + 4 > Limit) return false;
    const uint8_t* b = fW.Get(Pos(), 4);
    return b && U16(b, fBig) == kItemGroup && U16(b + 2, fBig) == kItem;
  }

  // An undefined-length value that is no sequence (encapsulated pixel data): its items are
  // passed over up to the sequence delimiter; Raw receives their bytes when not null.
  TScan Encapsulated(int64_t Limit, TVXDICOMValue* Raw) {
    const int64_t start = Pos();
    for (;;) {
      uint16_t e;
      uint32_t len;
      bool item;
      if (Pos() + 8 > Limit || !ItemHeader(e, len, item)) return Fail("the DICOM file ends inside encapsulated data");
      if (!item) return Fail("encapsulated data holds an element that is no item");
      if (e == kSequenceEnd) break;
      if (len == kUndefined || int64_t(len) > Limit - Pos()) return Fail("an encapsulated item runs past the end of the data");
      if (!SeekTo(Pos() + len)) return Fail("the DICOM file ends inside encapsulated data");
    }
    if (Raw) {
      const int64_t end = Pos();
      Raw->resize(size_t(end - start));
      if (!SeekTo(start) || !ReadExact(Raw->data(), end - start)) return Fail("the DICOM file cannot be read");
    }
    return scOk;
  }

  TScan Sequence(TVXDICOMTag& Tag, uint32_t Length, int64_t Limit, int Depth) {
    if (Depth >= kMaxSequenceDepth)
      return Fail("DICOM sequences are nested deeper than " + std::to_string(kMaxSequenceDepth) + " levels", true);
    const bool undefined = Length == kUndefined;
    if (!undefined && int64_t(Length) > Limit - Pos()) return Fail("a DICOM sequence runs past the end of the data");
    const int64_t end = undefined ? Limit : Pos() + Length;
    for (;;) {
      if (!undefined && Pos() >= end) return scOk;
      uint16_t e;
      uint32_t len;
      bool item;
      if (Pos() + 8 > end || !ItemHeader(e, len, item)) return Fail("the DICOM file ends inside a sequence");
      if (item && e == kSequenceEnd) return scOk;
      if (!item || e != kItem) return Fail("a DICOM sequence holds an element that is no item");
      if (len != kUndefined && int64_t(len) > end - Pos()) return Fail("a DICOM sequence item runs past its sequence");
      const int64_t itemEnd = len == kUndefined ? end : Pos() + len;
      TVXDICOMTags items;
      const TScan r = List(items, itemEnd, Depth + 1);
      if (r == scFail || r == scStop) {
        // A defined-length item that cannot be read is dropped and the sequence goes on after it.
        if (len == kUndefined || fI.Fatal || !SeekTo(itemEnd)) return scFail;
        continue;
      }
      if (len == kUndefined && r != scDelimiter) return Fail("a DICOM sequence item has no end");
      if (len != kUndefined && !SeekTo(itemEnd)) return Fail("the DICOM file ends inside a sequence");
      if (Keep()) Tag.Items.push_back(std::move(items));
    }
  }

  void TakeAttribute(const TVXDICOMTag& T);
  static constexpr uint32_t kSmallValue = 65536;  // longer values are read straight into place

  TScan Element(TVXDICOMTags& Tags, int64_t Limit, int Depth) {
    const int64_t start = Pos();
    if (start >= Limit) return scEnd;
    if (start + 8 > Limit) return Fail("the DICOM file ends inside an element");
    const uint8_t* b = Take(8);
    if (!b) return Fail("the DICOM file ends inside an element");
    uint16_t g = VXGetU16LE(b), e = VXGetU16LE(b + 2);
    const bool big = fBig && g != 0x0002;
    if (big) {
      g = VXGetU16BE(b);
      e = VXGetU16BE(b + 2);
    }
    if (g == kItemGroup) {
      if (e == kItemEnd || e == kSequenceEnd) return scDelimiter;
      return Fail("a DICOM item stands outside a sequence");
    }
    TDicomVR vr = DicomVRFromChars(b[4], b[5]);
    const bool isExplicit = vr != vrNone && (g == 0x0002 || !fImplicit);
    uint32_t len;
    if (!isExplicit) {
      // Only elements stored without a representation need the dictionary.
      len = U32(b + 4, big);
      vr = DicomDictionaryVR(g, e);
    } else if (DicomVRHasLongLength(vr)) {
      const uint8_t* l = Take(4);
      if (!l) return Fail("the DICOM file ends inside an element");
      len = U32(l, big);
    } else {
      len = U16(b + 6, big);
    }
    const bool undefined = len == kUndefined;
    if (vr == vrAmbiguous || vr == vrNone) {
      if (undefined && NextIsItem(Limit)) vr = vrSQ;
      else if (g == 0x7FE0 && e == 0x0010) vr = fI.BitsAllocated > 8 ? vrOW : vrOB;
      else if (g == 0x0028 && vr == vrAmbiguous) vr = fI.PixelRepresentation == 1 ? vrSS : vrUS;
      else vr = vrUN;
    } else if (vr == vrUN && undefined && NextIsItem(Limit)) {
      vr = vrSQ;
    }

    const int64_t valuePos = Pos();
    if (g == 0x7FE0 && e == 0x0010 && Depth == 0) {
      const uint8_t* peek = valuePos + 4 <= Limit ? fW.Get(valuePos, 4) : nullptr;
      const bool jpeg = peek && ((peek[0] == 0xFF && peek[1] == 0xD8 && peek[2] == 0xFF && peek[3] == 0xE1) ||
                                 (peek[0] == 0xD8 && peek[1] == 0xFF && peek[2] == 0xE0 && peek[3] == 0xFF));
      if (jpeg) fI.ThumbPos = valuePos;
      else fI.ImagePos = valuePos;
      fI.PixelLength = undefined ? -1 : int64_t(len);
      if (!fKeep) return scStop;
      TVXDICOMTag& tag = NewTag(Tags, g, e, vr);
      if (undefined ? Encapsulated(Limit, &tag.Data) != scOk : int64_t(len) > Limit - valuePos || !Value(tag, len)) {
        tag.Data.clear();
        return scStop;
      }
      return scOk;
    }
    // The element goes into Tags at once and is taken out again when it cannot be read. Past the
    // cap it goes into a list of its own, read for its attributes only and dropped.
    TVXDICOMTags dropped;
    TVXDICOMTags& into = Keep() ? Tags : dropped;
    TVXDICOMTag& tag = NewTag(into, g, e, vr);
    TScan r = scOk;
    if (vr == vrSQ) {
      r = Sequence(tag, len, Limit, Depth);
    } else if (undefined) {
      r = Encapsulated(Limit, &tag.Data);
    } else if (int64_t(len) > Limit - valuePos) {
      r = Fail("a DICOM element runs past the end of the data");
    } else if (!Value(tag, len)) {
      r = Fail("the DICOM file ends inside an element");
    }
    if (r != scOk) {
      into.Tags.pop_back();
      return r;
    }
    if (Depth == 0) TakeAttribute(into.Tags.back());
    return scOk;
  }

  // Made in place, field by field: no temporary to move in, once per element.
  static TVXDICOMTag& NewTag(TVXDICOMTags& Tags, uint16_t G, uint16_t E, TDicomVR VR) {
    TVXDICOMTag& t = Tags.Tags.emplace_back();
    t.Group = G;
    t.Element = E;
    const char* chars = DicomVRChars(VR);
    t.VR.push_back(chars[0]);
    t.VR.push_back(chars[1]);
    return t;
  }

  // The Length bytes at the position as the tag's value.
  bool Value(TVXDICOMTag& Tag, uint32_t Length) {
    if (Length == 0) return true;
    if (Length <= kSmallValue) {
      const uint8_t* p = Take(Length);
      if (!p) return false;
      Tag.Data.assign(p, p + Length);
      return true;
    }
    Tag.Data.resize(Length);
    return ReadExact(Tag.Data.data(), Length);
  }
};

int ToInt(double v, int Lo, int Hi) {
  if (!(v >= Lo)) return Lo;
  if (v > Hi) return Hi;
  return static_cast<int>(v);
}

// A smallest or largest pixel value: pixel values are 32-bit at most, others are unknown.
int64_t PixelValue(double v) {
  return v >= double(INT32_MIN) && v < double(kPixelValueUnknown) ? static_cast<int64_t>(v) : kPixelValueUnknown;
}

std::string Upper(std::string s) {
  while (!s.empty() && (s.front() == ' ')) s.erase(s.begin());
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The window centre or width of a VOI LUT sequence's first item that gives them.
void TakeVOISequence(const TVXDICOMTag& T, TDicomImageInfo& I) {
  for (const TVXDICOMTags& item : T.Items) {
    const int c = item.IndexOf(0x0028, 0x1050), w = item.IndexOf(0x0028, 0x1051);
    if (c < 0 || w < 0) continue;
    I.VOICenter = DicomTagNumber(item.Tags[size_t(c)], I.BigEndian, 0);
    I.VOIWidth = DicomTagNumber(item.Tags[size_t(w)], I.BigEndian, 0);
    I.HasVOISequenceWindow = true;
    return;
  }
}

void TParser::TakeAttribute(const TVXDICOMTag& T) {
  TDicomImageInfo& I = fI;
  const bool big = T.Group != 0x0002 && fBig;
  auto num = [&](double d) { return DicomTagNumber(T, big, d); };
  switch ((uint32_t(T.Group) << 16) | T.Element) {
    case 0x00020010:
      I.TransferSyntax = DicomTagText(T);
      // The byte order and VR rule change once the meta group ends, which is before any element
      // this scan reads after it.
      fBig = I.TransferSyntax == kDicomBigEndianSyntax;
      I.BigEndian = fBig;
      fImplicit = I.TransferSyntax == kImplicitSyntax;
      break;
    case 0x00280002: I.SamplesPerPixel = ToInt(num(1), 0, 65535); break;
    case 0x00280004: I.Photometric = Upper(DicomTagText(T)); break;
    case 0x00280006: I.PlanarConfiguration = ToInt(num(0), 0, 65535); break;
    case 0x00280008: I.FrameCount = std::max(1, ToInt(num(1), 1, INT32_MAX)); break;
    case 0x00280010: I.Height = ToInt(num(0), 0, 65535); break;
    case 0x00280011: I.Width = ToInt(num(0), 0, 65535); break;
    case 0x00280100: I.BitsAllocated = ToInt(num(0), 0, 65535); break;
    case 0x00280101: I.BitsStored = ToInt(num(0), 0, 65535); break;
    case 0x00280102: I.HighBit = ToInt(num(-1), -1, 65535); break;
    case 0x00280103: I.PixelRepresentation = ToInt(num(0), 0, 65535) == 1 ? 1 : 0; break;
    case 0x00280106: I.Smallest = PixelValue(num(double(kPixelValueUnknown))); break;
    case 0x00280107: I.Largest = PixelValue(num(double(kPixelValueUnknown))); break;
    case 0x00281050: I.WindowCenter = num(kWindowNotSet); break;
    case 0x00281051: I.WindowWidth = num(kWindowNotSet); break;
    case 0x00281052: I.RescaleIntercept = num(0); break;
    case 0x00281053: I.RescaleSlope = num(1); break;
    case 0x00283110: TakeVOISequence(T, I); break;
    case 0x00281101: case 0x00281102: case 0x00281103: {
      TDicomLUT& lut = I.Palette[T.Element - 0x1101];
      if (T.Data.size() >= 6) {
        const uint8_t* d = T.Data.data();
        const int n = big ? VXGetU16BE(d) : VXGetU16LE(d);
        const uint16_t first = big ? VXGetU16BE(d + 2) : VXGetU16LE(d + 2);
        lut.First = I.PixelRepresentation == 1 ? int16_t(first) : first;
        lut.Bits = (big ? VXGetU16BE(d + 4) : VXGetU16LE(d + 4)) <= 8 ? 8 : 16;
        lut.Entries.assign(n == 0 ? 65536 : n, 0);
      }
      break;
    }
    case 0x00281201: case 0x00281202: case 0x00281203: {
      TDicomLUT& lut = I.Palette[T.Element - 0x1201];
      // The table holds as many entries as its descriptor says; data beyond is ignored and
      // missing data stays 0. Without a descriptor the data gives the count.
      const size_t have = T.Data.size() / 2;
      if (lut.Entries.empty()) lut.Entries.assign(std::min<size_t>(have, 65536), 0);
      for (size_t i = 0; i < lut.Entries.size() && i < have; ++i)
        lut.Entries[i] = big ? VXGetU16BE(&T.Data[2 * i]) : VXGetU16LE(&T.Data[2 * i]);
      break;
    }
    default: break;
  }
}

}  // namespace

void DicomReadDataSet(TVXStream& Stream, TDicomImageInfo& Info, TVXDICOMTags& Tags, bool KeepPixelData) {
  int64_t start = 0, size = 0;
  try {
    start = Stream.Position();
    size = Stream.Size();
  } catch (...) {
    Tags.Clear();
    Info.Error = "the DICOM file cannot be read";
    return;
  }
  TWindow w(Stream, size, start);
  // The first read takes the preamble with the data set after it. It comes before the old tags
  // are freed: the allocator gathers up freed small blocks before it hands out a large one.
  const int64_t first = std::min<int64_t>(132, size - start);
  const uint8_t* head = first > 0 ? w.Get(start, first) : nullptr;
  Info.Implicit = !(head && first == 132 && std::memcmp(head + 128, "DICM", 4) == 0);
  Tags.Clear();
  // Room for a typical data set's top level, so that it is not moved as it grows.
  Tags.Tags.reserve(256);
  TParser p(w, Info.Implicit ? start : start + 132, Info, KeepPixelData);
  p.List(Tags, size, 0);
}

double DicomTagNumber(const TVXDICOMTag& Tag, bool BigEndian, double Default) {
  const TVXDICOMValue& d = Tag.Data;
  const TDicomVR vr = DicomVRFromChars(uint8_t(Tag.VR.size() > 0 ? Tag.VR[0] : 0), uint8_t(Tag.VR.size() > 1 ? Tag.VR[1] : 0));
  const uint8_t* p = d.data();
  switch (vr) {
    case vrUS: return d.size() >= 2 ? (BigEndian ? VXGetU16BE(p) : VXGetU16LE(p)) : Default;
    case vrSS: return d.size() >= 2 ? int16_t(BigEndian ? VXGetU16BE(p) : VXGetU16LE(p)) : Default;
    case vrUL: return d.size() >= 4 ? (BigEndian ? VXGetU32BE(p) : VXGetU32LE(p)) : Default;
    case vrSL: return d.size() >= 4 ? (BigEndian ? VXGetI32BE(p) : VXGetI32LE(p)) : Default;
    case vrFL: {
      if (d.size() < 4) return Default;
      const uint32_t u = BigEndian ? VXGetU32BE(p) : VXGetU32LE(p);
      float f;
      std::memcpy(&f, &u, 4);
      return std::isfinite(f) ? f : Default;
    }
    case vrFD: {
      if (d.size() < 8) return Default;
      uint64_t u = 0;
      for (int i = 0; i < 8; ++i) u |= uint64_t(p[BigEndian ? 7 - i : i]) << (8 * i);
      double f;
      std::memcpy(&f, &u, 8);
      return std::isfinite(f) ? f : Default;
    }
    default: break;
  }
  // Text: the first value, before any backslash.
  std::string s(d.begin(), d.end());
  s = s.substr(0, s.find('\\'));
  const char* c = s.c_str();
  char* end = nullptr;
  const double v = std::strtod(c, &end);
  if (end == c || !std::isfinite(v)) return Default;
  return v;
}

std::string DicomTagText(const TVXDICOMTag& Tag) {
  std::string s(Tag.Data.begin(), Tag.Data.end());
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

}  // namespace vx::dicom
