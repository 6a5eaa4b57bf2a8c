#pragma once
// The save dialog of the IO side: a filter of the formats this build can write (in the order of
// the save filter), the entry and name it starts with, and the platform's dialog
// (platform/save_dialog.h) that asks the user.
#include <string>

namespace vx {

// The save filter ("text|masks" pairs joined by "|") of the formats with a writer of their own.
std::string VXWritableFileFilter();

// Asks the user where to save, proposing ProposedName (a folder and name; its extension chooses
// the filter entry when its format can be written, else PNG's entry). Returns the chosen name,
// with the chosen entry's first extension added when the name carries no extension of a writable
// format; empty when the user cancels.
std::string VXExecuteSaveDialog(const std::string& ProposedName, const std::string& Title = {});

}  // namespace vx
