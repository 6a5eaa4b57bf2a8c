// Lossless JPEG decoding (see dicom_ljpeg.h): marker segments, canonical Huffman tables, then the
// differences of every sample added to its prediction, interval by interval.
#include "codecs/dicom/dicom_ljpeg.h"

#include <array>

#include "codecs/common/image_size.h"

namespace vx::dicom {

namespace {

// Decoding tables of one Huffman table. For each code length l from 1 to 16, MinCode and MaxCode
// bound the codes of that length, and ValPtr is the index in Values of the first of them.
struct THuffman {
  bool Defined = false;
  std::array<int32_t, 18> MaxCode{};  // largest code of each length, -1 when none
  std::array<int32_t, 17> ValPtr{};
  std::array<int32_t, 17> MinCode{};
  std::array<uint8_t, 256> Values{};

  // Canonical codes from the counts per length (ITU-T T.81 Annex C).
  void Build(const uint8_t* Counts) {
    // code is the next canonical code and k the index of the next value. Example: counts 0, 2, 1
    // for lengths 1 to 3 give no 1-bit codes (MaxCode -1), 2-bit codes 0 and 1 (ValPtr 0), and
    // then, after code becomes 2 and is shifted to 4, the 3-bit code 4 (ValPtr 2, MinCode 4,
    // MaxCode 4).
    int32_t code = 0, k = 0;
    for (int l = 1; l <= 16; ++l) {
      ValPtr[l] = k;
      MinCode[l] = code;
      code += Counts[l - 1];
      k += Counts[l - 1];
      MaxCode[l] = Counts[l - 1] ? code - 1 : -1;
      code <<= 1;
    }
    MaxCode[17] = INT32_MAX;
    Defined = true;
  }
};

// Entropy-coded bytes: 0xFF 0x00 is a data 0xFF; any other marker ends the data (zeros follow).
class TBits {
public:
  TBits(const uint8_t* P, const uint8_t* End) : fP(P), fEnd(End) {}
  // Returns the next bit, most significant first, fetching a new byte once all 8 of the current
  // one are used.
  int Bit() {
    if (fCount == 0) {
      fByte = NextByte();
      fCount = 8;
    }
    --fCount;
    return (fByte >> fCount) & 1;
  }
  int32_t Bits(int N) {
    int32_t v = 0;
    for (int i = 0; i < N; ++i) v = (v << 1) | Bit();
    return v;
  }
  // Drops the bits left and passes the next restart marker.
  void Restart() {
    fCount = 0;
    // Clearing fMarker lets reading resume past the marker that ended the previous interval; when
    // no restart marker is left, the reader stays at the last byte.
    fMarker = false;
    while (fP + 1 < fEnd && !(fP[0] == 0xFF && fP[1] >= 0xD0 && fP[1] <= 0xD7)) ++fP;
    if (fP + 1 < fEnd) fP += 2;
  }

private:
  uint8_t NextByte() {
    // Once a marker is met or the data runs out, every further byte reads as zero, so a stream
    // that ends early decodes on as zeros rather than failing.
    if (fMarker || fP >= fEnd) return 0;
    if (fP[0] == 0xFF) {
      if (fP + 1 < fEnd && fP[1] == 0x00) {
        fP += 2;
        return 0xFF;
      }
      fMarker = true;
      return 0;
    }
    return *fP++;
  }
  const uint8_t* fP;
  const uint8_t* fEnd;
  uint8_t fByte = 0;
  int fCount = 0;
  bool fMarker = false;
};

// The Huffman-coded category of one difference; -1 on a code no table holds.
int DecodeCategory(TBits& B, const THuffman& H) {
  // Bits are added one at a time until the code is no larger than MaxCode of its length; a length
  // with no codes has MaxCode -1, so every code passes it. No match within 16 bits gives -1.
  int32_t code = B.Bit();
  int l = 1;
  while (code > H.MaxCode[l]) {
    code = (code << 1) | B.Bit();
    if (++l > 16) return -1;
  }
  // With the table traced in Build, the 3-bit code 4 gives index 2 + 4 - 4 = 2, the third value.
  const int32_t idx = H.ValPtr[l] + code - H.MinCode[l];
  return idx >= 0 && idx < 256 ? H.Values[size_t(idx)] : -1;
}

}  // namespace

bool DicomDecodeLosslessJPEG(const uint8_t* Src, size_t Size, int ExpectWidth, int ExpectHeight, int ExpectComponents,
                             TLosslessJPEGImage& Out, TProgressRec& Progress) {
  // Every failure goes through VXAbort, and its result is what the decoder returns.
  auto fail = [&](const std::string& w) { return VXAbort(Progress, w); };
  if (Size < 32 || Src[0] != 0xFF || Src[1] != 0xD8) return fail("the lossless JPEG frame has no JPEG header");
  THuffman tables[4];
  int precision = 0, width = 0, height = 0, nf = 0;
  int compId[4] = {0, 0, 0, 0};
  int compTable[4] = {-1, -1, -1, -1};
  int predictor = 0, pointTransform = 0, restart = 0;
  bool frame = false, scan = false;
  size_t p = 2;
  while (!scan) {
    // Skips to the next marker that has a length field. 0xFF followed by 0xFF (fill), 0x00
    // (stuffing), 0x01 or a restart marker D0 to D7 is not one.
    while (p + 1 < Size && !(Src[p] == 0xFF && Src[p + 1] != 0xFF && Src[p + 1] != 0x00 && Src[p + 1] != 0x01 &&
                             !(Src[p + 1] >= 0xD0 && Src[p + 1] <= 0xD7)))
      ++p;
    // The marker's two bytes and its two length bytes must both be present.
    if (p + 4 > Size) return fail("the lossless JPEG frame ends before its scan");
    const uint8_t marker = Src[p + 1];
    if (marker == 0xD9) return fail("the lossless JPEG frame ends before its scan");
    const size_t len = (size_t(Src[p + 2]) << 8) | Src[p + 3];
    // The length counts its own two bytes but not the marker's.
    if (len < 2 || p + 2 + len > Size) return fail("a lossless JPEG marker segment runs past the end of the frame");
    const uint8_t* s = Src + p + 4;
    const size_t n = len - 2;
    // After the scan header, p points at the first byte of the entropy-coded data.
    p += 2 + len;
    // Start-of-frame markers are C0 to CF except C4 (Huffman tables), C8 and CC. Only C3, the
    // lossless Huffman process, is decoded.
    if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (marker != 0xC3) {
        const char hex[] = "0123456789ABCDEF";
        return fail(std::string("the JPEG frame is not lossless (frame marker FF") + hex[marker >> 4] + hex[marker & 15] + ")");
      }
      if (frame) return fail("the lossless JPEG frame has two frame headers");
      if (n < 6) return fail("the lossless JPEG frame header is too short");
      precision = s[0];
      height = (s[1] << 8) | s[2];
      width = (s[3] << 8) | s[4];
      nf = s[5];
      if (precision < 2 || precision > 16) return fail("lossless JPEG precision of " + std::to_string(precision) + " bits");
      // Each component takes three bytes (identifier, sampling, quantization table); only the
      // identifier is kept.
      if (nf < 1 || nf > 4 || n < 6 + size_t(3) * nf) return fail("the lossless JPEG frame header is damaged");
      for (int c = 0; c < nf; ++c) compId[c] = s[6 + 3 * c];
      if (width != ExpectWidth || height != ExpectHeight || nf != ExpectComponents)
        return fail("the lossless JPEG frame is " + std::to_string(width) + " x " + std::to_string(height) + " x " +
                    std::to_string(nf) + ", the image " + std::to_string(ExpectWidth) + " x " +
                    std::to_string(ExpectHeight) + " x " + std::to_string(ExpectComponents));
      frame = true;
    } else if (marker == 0xC4) {
      size_t q = 0;
      // Each table is one byte of class and identifier, 16 counts, then its values. The loop needs
      // more than 17 bytes left, so a trailing table with no values is ignored.
      while (n - q > 17) {
        const int id = s[q] & 15;
        if (id > 3) return fail("a lossless JPEG Huffman table has identifier " + std::to_string(id));
        const uint8_t* counts = s + q + 1;
        size_t total = 0;
        for (int i = 0; i < 16; ++i) total += counts[i];
        // Lossless categories run from 0 to 16, so a table holds at most 17 values.
        if (total > 17 || q + 17 + total > n) return fail("a lossless JPEG Huffman table is damaged");
        // A later table with the same identifier replaces the earlier one.
        THuffman& h = tables[id];
        for (size_t i = 0; i < total; ++i) {
          if (s[q + 17 + i] > 16) return fail("a lossless JPEG Huffman table holds a category above 16");
          h.Values[i] = s[q + 17 + i];
        }
        h.Build(counts);
        q += 17 + total;
      }
    } else if (marker == 0xDA) {
      if (!frame) return fail("the lossless JPEG scan comes before its frame header");
      if (n < 1) return fail("the lossless JPEG scan header is damaged");
      const int ns = s[0];
      // After the component selectors come three bytes: the predictor, an unused byte and the
      // point transform in the low nibble.
      if (ns != nf || n < 1 + size_t(2) * ns + 3) return fail("lossless JPEG scans that do not hold every component are not supported");
      for (int i = 0; i < ns; ++i) {
        const int cs = s[1 + 2 * i], td = s[2 + 2 * i] >> 4;
        int c = 0;
        while (c < nf && compId[c] != cs) ++c;
        // A selector that matches no frame component is taken by its position in the scan.
        if (c == nf) c = i;
        // Only the high nibble of the selector byte, the DC table, is used, held to 0 to 3.
        compTable[c] = td & 3;
      }
      predictor = s[1 + 2 * ns];
      pointTransform = s[3 + 2 * ns] & 15;
      if (predictor < 1 || predictor > 7) return fail("lossless JPEG predictor " + std::to_string(predictor));
      if (pointTransform != 0) return fail("lossless JPEG with a point transform is not supported");
      scan = true;
    } else if (marker == 0xDD) {
      if (n < 2) return fail("the lossless JPEG restart interval is damaged");
      // Zero means no restart intervals.
      restart = (s[0] << 8) | s[1];
    }
  }
  // Components whose table was never defined fall back to the first table defined.
  const THuffman* first = nullptr;
  for (const THuffman& t : tables)
    if (t.Defined && !first) first = &t;
  if (!first) return fail("the lossless JPEG frame has no Huffman table");
  const THuffman* use[4];
  for (int c = 0; c < nf; ++c) use[c] = compTable[c] >= 0 && tables[compTable[c]].Defined ? &tables[compTable[c]] : first;

  // Both checks run before any allocation. The memory claim counts two bytes per sample.
  if (!VXCheckDataCanFill(int64_t(Size - p), kExpandLosslessJPEG, width, height, 8 * nf, Progress) ||
      !VXClaimMemory(Progress, int64_t(width) * height * nf * int64_t(sizeof(uint16_t)), "the lossless JPEG samples"))
    return false;
  Out.Width = width;
  Out.Height = height;
  Out.Components = nf;
  Out.Precision = precision;
  Out.Samples.assign(size_t(width) * height * nf, 0);
  TBits bits(Src + p, Src + Size);
  // For example, 12 bits give 2048.
  const int32_t initial = 1 << (precision - 1);
  const int64_t pixels = int64_t(width) * height;
  // The count of pixels left in the current interval; it is not used when restart is 0.
  int64_t intervalLeft = restart;
  int intervalRow = 0;  // the row where the current interval began: predicted from the left
  int64_t intervalStart = 0;
  const size_t stride = size_t(width) * nf;
  uint16_t* out = Out.Samples.data();
  for (int64_t i = 0; i < pixels; ++i) {
    // At i == 0 the count is still full, so this runs only at later interval boundaries: the bits
    // left over are dropped, the restart marker is passed, and prediction starts again.
    if (restart && intervalLeft == 0) {
      bits.Restart();
      intervalLeft = restart;
      // An interval may begin mid-row. The rest of that row is predicted from the left, and later
      // rows use the predictor.
      intervalRow = int(i / width);
      intervalStart = i;
    }
    const int y = int(i / width), x = int(i % width);
    uint16_t* px = out + size_t(i) * nf;
    for (int c = 0; c < nf; ++c) {
      const int cat = DecodeCategory(bits, *use[c]);
      if (cat < 0 || cat > 16) return fail("the lossless JPEG data is damaged at pixel " + std::to_string(i));
      int32_t diff = 0;
      if (cat == 16) {
        // Category 16 reads no extra bits.
        diff = 32768;
      } else if (cat > 0) {
        diff = bits.Bits(cat);
        // A value whose top bit is 0 is negative. For example, category 3 with bits 010 (2 < 4)
        // gives 2 - 7 = -5.
        if (diff < (1 << (cat - 1))) diff -= (1 << cat) - 1;
      }
      int32_t pred;
      if (i == intervalStart) {
        pred = initial;
      } else if (y == intervalRow) {
        pred = px[c - nf];  // Ra across the first row of every interval (x > 0 here)
      } else if (x == 0) {
        // The first column of later rows is predicted from the sample above.
        pred = px[int64_t(c) - int64_t(stride)];  // Rb
      } else {
        // Ra is the sample to the left, Rb the one above and Rc the one above-left; predictors 5
        // and 6 halve by arithmetic shift.
        const int32_t ra = px[c - nf], rb = px[int64_t(c) - int64_t(stride)], rc = px[int64_t(c) - int64_t(stride) - nf];
        switch (predictor) {
          case 1: pred = ra; break;
          case 2: pred = rb; break;
          case 3: pred = rc; break;
          case 4: pred = ra + rb - rc; break;
          case 5: pred = ra + ((rb - rc) >> 1); break;
          case 6: pred = rb + ((ra - rc) >> 1); break;
          default: pred = (ra + rb) >> 1; break;
        }
      }
      // The sum is kept modulo 2^16.
      px[c] = uint16_t((pred + diff) & 0xFFFF);
    }
    if (restart) --intervalLeft;
  }
  return true;
}

}  // namespace vx::dicom
