// The built-in data dictionary: the standard elements an imaging reader meets in practice (file
// meta information, patient, study, series and image identification, image pixel description,
// VOI and modality LUTs, palettes, multi-frame and the sequences that carry them), sorted by tag
// for a binary search.
#include "codecs/dicom/dicom_dictionary.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace vx::dicom {

namespace {

// Listed in the exact order of the TDicomVR enumerators from vrAE to vrUV, so index i names
// enumerator i; MakeVRTable and DicomVRChars both rely on this, and a new representation must go
// into both lists at the same place.
constexpr char kVRNames[][3] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT",
                                "OB", "OD", "OF", "OL", "OV", "OW", "PN", "SH", "SL", "SQ", "SS", "ST",
                                "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};

// One dictionary row. kDictionary must stay sorted by ascending Tag, because DicomDictionaryVR
// uses a binary search and an out-of-order row can be missed.
struct TEntry {
  // Group in the high 16 bits, element in the low: (0028,0010) is 0x00280010.
  uint32_t Tag;
  TDicomVR VR;
};

// clang-format off
constexpr TEntry kDictionary[] = {
  {0x00020001, vrOB}, {0x00020002, vrUI}, {0x00020003, vrUI}, {0x00020010, vrUI}, {0x00020012, vrUI},
  {0x00020013, vrSH}, {0x00020016, vrAE}, {0x00020100, vrUI}, {0x00020102, vrOB},
  {0x00080005, vrCS}, {0x00080008, vrCS}, {0x00080012, vrDA}, {0x00080013, vrTM}, {0x00080016, vrUI},
  {0x00080018, vrUI}, {0x00080020, vrDA}, {0x00080021, vrDA}, {0x00080022, vrDA}, {0x00080023, vrDA},
  {0x00080030, vrTM}, {0x00080031, vrTM}, {0x00080032, vrTM}, {0x00080033, vrTM}, {0x00080050, vrSH},
  {0x00080060, vrCS}, {0x00080064, vrCS}, {0x00080070, vrLO}, {0x00080080, vrLO}, {0x00080090, vrPN},
  {0x00081010, vrSH}, {0x00081030, vrLO}, {0x0008103E, vrLO}, {0x00081040, vrLO}, {0x00081090, vrLO},
  {0x00081110, vrSQ}, {0x00081111, vrSQ}, {0x00081115, vrSQ}, {0x00081140, vrSQ}, {0x00081150, vrUI},
  {0x00081155, vrUI}, {0x00082111, vrST}, {0x00082112, vrSQ}, {0x00089215, vrSQ},
  {0x00100010, vrPN}, {0x00100020, vrLO}, {0x00100030, vrDA}, {0x00100040, vrCS}, {0x00101010, vrAS},
  {0x00101020, vrDS}, {0x00101030, vrDS}, {0x00104000, vrLT},
  {0x00180015, vrCS}, {0x00180050, vrDS}, {0x00180060, vrDS}, {0x00180088, vrDS}, {0x00181020, vrLO},
  {0x00181030, vrLO}, {0x00181063, vrDS}, {0x00181150, vrIS}, {0x00181151, vrIS}, {0x00181152, vrIS},
  {0x00181164, vrDS}, {0x00181210, vrSH}, {0x00185100, vrCS},
  {0x0020000D, vrUI}, {0x0020000E, vrUI}, {0x00200010, vrSH}, {0x00200011, vrIS}, {0x00200012, vrIS},
  {0x00200013, vrIS}, {0x00200020, vrCS}, {0x00200032, vrDS}, {0x00200037, vrDS}, {0x00200052, vrUI},
  {0x00201040, vrLO}, {0x00201041, vrDS}, {0x00204000, vrLT}, {0x00209113, vrSQ}, {0x00209116, vrSQ},
  {0x00280002, vrUS}, {0x00280004, vrCS}, {0x00280006, vrUS}, {0x00280008, vrIS}, {0x00280009, vrAT},
  {0x00280010, vrUS}, {0x00280011, vrUS}, {0x00280030, vrDS}, {0x00280034, vrIS}, {0x00280100, vrUS},
  {0x00280101, vrUS}, {0x00280102, vrUS}, {0x00280103, vrUS}, {0x00280106, vrAmbiguous},
  {0x00280107, vrAmbiguous}, {0x00280108, vrAmbiguous}, {0x00280109, vrAmbiguous}, {0x00280120, vrAmbiguous},
  {0x00280300, vrCS}, {0x00280301, vrCS}, {0x00281040, vrCS}, {0x00281041, vrSS}, {0x00281050, vrDS},
  {0x00281051, vrDS}, {0x00281052, vrDS}, {0x00281053, vrDS}, {0x00281054, vrLO}, {0x00281055, vrLO},
  {0x00281056, vrCS}, {0x00281101, vrAmbiguous}, {0x00281102, vrAmbiguous}, {0x00281103, vrAmbiguous},
  {0x00281199, vrUI}, {0x00281201, vrOW}, {0x00281202, vrOW}, {0x00281203, vrOW}, {0x00281221, vrOW},
  {0x00281222, vrOW}, {0x00281223, vrOW}, {0x00282110, vrCS}, {0x00282112, vrDS}, {0x00282114, vrCS},
  {0x00283000, vrSQ}, {0x00283002, vrAmbiguous}, {0x00283003, vrLO}, {0x00283004, vrLO},
  {0x00283006, vrAmbiguous}, {0x00283010, vrSQ}, {0x00283110, vrSQ}, {0x00289110, vrSQ},
  {0x00289132, vrSQ}, {0x00289145, vrSQ},
  {0x00321060, vrLO}, {0x00400244, vrDA}, {0x00400245, vrTM}, {0x00400253, vrSH}, {0x00400254, vrLO},
  {0x00400260, vrSQ}, {0x00400275, vrSQ}, {0x0040A730, vrSQ}, {0x00541300, vrDS},
  {0x52009229, vrSQ}, {0x52009230, vrSQ},
  {0x7FE00008, vrOF}, {0x7FE00009, vrOD}, {0x7FE00010, vrAmbiguous},
  {0xFFFAFFFA, vrSQ}, {0xFFFCFFFC, vrOB},
};
// clang-format on

constexpr std::array<TDicomVR, 26 * 26> MakeVRTable() {
  // Value-initialisation sets every slot to 0, which is vrAE, so the next loop must mark every
  // pair vrNone first; otherwise unnamed pairs such as "ZZ" would read as AE.
  std::array<TDicomVR, 26 * 26> t{};
  for (TDicomVR& v : t) v = vrNone;
  // Each name goes to slot (first - 'A') * 26 + (second - 'A'): "US" lands at 20 * 26 + 18 = 538
  // and holds vrUS.
  for (size_t i = 0; i < std::size(kVRNames); ++i)
    t[size_t(kVRNames[i][0] - 'A') * 26 + size_t(kVRNames[i][1] - 'A')] = static_cast<TDicomVR>(i);
  return t;
}

}  // namespace

// Filled at compile time, with external linkage so the inline DicomVRFromChars in the header can
// index it directly.
extern const std::array<TDicomVR, 26 * 26> kDicomVRByLetters = MakeVRTable();

// kVRNames has 34 entries, so vrAmbiguous (34) and vrNone (35) fall past its end and both get
// "UN".
const char* DicomVRChars(TDicomVR VR) { return VR < std::size(kVRNames) ? kVRNames[VR] : "UN"; }

// These 13 representations take the long explicit form; every other one, the two markers included,
// takes the short form with a 16-bit length.
bool DicomVRHasLongLength(TDicomVR VR) {
  switch (VR) {
    case vrOB: case vrOD: case vrOF: case vrOL: case vrOV: case vrOW: case vrSQ: case vrSV:
    case vrUC: case vrUN: case vrUR: case vrUT: case vrUV: return true;
    default: return false;
  }
}

// Only these binary numeric representations get a width above 1; any other representation, binary
// or text, gets 1.
int DicomVRValueSize(TDicomVR VR) {
  switch (VR) {
    case vrUS: case vrSS: return 2;
    case vrFL: case vrSL: case vrUL: return 4;
    case vrFD: return 8;
    default: return 1;
  }
}

TDicomVR DicomDictionaryVR(uint16_t Group, uint16_t Element) {
  // Element 0 of any group is a group length, except in group FFFE, whose elements are item and
  // delimiter markers.
  if (Element == 0 && Group != 0xFFFE) return vrUL;  // group length
  // Even groups 6000 to 60FE are overlay groups and share one layout: 0x6002 matches, while odd
  // 0x6001 does not and falls through to the table.
  if ((Group & 0xFF00) == 0x6000 && (Group & 1) == 0) {
    if (Element == 0x3000) return vrAmbiguous;  // overlay data, OB or OW
    if (Element == 0x0010 || Element == 0x0011 || Element == 0x0100 || Element == 0x0102) return vrUS;
  }
  const uint32_t tag = (uint32_t(Group) << 16) | Element;
  // lower_bound returns the first row whose tag is not below the wanted one; only an exact match
  // counts, so (0028,0010), packed as 0x00280010, gives vrUS.
  const TEntry* e = std::lower_bound(std::begin(kDictionary), std::end(kDictionary), tag,
                                     [](const TEntry& a, uint32_t t) { return a.Tag < t; });
  // Any tag that is not listed, private tags included, gives vrNone, and the caller has to decide
  // how to read it.
  return e != std::end(kDictionary) && e->Tag == tag ? e->VR : vrNone;
}

}  // namespace vx::dicom
