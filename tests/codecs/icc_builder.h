#pragma once
// Test helper: small ICC profiles made by hand, so that tests of colour profiles need no file. A
// version 2 display profile: a description, the D50 white point and either RGB colorants with one
// gamma curve per channel or a grey curve, every tag on a 4-byte boundary. libpng, Little CMS and
// the library take it as a profile of its colour space ("RGB " or "GRAY").
#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

inline void PutIccU32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}
inline void PutIccTag(std::vector<uint8_t>& v, const char* sig) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(sig[i]));
}
inline uint32_t IccFixed(double v) { return uint32_t(int32_t(v * 65536.0 + (v < 0 ? -0.5 : 0.5))); }

inline std::vector<uint8_t> IccXYZ(double x, double y, double z) {
  std::vector<uint8_t> t;
  PutIccTag(t, "XYZ ");
  PutIccU32(t, 0);
  PutIccU32(t, IccFixed(x));
  PutIccU32(t, IccFixed(y));
  PutIccU32(t, IccFixed(z));
  return t;
}

inline std::vector<uint8_t> MakeIccProfile(const std::string& Description, bool Grey = false) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> tags;
  std::vector<uint8_t> desc;  // textDescriptionType: ASCII, then empty Unicode and ScriptCode parts
  PutIccTag(desc, "desc");
  PutIccU32(desc, 0);
  PutIccU32(desc, uint32_t(Description.size() + 1));
  desc.insert(desc.end(), Description.begin(), Description.end());
  desc.push_back(0);
  PutIccU32(desc, 0);
  PutIccU32(desc, 0);
  desc.insert(desc.end(), 2 + 1 + 67, 0);
  tags.push_back({"desc", desc});
  tags.push_back({"wtpt", IccXYZ(0.9642, 1.0, 0.8249)});
  std::vector<uint8_t> curve;  // gamma 2.2
  PutIccTag(curve, "curv");
  PutIccU32(curve, 0);
  PutIccU32(curve, 1);
  curve.insert(curve.end(), {0x02, 0x33});
  if (Grey) {
    tags.push_back({"kTRC", curve});
  } else {
    tags.push_back({"rXYZ", IccXYZ(0.4361, 0.2225, 0.0139)});
    tags.push_back({"gXYZ", IccXYZ(0.3851, 0.7169, 0.0971)});
    tags.push_back({"bXYZ", IccXYZ(0.1431, 0.0606, 0.7141)});
    for (const char* t : {"rTRC", "gTRC", "bTRC"}) tags.push_back({t, curve});
  }
  std::vector<uint8_t> table, data;
  const uint32_t dataStart = 128 + 4 + 12 * uint32_t(tags.size());
  PutIccU32(table, uint32_t(tags.size()));
  for (auto& [sig, bytes] : tags) {
    PutIccTag(table, sig.c_str());
    PutIccU32(table, dataStart + uint32_t(data.size()));
    PutIccU32(table, uint32_t(bytes.size()));
    data.insert(data.end(), bytes.begin(), bytes.end());
    while (data.size() % 4) data.push_back(0);
  }
  std::vector<uint8_t> p;
  PutIccU32(p, dataStart + uint32_t(data.size()));
  PutIccU32(p, 0);           // CMM
  PutIccU32(p, 0x02100000);  // version 2.1
  PutIccTag(p, "mntr");
  PutIccTag(p, Grey ? "GRAY" : "RGB ");
  PutIccTag(p, "XYZ ");
  p.insert(p.end(), 12, 0);  // date
  PutIccTag(p, "acsp");
  p.insert(p.end(), 4 + 4 + 4 + 4 + 8, 0);  // platform, flags, manufacturer, model, attributes
  PutIccU32(p, 0);                          // perceptual
  for (double v : {0.9642, 1.0, 0.8249}) PutIccU32(p, IccFixed(v));
  p.resize(128, 0);
  p.insert(p.end(), table.begin(), table.end());
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

}  // namespace vxtest
