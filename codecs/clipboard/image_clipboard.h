#pragma once
// Images across the platform clipboard (platform/clipboard.h): what a copy puts there and how a
// paste reads it back. TVXBitmap's and TVantrixProc's copy and paste are built on these two
// calls (bitmap_clipboard.cpp, proc_clipboard.cpp). They live here, above the image container
// and the processing component, because they encode and decode files.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vx {

class TVXBitmap;

// Further blocks a copy puts beside the image, by MIME type.
using TVXClipboardBlocks = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Empties the clipboard and puts Image on it: as a BMP file ("image/bmp") and a PNG file
// ("image/png"), with the raw record ("application/x-vantrix-raw") when IncludeVantrixFormat;
// with IncludePNGFormat and an alpha channel that is not fully opaque, the PNG file carries the
// alpha channel. False, with the clipboard unchanged, for an image under 2 x 2 pixels, one whose
// formats would pass kVXClipboardMaxBytes, or a clipboard that cannot be opened. Extra blocks go
// on the clipboard in the same session.
bool VXCopyImageToClipboard(TVXBitmap& Image, bool IncludeVantrixFormat, bool IncludePNGFormat, int DpiX, int DpiY,
                            TVXClipboardBlocks Extra = {});

// Reads the clipboard's image into Dest: the raw record, else the PNG file, else the BMP file;
// a format whose bytes cannot be read gives way to the next. False when none gives an image (or
// the clipboard cannot be opened), with Reason (may be null) set to why and Dest unchanged.
bool VXPasteImageFromClipboard(TVXBitmap& Dest, std::string* Reason = nullptr);

// Whether every value of an alpha channel is 255 (true for no channel).
bool VXAlphaOpaque(TVXBitmap* Alpha);

}  // namespace vx
