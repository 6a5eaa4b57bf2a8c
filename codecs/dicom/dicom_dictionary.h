#pragma once
// The value representations of DICOM elements and the built-in data dictionary that gives the
// representation of elements stored without one (implicit VR data sets).
#include <array>
#include <cstdint>

namespace vx::dicom {

// The representation codes, then two markers: a dictionary entry whose representation depends
// on the data (US or SS, OB or OW) and bytes that are no representation at all.
enum TDicomVR : uint8_t {
  vrAE, vrAS, vrAT, vrCS, vrDA, vrDS, vrDT, vrFD, vrFL, vrIS, vrLO, vrLT, vrOB, vrOD, vrOF, vrOL,
  vrOV, vrOW, vrPN, vrSH, vrSL, vrSQ, vrSS, vrST, vrSV, vrTM, vrUC, vrUI, vrUL, vrUN, vrUR, vrUS,
  vrUT, vrUV, vrAmbiguous, vrNone
};

// The representation of every pair of capital letters (vrNone for pairs that name none), by
// (first - 'A') * 26 + (second - 'A').
extern const std::array<TDicomVR, 26 * 26> kDicomVRByLetters;

// The representation named by two characters, or vrNone. Inline: it runs once per element of
// every scan.
inline TDicomVR DicomVRFromChars(uint8_t C0, uint8_t C1) {
  const unsigned a = unsigned(C0) - 'A', b = unsigned(C1) - 'A';
  return a < 26 && b < 26 ? kDicomVRByLetters[a * 26 + b] : vrNone;
}
// The two-letter name ("UN" for the two markers), not terminated.
const char* DicomVRChars(TDicomVR VR);
// True for the representations whose explicit form has two reserved bytes and a 32-bit length.
bool DicomVRHasLongLength(TDicomVR VR);
// Bytes per value of a binary numeric representation (US 2, UL 4, FD 8...); 1 for the others.
int DicomVRValueSize(TDicomVR VR);

// The dictionary's representation of (Group, Element); vrNone when the tag is not listed.
// Repeating groups (50xx, 60xx) and group lengths (gggg,0000) are recognised by pattern.
TDicomVR DicomDictionaryVR(uint16_t Group, uint16_t Element);

}  // namespace vx::dicom
