// Lines of text of a DICOM data set (see dicom_text.h).
#include "codecs/dicom/dicom_text.h"

#include <cstdio>
#include <cstring>

#include "codecs/common/fields.h"
#include "codecs/dicom/dicom_dataset.h"
#include "codecs/dicom/dicom_dictionary.h"

namespace vx {

namespace {

using namespace dicom;

// Writes the tag as upper-case hexadecimal, four digits for the group and four for the element.
// Group 0x0010 with element 0x0010 gives "(0010,0010)", which is 11 characters and fits the
// 16-byte buffer.
std::string TagName(const TVXDICOMTag& T) {
  char b[16];
  std::snprintf(b, sizeof b, "(%04X,%04X)", T.Group, T.Element);
  return b;
}

// Big: the data set's elements after the meta group are big-endian.
std::string Value(const TVXDICOMTag& T, bool Big) {
  // Elements of the meta group (0002) are read little-endian even when the rest of the data set is
  // big-endian.
  const bool big = Big && T.Group != 0x0002;
  // A VR that is not exactly two characters gives vrNone, which falls to the default case: the VR
  // and the byte count.
  const TDicomVR vr = T.VR.size() == 2 ? DicomVRFromChars(uint8_t(T.VR[0]), uint8_t(T.VR[1])) : vrNone;
  const TVXDICOMValue& d = T.Data;
  std::string v;
  switch (vr) {
    case vrSQ: return "SQ, " + std::to_string(T.Items.size()) + (T.Items.size() == 1 ? " item" : " items");
    case vrAE: case vrAS: case vrCS: case vrDA: case vrDS: case vrDT: case vrIS: case vrLO: case vrLT: case vrPN:
    case vrSH: case vrST: case vrTM: case vrUC: case vrUI: case vrUR: case vrUT: {
      v.assign(d.begin(), d.end());
      while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.pop_back();
      // Control characters become spaces, so that a value stays on its single listing line.
      for (char& c : v)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
      // Longer text is cut to its first 64 characters, followed by "...".
      if (v.size() > 64) v = v.substr(0, 64) + "...";
      return T.VR + " " + v;
    }
    case vrUS: case vrSS: case vrUL: case vrSL: case vrFL: case vrFD: {
      const size_t n = size_t(DicomVRValueSize(vr));
      // Only whole values are read, and at most 8 of them; leftover bytes shorter than one value
      // are not shown.
      for (size_t i = 0; i + n <= d.size() && i / n < 8; i += n) {
        if (!v.empty()) v += "\\";
        const uint8_t* p = d.data() + i;
        double x = 0;
        uint8_t le[8];  // the value's bytes in little-endian order
        // Big-endian bytes are reversed here, so that the little-endian readers below serve both
        // byte orders.
        for (size_t k = 0; k < n; ++k) le[k] = p[big ? n - 1 - k : k];
        if (vr == vrUS) x = VXGetU16LE(le);
        else if (vr == vrSS) x = int16_t(VXGetU16LE(le));
        else if (vr == vrUL) x = VXGetU32LE(le);
        else if (vr == vrSL) x = VXGetI32LE(le);
        else if (vr == vrFL) {
          const uint32_t u = VXGetU32LE(le);
          float f;
          std::memcpy(&f, &u, 4);
          x = f;
        } else {
          uint64_t u = 0;
          // Builds the FD value from le[7] down to le[0], so le[0] ends up as the lowest byte.
          for (int k = 7; k >= 0; --k) u = (u << 8) | le[k];
          std::memcpy(&x, &u, 8);
        }
        char b[32];
        std::snprintf(b, sizeof b, "%g", x);
        v += b;
      }
      // Marks values left out past the first 8. For example, 10 US values (20 bytes) list 8 of
      // them and then "\...".
      if (d.size() / n > 8) v += "\\...";
      return T.VR + " " + v;
    }
    default: return T.VR + ", " + std::to_string(d.size()) + " bytes";
  }
}

// Walks depth first: each element's line comes before the lines of its items. An item's key is the
// element's key followed by "[i]".
void Lines(const TVXDICOMTags& Tags, bool Big, const std::string& Path, std::vector<std::pair<std::string, std::string>>& Out) {
  for (const TVXDICOMTag& t : Tags.Tags) {
    const std::string key = Path + TagName(t);
    Out.emplace_back(key, Value(t, Big));
    for (size_t i = 0; i < t.Items.size(); ++i) Lines(t.Items[i], Big, key + "[" + std::to_string(i) + "]", Out);
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> VXDicomTagLines(const TVXDICOMTags& Tags) {
  // The transfer syntax (in the meta group, always little-endian) gives the others' byte order.
  const int syntax = Tags.IndexOf(0x0002, 0x0010);
  // The data set counts as big-endian only when the transfer syntax element is present and its
  // text equals kDicomBigEndianSyntax.
  const bool big = syntax >= 0 && dicom::DicomTagText(Tags.Tags[size_t(syntax)]) == dicom::kDicomBigEndianSyntax;
  std::vector<std::pair<std::string, std::string>> out;
  Lines(Tags, big, "DICOM ", out);
  return out;
}

}  // namespace vx
