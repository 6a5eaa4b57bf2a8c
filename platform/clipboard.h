#pragma once
// The platform clipboard, as the library's copy and paste use it: a set of byte blocks, each
// under a MIME type. A copy opens the clipboard, empties it, puts its blocks and closes it (the
// blocks become visible together on Close); a paste opens it, asks for the blocks it can read and
// closes it. The GUI host installs its clipboard at start-up (platform/qt); tests install the
// in-memory one (platform/headless). Without one installed the clipboard cannot be opened: there
// is no clipboard to share.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// The formats the library exchanges, as MIME types. The private ones carry a raw record of a
// bitmap ("VANTRIX RAW FORMAT") and a layer ("VANTRIX LAYER FORMAT"); the platform's
// device-independent bitmap travels as a BMP file, and also as PNG for programs that read only
// that; "PNG" (an image with transparency) as a PNG file.
inline constexpr const char* kVXClipboardRawFormat = "application/x-vantrix-raw";
inline constexpr const char* kVXClipboardLayerFormat = "application/x-vantrix-layer";
inline constexpr const char* kVXClipboardBMPFormat = "image/bmp";
inline constexpr const char* kVXClipboardPNGFormat = "image/png";

// The largest block the library puts on or takes from the clipboard (1 GB): a larger copy is
// refused before anything is encoded.
inline constexpr int64_t kVXClipboardMaxBytes = int64_t(1) << 30;

class IVXClipboard {
public:
  virtual ~IVXClipboard() = default;
  // Opens the clipboard for this process; false when it cannot be opened. Every successful Open
  // is followed by one Close.
  virtual bool Open() = 0;
  // Publishes what was put since Open and releases the clipboard.
  virtual void Close() = 0;
  // Removes every format (while open).
  virtual void Empty() = 0;
  // Puts Data under Format (while open), replacing a block of that format; false when refused.
  virtual bool SetData(const std::string& Format, std::vector<uint8_t> Data) = 0;
  // Whether a block of Format is there (while open).
  virtual bool HasFormat(const std::string& Format) = 0;
  // Copies the block of Format into Data (while open); false when there is none.
  virtual bool GetData(const std::string& Format, std::vector<uint8_t>& Data) = 0;
};

// The clipboard in use: the installed one, or one that cannot be opened.
IVXClipboard& VXClipboard();
// Installs Clipboard (not owned; null restores the default) and returns the previous one (null
// when it was the default).
IVXClipboard* VXSetClipboard(IVXClipboard* Clipboard);

// Opens the clipboard for a scope and closes it at the end of it.
class TVXClipboardSession {
public:
  TVXClipboardSession() : fClipboard(VXClipboard()), fOpen(fClipboard.Open()) {}
  ~TVXClipboardSession() {
    if (fOpen) fClipboard.Close();
  }
  TVXClipboardSession(const TVXClipboardSession&) = delete;
  TVXClipboardSession& operator=(const TVXClipboardSession&) = delete;
  bool IsOpen() const { return fOpen; }
  IVXClipboard* operator->() { return &fClipboard; }

private:
  IVXClipboard& fClipboard;
  bool fOpen;
};

}  // namespace vx
