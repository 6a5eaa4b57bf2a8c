/*
 * Implements the value-type meta holders: a case-insensitive dictionary hashed into fixed buckets
 * that remembers insertion order, an ICC profile with a cached colour transform, raw annotation
 * blocks, an ordered list of JPEG markers, and DICOM tags whose values keep short byte runs
 * inline. The dictionary's Insert, Get and Remove all hash the key to one bucket and search only
 * there. In TVXICC, each load or clear drops the cached transform. TVXDICOMValue keeps its bytes
 * inline until a size beyond kInline moves them to the heap, where they then stay.
 */
#include "io/io_params_meta.h"

#include <algorithm>
#include <cstring>

#include "bitmap/cms.h"
#include "base/text.h"

namespace vx {

using namespace text;

// ---- TVXDictionary ----

size_t TVXDictionary::BucketOf(const std::string& Key) {
  // Upper-casing makes keys that differ only in ASCII case hash alike, which Insert, Get and
  // Remove need because they compare keys only inside one bucket.
  uint32_t h = 2166136261u;  // FNV-1a over the upper-cased key
  for (char c : Key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  }
  // Always a bucket index from 0 to 102.
  return h % BucketCount;
}

void TVXDictionary::Insert(const std::string& Key, TVXDictValue Value) {
  auto& bucket = fBuckets[BucketOf(Key)];
  for (TEntry& e : bucket)
    if (SameText(e.Key, Key)) {
      // An existing key keeps its first spelling and its Order, so its place in Keys() does not
      // move.
      e.Value = std::move(Value);
      return;
    }
  // Orders only grow until Clear, so a key removed and inserted again goes to the end of Keys().
  bucket.push_back(TEntry{Key, std::move(Value), fNextOrder++});
  ++fCount;
}

const TVXDictValue* TVXDictionary::Get(const std::string& Key) const {
  for (const TEntry& e : fBuckets[BucketOf(Key)])
    if (SameText(e.Key, Key)) return &e.Value;
  return nullptr;
}

std::string TVXDictionary::GetString(const std::string& Key, const std::string& Default) const {
  const TVXDictValue* v = Get(Key);
  if (!v) return Default;
  if (auto* s = std::get_if<std::string>(v)) return *s;
  if (auto* i = std::get_if<int64_t>(v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(v)) return FormatDouble(*d);
  // With the other three alternatives ruled out, the value must hold the bool.
  return FormatBool(std::get<bool>(*v));
}

bool TVXDictionary::Remove(const std::string& Key) {
  auto& bucket = fBuckets[BucketOf(Key)];
  for (auto it = bucket.begin(); it != bucket.end(); ++it)
    if (SameText(it->Key, Key)) {
      bucket.erase(it);
      --fCount;
      return true;
    }
  return false;
}

void TVXDictionary::Clear() {
  for (auto& b : fBuckets) b.clear();
  fCount = 0;
  // The order counter restarts only here; Remove leaves gaps, which the sort in Keys() tolerates.
  fNextOrder = 0;
}

std::vector<std::string> TVXDictionary::Keys() const {
  std::vector<const TEntry*> all;
  all.reserve(static_cast<size_t>(fCount));
  for (const auto& b : fBuckets)
    for (const TEntry& e : b) all.push_back(&e);
  // Orders are unique, so this sort restores insertion order across buckets exactly.
  std::sort(all.begin(), all.end(), [](const TEntry* a, const TEntry* b) { return a->Order < b->Order; });
  std::vector<std::string> keys;
  keys.reserve(all.size());
  for (const TEntry* e : all) keys.push_back(e->Key);
  return keys;
}

bool TVXDictionary::operator==(const TVXDictionary& o) const {
  // Equal counts plus every key of this one found in o means both hold the same key set.
  if (fCount != o.fCount) return false;
  for (const auto& b : fBuckets)
    for (const TEntry& e : b) {
      const TVXDictValue* v = o.Get(e.Key);
      // Variant equality also compares the held alternative, so int64_t 5 differs from double 5.0.
      if (!v || !(*v == e.Value)) return false;
    }
  return true;
}

// ---- TVXICC ----

bool TVXICC::LoadFromBuffer(const void* Data, size_t Size) {
  // Everything is reset first so a transform built for the previous profile is never reused with
  // new bytes.
  fSRGB = false;
  fApplied = false;
  fTransform.reset();
  fRaw.clear();
  if (Data && Size) {
    const auto* p = static_cast<const uint8_t*>(Data);
    fRaw.assign(p, p + Size);
  }
  // The bytes are kept even when they are not a valid profile; only the result reports that.
  return IsValid();
}

void TVXICC::LoadSRGB() {
  fRaw.clear();
  fSRGB = true;
  fApplied = false;
  fTransform.reset();
}

void TVXICC::Clear() {
  fRaw.clear();
  fSRGB = false;
  fApplied = false;
  fTransform.reset();
}

bool TVXICC::HasTransform() const { return fTransform && fTransform->IsValid(); }

bool TVXICC::FreeTransform() {
  // A transform the engine could not build is dropped without marking the profile applied, since
  // no pixels went through it.
  const bool held = HasTransform();
  fTransform.reset();
  if (held) fApplied = true;
  return held;
}

bool TVXICC::IsValid() const {
  if (fSRGB) return true;
  // The size test comes first so reading the size at offset 0 and the signature at offset 36 stays
  // inside the data; a 3000-byte buffer declaring 3144 bytes is rejected.
  if (fRaw.size() < 128) return false;
  const uint32_t declared = (uint32_t(fRaw[0]) << 24) | (uint32_t(fRaw[1]) << 16) |
                            (uint32_t(fRaw[2]) << 8) | uint32_t(fRaw[3]);
  return std::memcmp(&fRaw[36], "acsp", 4) == 0 && declared >= 128 && declared <= fRaw.size();
}

// ---- annotations ----

void TVXAnnotData::LoadFromBuffer(const void* Data, size_t Size) {
  // Cleared first, so a null pointer or zero size leaves an empty block.
  fData.clear();
  if (Data && Size) {
    const auto* p = static_cast<const uint8_t*>(Data);
    fData.assign(p, p + Size);
  }
}

// ---- TVXJPEGMarkerList ----

namespace {
std::vector<uint8_t> Bytes(const void* Data, size_t Length) {
  if (!Data || !Length) return {};
  const auto* p = static_cast<const uint8_t*>(Data);
  return std::vector<uint8_t>(p, p + Length);
}
// A static empty vector, so MarkerData can return a reference even for an invalid index.
const std::vector<uint8_t> kNoBytes;
}  // namespace

int TVXJPEGMarkerList::AddMarker(uint8_t Type, const void* Data, size_t Length) {
  fMarkers.push_back(TVXJPEGMarker{Type, Bytes(Data, Length)});
  return Count() - 1;
}

void TVXJPEGMarkerList::InsertMarker(int Index, uint8_t Type, const void* Data, size_t Length) {
  // Clamped like the IPTC insert: a negative index inserts first, a too-large one appends.
  Index = std::clamp(Index, 0, Count());
  fMarkers.insert(fMarkers.begin() + Index, TVXJPEGMarker{Type, Bytes(Data, Length)});
}

void TVXJPEGMarkerList::DeleteMarker(int Index) {
  if (Index >= 0 && Index < Count()) fMarkers.erase(fMarkers.begin() + Index);
}

int TVXJPEGMarkerList::IndexOf(uint8_t Type) const {
  for (int i = 0; i < Count(); ++i)
    if (fMarkers[static_cast<size_t>(i)].Type == Type) return i;
  return -1;
}

uint8_t TVXJPEGMarkerList::MarkerType(int Index) const {
  return Index >= 0 && Index < Count() ? fMarkers[static_cast<size_t>(Index)].Type : 0;
}

const std::vector<uint8_t>& TVXJPEGMarkerList::MarkerData(int Index) const {
  return Index >= 0 && Index < Count() ? fMarkers[static_cast<size_t>(Index)].Data : kNoBytes;
}

void TVXJPEGMarkerList::ClearExcept(uint8_t KeepType) {
  // Markers of the kept type stay in their original order.
  std::erase_if(fMarkers, [KeepType](const TVXJPEGMarker& m) { return m.Type != KeepType; });
}

// ---- DICOM tags ----

void TVXDICOMValue::Take(TVXDICOMValue& o) {
  fSize = o.fSize;
  // Moving a heap buffer only passes the pointer; an inline value's fSize bytes fit in kInline and
  // are copied.
  if (o.fHeap) {
    fHeap = std::move(o.fHeap);
    fCapacity = o.fCapacity;
  } else {
    // Frees any heap buffer this object held before, as move assignment also comes here.
    fHeap.reset();
    fCapacity = kInline;
    std::memcpy(fInline, o.fInline, o.fSize);
  }
  // The source is left empty and inline, since its moved-from pointer is null.
  o.fSize = 0;
  o.fCapacity = kInline;
}

uint8_t* TVXDICOMValue::Reserve(size_t N, bool KeepBytes) {
  // Capacity only grows: once on the heap a value stays there, even after shrinking.
  if (N > fCapacity) {
    std::unique_ptr<uint8_t[]> grown(new uint8_t[N]);
    if (KeepBytes && fSize) std::memcpy(grown.get(), data(), fSize);
    fHeap = std::move(grown);
    fCapacity = N;
  }
  return data();
}

void TVXDICOMValue::assign(const uint8_t* First, const uint8_t* Last) {
  const size_t n = size_t(Last - First);
  // KeepBytes is false because every byte is overwritten anyway.
  uint8_t* d = Reserve(n, false);
  if (n) std::memcpy(d, First, n);
  fSize = n;
}

void TVXDICOMValue::resize(size_t N) {
  uint8_t* d = Reserve(N, true);
  // Only added bytes are zeroed: resizing 10 inline bytes to 100 moves them to a 100-byte heap
  // buffer and zeroes the last 90.
  if (N > fSize) std::memset(d + fSize, 0, N - fSize);
  fSize = N;
}

bool TVXDICOMValue::operator==(const TVXDICOMValue& o) const {
  // The zero-size check skips memcmp, whose pointers must not be null even for a zero length.
  return fSize == o.fSize && (fSize == 0 || std::memcmp(data(), o.data(), fSize) == 0);
}

bool TVXDICOMValue::operator==(const std::vector<uint8_t>& o) const {
  return fSize == o.size() && (fSize == 0 || std::memcmp(data(), o.data(), fSize) == 0);
}

TVXDICOMTag::TVXDICOMTag(uint16_t G, uint16_t E, std::string VR_, TVXDICOMValue Data_, std::vector<TVXDICOMTags> Items_)
    : Group(G), Element(E), VR(std::move(VR_)), Data(std::move(Data_)), Items(std::move(Items_)) {}

bool TVXDICOMTag::operator==(const TVXDICOMTag& o) const {
  // Items compares nested sequences recursively through TVXDICOMTags equality.
  return Group == o.Group && Element == o.Element && VR == o.VR && Data == o.Data && Items == o.Items;
}

// Returns the first match; elements inside sequence items are not searched.
int TVXDICOMTags::IndexOf(uint16_t Group, uint16_t Element) const {
  for (int i = 0; i < Count(); ++i) {
    const TVXDICOMTag& t = Tags[static_cast<size_t>(i)];
    if (t.Group == Group && t.Element == Element) return i;
  }
  return -1;
}

}  // namespace vx
