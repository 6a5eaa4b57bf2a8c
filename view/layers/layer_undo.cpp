// TVantrixView: the layer list as an undo record (source vxuObjectsAndLayers). Restoring keeps
// the layer objects (and their bitmap objects) that still exist, found by their identity, so the
// components bound to a bitmap stay bound; layers that are gone are made again from the record.
#include <algorithm>
#include <cstring>

#include "view/layers/layer.h"
#include "view/layers/layer_kinds.h"
#include "view/vantrix_view.h"

namespace vx {

namespace {

constexpr uint32_t kStateMagic = 0x4C4C5856;  // "VXLL"
constexpr uint32_t kStateVersion = 1;
// Bytes of a layer record's start that name it: magic, kind, identity.
constexpr int64_t kLayerHead = 4 + 1 + 16;

struct THeader {
  uint32_t Magic, Version, Count;
  int32_t Current, NextPos;
};

bool ReadHeader(TVXStream& s, THeader& h) {
  return s.Read(&h, sizeof h) == int64_t(sizeof h) && h.Magic == kStateMagic && h.Version == kStateVersion &&
         h.Count >= 1 && h.Count <= 1u << 20;
}

// Reads the kind and identity at the start of a layer record, leaving the stream where it was.
bool PeekLayer(TVXStream& s, uint8_t& Kind, TVXGuid& Guid) {
  uint8_t head[kLayerHead];
  const int64_t at = s.Position();
  const bool ok = s.Read(head, kLayerHead) == kLayerHead;
  s.SetPosition(at);
  if (!ok) return false;
  Kind = head[4];
  std::memcpy(Guid.Bytes.data(), head + 5, 16);
  return true;
}

}  // namespace

// Header (magic, version, layer count, current index, next automatic position), then each
// layer's own record from the bottom up.
void TVantrixView::WriteLayersState(TVXStream& Stream) {
  WaitForImageReady();
  const THeader h{kStateMagic, kStateVersion, static_cast<uint32_t>(fLayers.size()), fLayersCurrent, fLayersNextPos};
  Stream.WriteBuffer(&h, sizeof h);
  for (auto& l : fLayers) l->SaveToStream(Stream);
}

bool TVantrixView::ReadLayersState(TVXStream& Stream) {
  WaitForImageReady();
  const int64_t start = Stream.Position();
  THeader h{};
  if (!ReadHeader(Stream, h)) return false;
  // First pass: every record must read whole, and layer 0 must be an image layer, before the
  // view changes at all.
  for (uint32_t i = 0; i < h.Count; ++i) {
    uint8_t kind = 0;
    TVXGuid guid;
    if (!PeekLayer(Stream, kind, guid) || (i == 0 && kind != vxlkImage)) return false;
    auto probe = VXCreateLayer(nullptr, kind);
    if (!probe || !probe->LoadFromStream(Stream)) return false;
  }
  // Second pass: into the layers that still exist, or new ones.
  Stream.SetPosition(start + int64_t(sizeof h));
  CancelRunningTool();
  std::vector<std::unique_ptr<TVXLayer>> list;
  for (uint32_t i = 0; i < h.Count; ++i) {
    uint8_t kind = 0;
    TVXGuid guid;
    PeekLayer(Stream, kind, guid);
    auto same = std::find_if(fLayers.begin(), fLayers.end(),
                             [&](const std::unique_ptr<TVXLayer>& l) { return l && l->Kind() == kind && l->Guid() == guid; });
    std::unique_ptr<TVXLayer> layer = same != fLayers.end() ? std::move(*same) : VXCreateLayer(this, kind);
    layer->LoadFromStream(Stream);
    list.push_back(std::move(layer));
  }
  // The view points at a bitmap that stays until it follows the restored current layer.
  fBitmap = list.front()->GetBitmap();
  fLayers = std::move(list);
  fLayersNextPos = h.NextPos;
  fLayersCurrent = -1;
  LayerChanged(nullptr);
  LayersCurrentEx(std::clamp<int32_t>(h.Current, 0, LayersCount() - 1), false, false, true);
  ImageChange(3);
  return true;
}

}  // namespace vx
