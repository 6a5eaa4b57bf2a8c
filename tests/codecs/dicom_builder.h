#pragma once
// Small DICOM files for the reader's tests, built element by element: explicit or implicit VR,
// little- or big-endian, sequences and items of defined or undefined length, native and
// encapsulated pixel data, and a lossless JPEG encoder (first-order and other predictors,
// restart intervals) for frames whose pixels the test knows.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vx::test::dicom {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint16_t v, bool big = false) {
  if (big) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
  else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
}
inline void Put32(Bytes& b, uint32_t v, bool big = false) {
  if (big) {
    Put16(b, uint16_t(v >> 16), true);
    Put16(b, uint16_t(v), true);
  } else {
    Put16(b, uint16_t(v));
    Put16(b, uint16_t(v >> 16));
  }
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

struct TSyntax {
  bool Implicit = false;
  bool Big = false;
};

constexpr uint32_t kUndefined = 0xFFFFFFFF;

// One element; Length defaults to the value's size (padded to even with a space or NUL).
inline Bytes Elem(uint16_t G, uint16_t E, const std::string& VR, Bytes Value, TSyntax S = {},
                  uint32_t Length = 0) {
  if (Value.size() % 2 && VR != "SQ") Value.push_back(VR == "UI" || VR == "OB" ? 0 : ' ');
  const uint32_t len = Length ? Length : uint32_t(Value.size());
  Bytes b;
  Put16(b, G, S.Big);
  Put16(b, E, S.Big);
  if (S.Implicit) {
    Put32(b, len, S.Big);
  } else {
    b.push_back(uint8_t(VR[0]));
    b.push_back(uint8_t(VR[1]));
    if (VR == "OB" || VR == "OW" || VR == "SQ" || VR == "UN" || VR == "UT" || VR == "OF") {
      Put16(b, 0);
      Put32(b, len, S.Big);
    } else {
      Put16(b, uint16_t(len), S.Big);
    }
  }
  b.insert(b.end(), Value.begin(), Value.end());
  return b;
}
inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes U16(uint16_t v, TSyntax S = {}) {
  Bytes b;
  Put16(b, v, S.Big);
  return b;
}
inline Bytes US(uint16_t G, uint16_t E, uint16_t V, TSyntax S = {}) { return Elem(G, E, "US", U16(V, S), S); }
inline Bytes Str(uint16_t G, uint16_t E, const std::string& VR, const std::string& V, TSyntax S = {}) {
  return Elem(G, E, VR, Text(V), S);
}

// Item and delimiter tags.
inline Bytes ItemTag(uint16_t E, uint32_t Length, TSyntax S = {}) {
  Bytes b;
  Put16(b, 0xFFFE, S.Big);
  Put16(b, E, S.Big);
  Put32(b, Length, S.Big);
  return b;
}
// An item of undefined length holding Content.
inline Bytes Item(const Bytes& Content, TSyntax S = {}) {
  return Cat({ItemTag(0xE000, kUndefined, S), Content, ItemTag(0xE00D, 0, S)});
}
// A sequence of undefined length.
inline Bytes Seq(uint16_t G, uint16_t E, std::initializer_list<Bytes> Items, TSyntax S = {}) {
  Bytes b = Elem(G, E, "SQ", {}, S, kUndefined);
  for (const Bytes& i : Items) b.insert(b.end(), i.begin(), i.end());
  const Bytes end = ItemTag(0xE0DD, 0, S);
  b.insert(b.end(), end.begin(), end.end());
  return b;
}

// Preamble, "DICM" and the meta group naming the transfer syntax.
inline Bytes Meta(const std::string& TransferSyntax) {
  Bytes b(128, 0);
  b.insert(b.end(), {'D', 'I', 'C', 'M'});
  const Bytes ts = Str(0x0002, 0x0010, "UI", TransferSyntax);
  return Cat({b, ts});
}

// The image description of a grey image.
inline Bytes GreyImage(int W, int H, int Alloc, int Stored, bool Signed, const std::string& Photometric = "MONOCHROME2",
                       TSyntax S = {}) {
  return Cat({US(0x0028, 0x0002, 1, S), Str(0x0028, 0x0004, "CS", Photometric, S), US(0x0028, 0x0010, uint16_t(H), S),
              US(0x0028, 0x0011, uint16_t(W), S), US(0x0028, 0x0100, uint16_t(Alloc), S),
              US(0x0028, 0x0101, uint16_t(Stored), S), US(0x0028, 0x0102, uint16_t(Stored - 1), S),
              US(0x0028, 0x0103, Signed ? 1 : 0, S)});
}

// Native pixel data of 16-bit values.
inline Bytes Pixels16(const std::vector<uint16_t>& V, TSyntax S = {}) {
  Bytes d;
  for (uint16_t v : V) Put16(d, v, S.Big);
  return Elem(0x7FE0, 0x0010, "OW", d, S);
}

// Encapsulated pixel data: the offset table (Offsets, may be empty) then one fragment each.
inline Bytes Encapsulated(const std::vector<uint32_t>& Offsets, std::initializer_list<Bytes> Fragments) {
  Bytes b = Elem(0x7FE0, 0x0010, "OB", {}, {}, kUndefined);
  Bytes table;
  for (uint32_t o : Offsets) Put32(table, o);
  b = Cat({b, ItemTag(0xE000, uint32_t(table.size())), table});
  for (const Bytes& f : Fragments) b = Cat({b, ItemTag(0xE000, uint32_t(f.size())), f});
  return Cat({b, ItemTag(0xE0DD, 0)});
}

// An RLE frame of 8-bit grey pixels: one segment of literal runs.
inline Bytes RleFrame8(const Bytes& Pixels) {
  Bytes seg;
  for (size_t i = 0; i < Pixels.size(); i += 128) {
    const size_t n = std::min<size_t>(128, Pixels.size() - i);
    seg.push_back(uint8_t(n - 1));
    seg.insert(seg.end(), Pixels.begin() + long(i), Pixels.begin() + long(i + n));
  }
  Bytes b;
  Put32(b, 1);
  Put32(b, 64);
  b.resize(64, 0);
  b.insert(b.end(), seg.begin(), seg.end());
  if (b.size() % 2) b.push_back(0);
  return b;
}

// Lossless JPEG of one component of Precision bits, every category coded in 5 bits, with the
// predictor and restart interval given. Prediction as ITU-T T.81 H.1.2.1 has it: 2^(P-1) at the
// start of the image and of each interval, Ra along the first row of the image and of each
// interval, Rb at the start of the other rows.
inline Bytes LosslessJPEG(int W, int H, int Precision, int Predictor, int Restart, const std::vector<uint16_t>& P,
                          int DeclaredW = -1) {
  Bytes out = {0xFF, 0xD8};
  auto seg = [&](uint8_t m, const Bytes& body) {
    out.push_back(0xFF);
    out.push_back(m);
    Put16(out, uint16_t(body.size() + 2), true);
    out.insert(out.end(), body.begin(), body.end());
  };
  const int dw = DeclaredW < 0 ? W : DeclaredW;
  seg(0xC3, {uint8_t(Precision), uint8_t(H >> 8), uint8_t(H), uint8_t(dw >> 8), uint8_t(dw), 1, 1, 0x11, 0});
  Bytes dht = {0x00};
  for (int l = 1; l <= 16; ++l) dht.push_back(l == 5 ? 17 : 0);
  for (int v = 0; v <= 16; ++v) dht.push_back(uint8_t(v));
  seg(0xC4, dht);
  if (Restart) seg(0xDD, {uint8_t(Restart >> 8), uint8_t(Restart)});
  seg(0xDA, {1, 1, 0x00, uint8_t(Predictor), 0, 0});
  uint32_t acc = 0;
  int nbits = 0;
  auto bits = [&](uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      acc = (acc << 1) | ((v >> i) & 1);
      if (++nbits == 8) {
        out.push_back(uint8_t(acc));
        if (uint8_t(acc) == 0xFF) out.push_back(0);
        acc = 0;
        nbits = 0;
      }
    }
  };
  auto flush = [&]() {
    while (nbits) bits(1, 1);
  };
  int marker = 0, intervalRow = 0;
  long intervalStart = 0;
  for (long i = 0; i < long(W) * H; ++i) {
    if (Restart && i > 0 && i % Restart == 0) {
      flush();
      out.push_back(0xFF);
      out.push_back(uint8_t(0xD0 + marker));
      marker = (marker + 1) & 7;
      intervalStart = i;
      intervalRow = int(i / W);
    }
    const int y = int(i / W), x = int(i % W);
    int32_t pred;
    const int32_t ra = x ? P[size_t(i - 1)] : 0, rb = y ? P[size_t(i - W)] : 0, rc = x && y ? P[size_t(i - W - 1)] : 0;
    if (i == intervalStart) pred = 1 << (Precision - 1);
    else if (y == intervalRow) pred = ra;
    else if (x == 0) pred = rb;
    else {
      switch (Predictor) {
        case 1: pred = ra; break;
        case 2: pred = rb; break;
        case 3: pred = rc; break;
        case 4: pred = ra + rb - rc; break;
        case 5: pred = ra + ((rb - rc) >> 1); break;
        case 6: pred = rb + ((ra - rc) >> 1); break;
        default: pred = (ra + rb) >> 1; break;
      }
    }
    int32_t d = int32_t(P[size_t(i)]) - pred;
    d = int16_t(uint16_t(d));  // modulo 2^16
    int cat = 0;
    for (int32_t m = d < 0 ? -d : d; m; m >>= 1) ++cat;
    bits(uint32_t(cat), 5);
    if (cat && cat < 16) bits(uint32_t(d > 0 ? d : d + (1 << cat) - 1), cat);
  }
  flush();
  out.insert(out.end(), {0xFF, 0xD9});
  while (out.size() < 32) out.insert(out.end() - 2, 0);
  return out;
}

}  // namespace vx::test::dicom
