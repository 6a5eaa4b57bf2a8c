// TVXLayer: one table of the properties a layer has by name. It drives setting and reading a
// property from text (the view's layer defaults) and the layer's stream record, so a property is
// named, converted and streamed in one place.
#include <cstring>
#include <functional>
#include <optional>

#include "base/text.h"
#include "view/layers/layer.h"

namespace vx {

namespace {

namespace txt = text;

// Bool, Int and Double values all travel as doubles through Get and Set; Text is used only by the
// Name entry.
enum class TKind : uint8_t { Bool, Int, Double, Text };

// A property: its name, its type and access to its value as a double (Bool, Int, Double) or as
// text (Text).
struct TProp {
  const char* Name;
  TKind Kind;
  // Left null for the Text entry, whose value is read and written through fName and SetName
  // instead.
  std::function<double(const TVXLayer&)> Get;
  std::function<void(TVXLayer&, double)> Set;
};

// Reading gives 1.0 or 0.0; on writing, any nonzero value means true.
#define VX_BOOL(N) {#N, TKind::Bool, [](const TVXLayer& l) { return l.N() ? 1.0 : 0.0; }, [](TVXLayer& l, double v) { l.Set##N(v != 0); }}
#define VX_INT(N, T) {#N, TKind::Int, [](const TVXLayer& l) { return double(l.N()); }, [](TVXLayer& l, double v) { l.Set##N(static_cast<T>(static_cast<int64_t>(v))); }}
#define VX_DBL(N) {#N, TKind::Double, [](const TVXLayer& l) { return l.N(); }, [](TVXLayer& l, double v) { l.Set##N(v); }}
// Named "Record.Field", for example "SoftShadow.OffsetX"; it writes the field through the
// reference R() returns, not through a setter.
#define VX_FX(R, F, T) {#R "." #F, TKind::Int, [](const TVXLayer& l) { return double(l.R().F); }, [](TVXLayer& l, double v) { l.R().F = static_cast<T>(static_cast<int64_t>(v)); }}
#define VX_FB(R, F) {#R "." #F, TKind::Bool, [](const TVXLayer& l) { return l.R().F ? 1.0 : 0.0; }, [](TVXLayer& l, double v) { l.R().F = v != 0; }}
#define VX_FD(R, F) {#R "." #F, TKind::Double, [](const TVXLayer& l) { return l.R().F; }, [](TVXLayer& l, double v) { l.R().F = v; }}

// The order is the order of the stream record: new properties go at the end.
const std::vector<TProp>& Props() {
  // Built once on the first call; every index into this vector is also a position in the stream
  // record.
  static const std::vector<TProp> props = {
      {"Name", TKind::Text, nullptr, nullptr},
      VX_INT(Tag, int32_t),
      VX_BOOL(Visible),
      VX_BOOL(VisibleBox),
      VX_BOOL(Locked),
      VX_BOOL(Selectable),
      VX_BOOL(Selected),
      VX_INT(GroupIndex, int32_t),
      {"PosX", TKind::Double, [](const TVXLayer& l) { return l.PosXd(); }, [](TVXLayer& l, double v) { l.SetPosX(v); }},
      {"PosY", TKind::Double, [](const TVXLayer& l) { return l.PosYd(); }, [](TVXLayer& l, double v) { l.SetPosY(v); }},
      {"Width", TKind::Double, [](const TVXLayer& l) { return l.ResizedWidth(); }, [](TVXLayer& l, double v) { l.SetWidth(v); }},
      {"Height", TKind::Double, [](const TVXLayer& l) { return l.ResizedHeight(); }, [](TVXLayer& l, double v) { l.SetHeight(v); }},
      VX_DBL(Rotate),
      VX_DBL(RotateCenterX),
      VX_DBL(RotateCenterY),
      VX_INT(Flip, TFlipDir),
      VX_INT(Transparency, int32_t),
      VX_DBL(Opacity),
      VX_INT(Operation, TVXRenderOperation),
      VX_BOOL(Cropped),
      VX_BOOL(IsMask),
      VX_BOOL(MaskInverted),
      VX_BOOL(DrawOuter),
      VX_BOOL(AntiAlias),
      VX_INT(AlphaEdgeFeathering, int32_t),
      VX_INT(FillColor, TColor),
      VX_INT(FillColor2, TColor),
      VX_INT(FillGradient, TVXLayerGradient),
      VX_DBL(FillOpacity),
      VX_INT(BorderColor, TColor),
      VX_INT(BorderWidth, int32_t),
      VX_FB(SoftShadow, Enabled), VX_FD(SoftShadow, Radius), VX_FX(SoftShadow, OffsetX, int32_t),
      VX_FX(SoftShadow, OffsetY, int32_t), VX_FX(SoftShadow, Intensity, int32_t), VX_FX(SoftShadow, Color, TColor),
      VX_FB(InnerGlow, Enabled), VX_FD(InnerGlow, Radius), VX_FX(InnerGlow, OffsetX, int32_t),
      VX_FX(InnerGlow, OffsetY, int32_t), VX_FX(InnerGlow, Intensity, int32_t), VX_FX(InnerGlow, Color, TColor),
  };
  return props;
}

#undef VX_BOOL
#undef VX_INT
#undef VX_DBL
#undef VX_FX
#undef VX_FB
#undef VX_FD

// The comparison ignores case and the trimmed Name is compared, so " visible " finds Visible; the
// first match wins and an unknown name gives null.
const TProp* Find(const std::string& Name) {
  for (const TProp& p : Props())
    if (txt::SameText(p.Name, txt::Trim(Name))) return &p;
  return nullptr;
}

// Enumerations and colours take their numbers only within their range.
bool InRange(const TProp& p, double v) {
  // Only Int properties reach this check.
  const std::string n = p.Name;
  if (n == "Flip") return v >= 0 && v <= double(fdNone);
  if (n == "Operation") return v >= 0 && v <= double(vxlLuminosity2);
  if (n == "FillGradient") return v >= 0 && v <= double(vxgVertical);
  // Any value that fits a 32-bit signed or unsigned integer passes, so colours up to 0xFFFFFFFF
  // and also -1 are accepted, while 4294967296 is rejected.
  return v >= INT32_MIN && v <= UINT32_MAX;
}

void PutBytes(TVXStream& s, const void* p, size_t n) { s.WriteBuffer(p, static_cast<int64_t>(n)); }
// True only when all n bytes arrive; a zero length always succeeds, so an empty name reads without
// touching the stream.
bool GetBytes(TVXStream& s, void* p, size_t n) { return n == 0 || s.Read(p, static_cast<int64_t>(n)) == int64_t(n); }

constexpr uint32_t kLayerRecordMagic = 0x5259414C;  // "LAYR"

}  // namespace

// Returns false for an unknown name, unparsable text or an out-of-range Int; Bool and Double
// values are applied without a range check.
bool TVXLayer::SetProperty(const std::string& Name, const std::string& Value) {
  const TProp* p = Find(Name);
  if (!p) return false;
  if (p->Kind == TKind::Text) {
    SetName(Value);
    return true;
  }
  std::optional<double> v;
  if (p->Kind == TKind::Bool) {
    if (auto b = txt::ParseBool(Value)) v = *b ? 1.0 : 0.0;
  } else if (p->Kind == TKind::Int) {
    if (auto i = txt::ParseInt(Value)) v = static_cast<double>(*i);
  } else {
    v = txt::ParseDouble(Value);
  }
  if (!v || (p->Kind == TKind::Int && !InRange(*p, *v))) return false;
  p->Set(*this, *v);
  return true;
}

std::string TVXLayer::GetProperty(const std::string& Name) const {
  const TProp* p = Find(Name);
  if (!p) return {};
  // The Text kind is only Name, so fName is returned without going through Get.
  if (p->Kind == TKind::Text) return fName;
  const double v = p->Get(*this);
  if (p->Kind == TKind::Bool) return txt::FormatBool(v != 0);
  // Int values come back as whole numbers, for example "255" rather than "255.0".
  if (p->Kind == TKind::Int) return std::to_string(static_cast<int64_t>(v));
  return txt::FormatDouble(v);
}

// Record: magic, kind, the 16 bytes of the identity, the number of properties, then each one in
// table order (the name as a length and bytes, every other value as a little-endian double).
void TVXLayer::SaveToStream(TVXStream& Stream) {
  // Every value is written as raw memory in the machine's byte order.
  const uint32_t magic = kLayerRecordMagic;
  PutBytes(Stream, &magic, 4);
  const uint8_t kind = fKind;
  PutBytes(Stream, &kind, 1);
  PutBytes(Stream, fGuid.Bytes.data(), 16);
  // The count lets LoadFromStream reject a record written from a table of a different length.
  const uint32_t n = static_cast<uint32_t>(Props().size());
  PutBytes(Stream, &n, 4);
  for (const TProp& p : Props()) {
    if (p.Kind == TKind::Text) {
      const uint32_t len = static_cast<uint32_t>(fName.size());
      PutBytes(Stream, &len, 4);
      PutBytes(Stream, fName.data(), fName.size());
    } else {
      const double v = p.Get(*this);
      PutBytes(Stream, &v, 8);
    }
  }
}

bool TVXLayer::LoadFromStream(TVXStream& Stream) {
  uint32_t magic = 0, n = 0;
  uint8_t kind = 0;
  TVXGuid guid;
  // The whole header is checked before anything changes; a record of another kind is refused, so a
  // shape record never loads into an image layer.
  if (!GetBytes(Stream, &magic, 4) || magic != kLayerRecordMagic || !GetBytes(Stream, &kind, 1) || kind != fKind ||
      !GetBytes(Stream, guid.Bytes.data(), 16) || !GetBytes(Stream, &n, 4) || n != Props().size())
    return false;
  std::string name;
  // Values are only buffered here: a short or corrupt record returns false before the layer
  // changes, though the stream has moved forward.
  std::vector<double> values(n);
  for (size_t i = 0; i < n; ++i) {
    if (Props()[i].Kind == TKind::Text) {
      uint32_t len = 0;
      // The remaining size is taken before the length field is read, so a corrupt length larger
      // than the stream is refused before the resize.
      const int64_t left = Stream.Size() - Stream.Position();
      if (!GetBytes(Stream, &len, 4) || int64_t(len) > left) return false;
      name.resize(len);
      if (!GetBytes(Stream, name.data(), len)) return false;
    } else if (!GetBytes(Stream, &values[i], 8)) {
      return false;
    }
  }
  BeginUpdate();
  fGuid = guid;
  fName = name;
  // An Int value out of range is skipped and that property keeps its current value; Bool and
  // Double values are applied as read.
  for (size_t i = 0; i < n; ++i)
    if (Props()[i].Kind != TKind::Text && (Props()[i].Kind != TKind::Int || InRange(Props()[i], values[i])))
      Props()[i].Set(*this, values[i]);
  EndUpdate();
  // Runs after EndUpdate, so the layer is flagged changed once the whole record is in place.
  MarkChanged(true);
  return true;
}

}  // namespace vx
