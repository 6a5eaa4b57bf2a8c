#pragma once
// Resolution of system colours (clBtnFace, clWindowText, ...) to real colours. The headless
// table holds a neutral light theme; a GUI host installs the desktop's palette at start-up.
#include "base/types.h"

namespace vx {

// The colour itself for ordinary colours; the platform's current value for system colours;
// clNone and clDefault resolve to black.
TColor VXColorToRGB(TColor Color);
// Replaces the value of one system colour (its index is the low byte of the system colour).
void VXSetSystemColor(TColor SystemColor, TColor Value);

}  // namespace vx
