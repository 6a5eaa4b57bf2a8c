#pragma once
// Rows of raw 16-bit DICOM samples made stored values, and windowed when asked, in one pass over
// the pixels, in vector registers where the processor has them.
#include <cstddef>
#include <cstdint>

namespace vx::dicom {

// A window over 16-bit stored values as integer steps: t = clamp(value - Low, 0, D), mirrored
// for MONOCHROME1, output t * 65535 / D (rounded down) computed as t * Q + (t * F) >> 32.
struct TDicomLinearWindow {
  int32_t Low = 0;
  uint32_t D = 1, Q = 0, F = 0;
  bool Signed = false, Mono1 = false;
};

// How raw samples become stored values: byte-swapped when big-endian, shifted down by Shift,
// masked with Mask and sign-extended from SignBit (0 for unsigned values).
struct TDicomPrep16 {
  bool Big = false;
  int Shift = 0;
  uint16_t Mask = 0xFFFF, SignBit = 0;
};

// N raw samples from Src made stored values (windowed with Window when it is not null) into Dst,
// which may be Src itself.
void DicomMap16(const uint16_t* Src, uint16_t* Dst, size_t N, const TDicomPrep16& Prep, const TDicomLinearWindow* Window);

}  // namespace vx::dicom
