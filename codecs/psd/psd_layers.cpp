/*
 * Parses the layer records of a Photoshop layer section, then walks the channel data that follows
 * them, in record order and each record's channel order. Every wanted layer is decoded into its
 * own bitmap through PsdReadChannel and PsdDecodeImage. LayerOf turns each record into a
 * TVXPSDLayer, and a decoded user mask becomes an extra hidden layer placed right after its layer.
 * Memory is claimed from the load's budget before a layer's pixels are made, one TPsdProgress
 * counts rows across all layers, and layers left without pixels are pruned at the end.
 */
#include "codecs/psd/psd_layers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/common/image_size.h"
#include "codecs/psd/psd_image.h"

namespace vx {

// The key is four bytes without a terminator, so it is compared with memcmp; each table entry
// holds five chars only to fit its string literal. Any key not listed, "norm" included, maps to
// vxlNormal.
TVXRenderOperation VXPSDBlendOperation(const char Key[4]) {
  static const struct {
    char Key[5];
    TVXRenderOperation Op;
  } kKeys[] = {
      {"diff", vxlSub},        {"fdiv", vxlDiv},         {"mul ", vxlMul},       {"lite", vxlMAX},
      {"dark", vxlMIN},        {"scrn", vxlScreen},      {"smud", vxlExclusion}, {"over", vxlOverlay},
      {"hLit", vxlHardLight},  {"sLit", vxlXFader},      {"div ", vxlColorEdge}, {"idiv", vxlColorBurn},
      {"vLit", vxlGlow},       {"pLit", vxlEat},         {"lLit", vxlStamp},     {"hue ", vxlHue},
      {"sat ", vxlSaturation}, {"colr", vxlColor},       {"lum ", vxlLuminosity},
  };
  for (const auto& k : kKeys)
    if (std::memcmp(k.Key, Key, 4) == 0) return k.Op;
  return vxlNormal;
}

namespace psddetail {

namespace {

struct TRect64 {
  int64_t Top = 0, Left = 0, Bottom = 0, Right = 0;
  int64_t Width() const { return Right - Left; }
  int64_t Height() const { return Bottom - Top; }
};

struct TRecord {
  TRect64 Rect;
  std::vector<std::pair<int, int64_t>> Channels;  // id, length of its data
  char Key[4] = {'n', 'o', 'r', 'm'};
  uint8_t Opacity = 255, Clipping = 0, Flags = 0;
  bool HasMask = false;
  TRect64 Mask;
  std::string Name;
};

// Edges come in the order top, left, bottom, right; each 32-bit word is taken as signed, so a
// layer may start left of or above the canvas.
bool ReadRect(TVXStream& s, TRect64& r) {
  uint32_t v[4];
  for (uint32_t& x : v)
    if (!VXReadU32BE(s, x)) return false;
  r = {int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
  return true;
}

// Reads the rectangle, the channel list, the 12-byte blend block, then the extra data. The extra
// data's end is fixed before its parts are parsed, so the final seek skips whatever of it is not
// read here. Only a failed read or seek of the fixed parts fails the record.
bool ReadRecord(TPsdContext& C, TRecord& R) {
  TVXStream& s = C.Stream;
  uint16_t channels = 0;
  if (!ReadRect(s, R.Rect) || !VXReadU16BE(s, channels)) return false;
  for (int i = 0; i < channels; ++i) {
    uint16_t id = 0;
    int64_t length = 0;
    if (!VXReadU16BE(s, id) || !C.ReadLength(length, true)) return false;
    // The id is cast through int16_t so negative ids such as -2 (user mask) keep their sign.
    R.Channels.emplace_back(int16_t(id), length);
  }
  uint8_t blend[12];
  if (!VXReadExact(s, blend, 12)) return false;
  // Only bytes 4-7 (blend key), 8 (opacity), 9 (clipping) and 10 (flags) of the blend block are
  // used.
  std::memcpy(R.Key, blend + 4, 4);
  R.Opacity = blend[8];
  R.Clipping = blend[9];
  R.Flags = blend[10];
  uint32_t extra = 0;
  if (!VXReadU32BE(s, extra)) return false;
  const int64_t extraEnd = C.Position() + extra;
  uint32_t maskSize = 0;
  if (!VXReadU32BE(s, maskSize)) return false;
  const int64_t maskEnd = C.Position() + maskSize;
  // A mask block shorter than 16 bytes holds no rectangle. A failed rectangle read only leaves
  // HasMask false, and the seek to maskEnd repositions either way.
  if (maskSize >= 16) R.HasMask = ReadRect(s, R.Mask);
  uint32_t ranges = 0;
  if (!C.SeekTo(maskEnd) || !VXReadU32BE(s, ranges) || !C.SeekTo(C.Position() + ranges)) return false;
  uint8_t nameLength = 0;
  // The name is a length byte then that many bytes, so 255 bytes at most fit the buffer. A short
  // read leaves the name empty without failing the record.
  if (VXReadU8(s, nameLength)) {
    char name[256];
    if (VXReadExact(s, name, nameLength)) R.Name.assign(name, nameLength);
  }
  return C.SeekTo(extraEnd);
}

// The layer of a record, its pixels still to come.
TVXPSDLayer LayerOf(const TRecord& R) {
  TVXPSDLayer l;
  l.Bitmap = std::make_unique<TVXBitmap>();
  l.PosX = static_cast<int>(std::clamp<int64_t>(R.Rect.Left, INT_MIN, INT_MAX));
  l.PosY = static_cast<int>(std::clamp<int64_t>(R.Rect.Top, INT_MIN, INT_MAX));
  l.Operation = VXPSDBlendOperation(R.Key);
  l.Opacity = R.Opacity / 255.0;
  l.Name = R.Name;
  // Visible when the flag bit of value 2 is clear; Cropped when the clipping byte is 0.
  l.Visible = (R.Flags & 2) == 0;
  l.Cropped = R.Clipping == 0;
  return l;
}

// Accepted only when the size passes VXImageSizeAcceptable at 6 bytes per pixel for 16-bit
// documents and 4 otherwise.
bool Decodable(const TPsdContext& C, const TRect64& r) {
  return VXImageSizeAcceptable(r.Width(), r.Height(), C.Header.Depth == 16 ? 6 : 4);
}

// Claims from the load's memory budget what decoding a layer (or a layer mask) of Box allocates:
// its pixels and, for a layer, an alpha plane. The layers live as long as the load.
bool ClaimLayer(TPsdContext& C, const TRect64& Box, bool Mask) {
  const TVXPixelFormat f = Mask ? vx8g : PsdPixelFormat(C.Header.Depth, C.Header.Mode);
  // Row bytes are the pixels rounded up to whole bytes, plus one alpha byte per column for a
  // layer. At 24 bits per pixel and 100 columns that is 300 + 100 = 400 bytes, or 100 for an 8-bit
  // mask.
  const int64_t row = (Box.Width() * BitsOf(f) + 7) / 8 + (Mask ? 0 : Box.Width());
  return VXClaimMemory(C.Progress, row * Box.Height(), Mask ? "a Photoshop layer mask" : "a Photoshop layer");
}

}  // namespace

bool PsdReadLayerSection(TPsdContext& C, int64_t SectionEnd, bool LoadLayers, TVXPSDLayerList& Layers) {
  TVXStream& s = C.Stream;
  int64_t infoLength = 0;
  uint16_t count16 = 0;
  // A missing or empty layer info block is not an error: returning true lets the caller go on to
  // the merged image.
  if (!C.ReadLength(infoLength, true) || infoLength <= 0 || !VXReadU16BE(s, count16)) return true;
  int count = int16_t(count16);
  // A negative count is recorded as premultiplied alpha, then used as its magnitude: -3 reads
  // three layers.
  C.Params.SetPSD_HasPremultipliedAlpha(count < 0);
  count = std::abs(count);
  // Without LoadLayers only a one-layer document is read; a count of 3 returns here with Layers
  // untouched.
  if (count == 0 || (count > 1 && !LoadLayers)) return true;

  std::vector<TRecord> records;
  for (int i = 0; i < count; ++i) {
    TRecord r;
    // Reading stops at the first record that fails or ends past SectionEnd, and the records before
    // it are kept.
    if (!ReadRecord(C, r) || C.Position() > SectionEnd) break;
    records.push_back(std::move(r));
  }
  int64_t total = 0;
  for (const TRecord& r : records)
    if (Decodable(C, r.Rect)) total += r.Rect.Height() * int64_t(r.Channels.size());
  TPsdProgress progress(C.Progress, total);

  const std::string& only = C.Params.PSD_SelectLayer();
  for (const TRecord& r : records) {
    Layers.push_back(LayerOf(r));
    const size_t at = Layers.size() - 1;
    // When a layer is selected by name, the others still get an entry but no pixels, so the
    // pruning below removes them.
    const bool wanted = only.empty() || only == r.Name;
    std::vector<TPsdChannel> channels, mask;
    for (size_t i = 0; i < r.Channels.size(); ++i) {
      const auto [id, length] = r.Channels[i];
      const int64_t start = C.Position();
      const bool isMask = id == -2;
      const TRect64& box = isMask ? r.Mask : r.Rect;
      // A skipped channel is stepped over by its length, with a negative length counted as 0 and
      // the seek held to SectionEnd, so the next channel is found where it lies.
      if (!wanted || (isMask && !r.HasMask) || !Decodable(C, box) || length > SectionEnd - start) {
        if (!C.SeekTo(std::min(start + std::max<int64_t>(length, 0), SectionEnd))) break;
        continue;
      }
      // A channel that cannot be read is left out; only an abort ends the section.
      if (!PsdReadChannel(C, id, length, box.Width(), box.Height(), isMask ? mask : channels) &&
          VXAborted(C.Progress))
        return false;
    }
    // The rows are read from where each channel lies; the next layer's data follows this one's.
    const int64_t next = C.Position();
    // A layer whose claim or decode fails without abort has its bitmap freed here, so it ends
    // empty and is pruned below.
    if (!channels.empty() && (!ClaimLayer(C, r.Rect, false) ||
                              !PsdDecodeImage(C, int(r.Rect.Width()), int(r.Rect.Height()), channels,
                                              *Layers[at].Bitmap, false, progress))) {
      if (VXAborted(C.Progress)) return false;
      Layers[at].Bitmap->FreeImage(true);
    }
    channels.clear();  // their inflated rows are no longer needed
    // Failing to claim the mask's memory ends the whole section with false rather than skipping
    // the mask.
    if (!mask.empty() && !ClaimLayer(C, r.Mask, true)) return false;
    if (!mask.empty()) {
      TVXPSDLayer m;
      m.Bitmap = std::make_unique<TVXBitmap>();
      m.IsMask = true;
      m.Visible = false;
      // The mask layer sits at the mask rectangle's own position and is hidden, so merging passes
      // over it.
      m.PosX = static_cast<int>(r.Mask.Left);
      m.PosY = static_cast<int>(r.Mask.Top);
      m.Name = r.Name;
      // A mask that fails to decode without abort is simply not added.
      if (PsdDecodeImage(C, int(r.Mask.Width()), int(r.Mask.Height()), mask, *m.Bitmap, true, progress)) {
        Layers.push_back(std::move(m));
      } else if (VXAborted(C.Progress)) {
        return false;
      }
    }
    // A failed seek stops the walk but keeps the layers built so far.
    if (!C.SeekTo(next)) break;
  }
  // Layers without pixels go, each with the mask that follows it.
  for (size_t i = 0; i < Layers.size();) {
    const bool empty = Layers[i].Bitmap->Width() < 1 || Layers[i].Bitmap->Height() < 1;
    if (!empty) {
      ++i;
      continue;
    }
    // An empty layer takes the next entry with it when that entry is a mask. For [A empty, A's
    // mask, B], two entries are erased and B moves to index 0 with i unchanged.
    const bool withMask = !Layers[i].IsMask && i + 1 < Layers.size() && Layers[i + 1].IsMask;
    Layers.erase(Layers.begin() + static_cast<std::ptrdiff_t>(i), Layers.begin() + static_cast<std::ptrdiff_t>(i + (withMask ? 2 : 1)));
  }
  return true;
}

}  // namespace psddetail
}  // namespace vx
