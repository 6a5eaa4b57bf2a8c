// Lines of text of a DICOM data set (see dicom_text.h).
#include "codecs/dicom/dicom_text.h"

#include <cstdio>
#include <cstring>

#include "codecs/common/fields.h"
#include "codecs/dicom/dicom_dictionary.h"

namespace vx {

namespace {

using namespace dicom;

std::string TagName(const TVXDICOMTag& T) {
  char b[16];
  std::snprintf(b, sizeof b, "(%04X,%04X)", T.Group, T.Element);
  return b;
}

std::string Value(const TVXDICOMTag& T) {
  const TDicomVR vr = T.VR.size() == 2 ? DicomVRFromChars(uint8_t(T.VR[0]), uint8_t(T.VR[1])) : vrNone;
  const std::vector<uint8_t>& d = T.Data;
  std::string v;
  switch (vr) {
    case vrSQ: return "SQ, " + std::to_string(T.Items.size()) + (T.Items.size() == 1 ? " item" : " items");
    case vrAE: case vrAS: case vrCS: case vrDA: case vrDS: case vrDT: case vrIS: case vrLO: case vrLT: case vrPN:
    case vrSH: case vrST: case vrTM: case vrUC: case vrUI: case vrUR: case vrUT: {
      v.assign(d.begin(), d.end());
      while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.pop_back();
      for (char& c : v)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
      if (v.size() > 64) v = v.substr(0, 64) + "...";
      return T.VR + " " + v;
    }
    case vrUS: case vrSS: case vrUL: case vrSL: case vrFL: case vrFD: {
      const size_t n = size_t(DicomVRValueSize(vr));
      for (size_t i = 0; i + n <= d.size() && i / n < 8; i += n) {
        if (!v.empty()) v += "\\";
        const uint8_t* p = d.data() + i;
        double x = 0;
        if (vr == vrUS) x = VXGetU16LE(p);
        else if (vr == vrSS) x = int16_t(VXGetU16LE(p));
        else if (vr == vrUL) x = VXGetU32LE(p);
        else if (vr == vrSL) x = VXGetI32LE(p);
        else if (vr == vrFL) {
          float f;
          std::memcpy(&f, p, 4);
          x = f;
        } else {
          std::memcpy(&x, p, 8);
        }
        char b[32];
        std::snprintf(b, sizeof b, "%g", x);
        v += b;
      }
      if (d.size() / n > 8) v += "\\...";
      return T.VR + " " + v;
    }
    default: return T.VR + ", " + std::to_string(d.size()) + " bytes";
  }
}

void Lines(const TVXDICOMTags& Tags, const std::string& Path, std::vector<std::pair<std::string, std::string>>& Out) {
  for (const TVXDICOMTag& t : Tags.Tags) {
    const std::string key = Path + TagName(t);
    Out.emplace_back(key, Value(t));
    for (size_t i = 0; i < t.Items.size(); ++i) Lines(t.Items[i], key + "[" + std::to_string(i) + "]", Out);
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> VXDicomTagLines(const TVXDICOMTags& Tags) {
  std::vector<std::pair<std::string, std::string>> out;
  Lines(Tags, "DICOM ", out);
  return out;
}

}  // namespace vx
