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

// The pass prepared once for rows that share their layout and window: the steps and the vector
// form are chosen when it is made, so that each row only runs them.
class TDicomRowMap16 {
public:
  TDicomRowMap16(const TDicomPrep16& Prep, const TDicomLinearWindow* Window);
  // N raw samples from Src made stored values (windowed when a window was given) into Dst, which
  // may be Src itself.
  void Run(const uint16_t* Src, uint16_t* Dst, size_t N) const;

  // What the vector forms take from the two descriptions, worked out once.
  struct TForm {
    bool Big = false;
    // How the raw samples become stored values: pMask (v & Mask: unsigned, at bit 0), pShift
    // ((v << Up) >> Down), pShiftSigned (the same, the second shift arithmetic), pGeneral (the
    // steps of the scalar form, byte-swapped first when Big; big-endian samples always take it).
    enum { pMask, pShift, pShiftSigned, pGeneral } Prep = pGeneral;
    int Up = 0, Down = 0;
    int Shift = 0;
    uint16_t Mask = 0xFFFF, SignBit = 0;
    // The window: stored values clamped to From..To (signed or unsigned order as Signed says),
    // t = value - Low (mod 2^16), mirrored, then t * Q + (t * F) >> 32 with F = Fh:Fl.
    bool Windowed = false, Signed = false, Mono1 = false;
    uint16_t From = 0, To = 0, Low = 0, D = 1, Q = 0, Fh = 0, Fl = 0;
  };

private:
  TDicomPrep16 fPrep;
  TDicomLinearWindow fWindow;
  bool fWindowed;
  TForm fForm;
  // The vector form for this layout and window: how many of the N samples it did.
  size_t (*fVectors)(const uint16_t* Src, uint16_t* Dst, size_t N, const TForm& Form) = nullptr;
};

}  // namespace vx::dicom
