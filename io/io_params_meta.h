#pragma once
// The meta-information holders that a parameters record owns: its dictionary, colour profiles,
// annotations, JPEG markers, DICOM tags and the Exif maker note. Each is a value type: copying one
// copies everything it holds, so two records never share a holder. What the readers put into them
// (and how the colour-management engine uses a profile) is the business of the codecs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vx {

class TVXCMSTransform;

// ---------------------------------------------------------------------------------------------
// Free string-keyed values. Keys are not case-sensitive (ASCII letters); a hash table of 103
// buckets holds them. Keys() lists them in the order they were first inserted.
using TVXDictValue = std::variant<std::string, int64_t, double, bool>;

class TVXDictionary {
public:
  static constexpr int BucketCount = 103;

  // Adds the key, or replaces its value (the key keeps its first spelling and place).
  void Insert(const std::string& Key, TVXDictValue Value);
  bool Exists(const std::string& Key) const { return Get(Key) != nullptr; }
  const TVXDictValue* Get(const std::string& Key) const;  // null when absent
  // The value as text (numbers as the property access writes them, booleans "True"/"False");
  // Default when the key is absent.
  std::string GetString(const std::string& Key, const std::string& Default = {}) const;
  bool Remove(const std::string& Key);
  void Clear();
  int Count() const { return fCount; }
  bool IsEmpty() const { return fCount == 0; }
  std::vector<std::string> Keys() const;
  // Same keys (in any order and spelling) with equal values.
  bool operator==(const TVXDictionary& o) const;

private:
  struct TEntry {
    std::string Key;
    TVXDictValue Value;
    uint64_t Order = 0;
  };
  static size_t BucketOf(const std::string& Key);
  std::array<std::vector<TEntry>, BucketCount> fBuckets;
  uint64_t fNextOrder = 0;
  int fCount = 0;
};

// ---------------------------------------------------------------------------------------------
// An ICC colour profile: the profile bytes as found in a file, or the standard sRGB profile
// (which the colour-management engine supplies when it builds a transform).
class TVXICC {
public:
  // Takes a copy of the bytes; true when they form a valid profile. Clears "applied".
  bool LoadFromBuffer(const void* Data, size_t Size);
  void LoadSRGB();  // the standard sRGB profile
  void Clear();     // no profile
  // A standard profile, or at least a 128-byte header whose signature at offset 36 is "acsp" and
  // whose declared size does not exceed the data.
  bool IsValid() const;
  bool IsSRGB() const { return fSRGB; }
  bool IsEmpty() const { return !fSRGB && fRaw.empty(); }
  // Set by the colour conversion once the profile's transform has been applied to the pixels.
  bool IsApplied() const { return fApplied; }
  void SetApplied(bool v) { fApplied = v; }
  const std::vector<uint8_t>& Raw() const { return fRaw; }
  // The transform the row colour conversion built from this profile and keeps here for the
  // following rows (copies of the profile share it; one the engine could not build is kept too,
  // so it is not tried again). Loading, clearing or replacing the profile drops it. HasTransform:
  // a working transform is held, i.e. rows went through it.
  bool HasTransform() const;
  const std::shared_ptr<const TVXCMSTransform>& Transform() const { return fTransform; }
  void SetTransform(std::shared_ptr<const TVXCMSTransform> t) { fTransform = std::move(t); }
  // Releases the transform. When a working one was held the pixels went through it, so the
  // profile counts as applied from then on; answers whether one was held.
  bool FreeTransform();
  // Equal profile data and applied flag (the transform is a cache, not part of the value).
  bool operator==(const TVXICC& o) const { return fRaw == o.fRaw && fSRGB == o.fSRGB && fApplied == o.fApplied; }

private:
  std::vector<uint8_t> fRaw;
  bool fSRGB = false;
  bool fApplied = false;
  std::shared_ptr<const TVXCMSTransform> fTransform;
};

// ---------------------------------------------------------------------------------------------
// Annotations kept as the block the file stores them in: the imaging annotations of TIFF files
// and the library's own vector objects. Their object model belongs to the vector-object
// component; the record only keeps and copies the data.
class TVXAnnotData {
public:
  void LoadFromBuffer(const void* Data, size_t Size);
  void Clear() { fData.clear(); }
  bool IsEmpty() const { return fData.empty(); }
  const std::vector<uint8_t>& Data() const { return fData; }
  bool operator==(const TVXAnnotData&) const = default;

private:
  std::vector<uint8_t> fData;
};

class TVXImagingAnnot : public TVXAnnotData {
public:
  bool operator==(const TVXImagingAnnot&) const = default;
};
class TVXVantrixAnnot : public TVXAnnotData {
public:
  bool operator==(const TVXVantrixAnnot&) const = default;
};

// ---------------------------------------------------------------------------------------------
// The markers (COM and APPn segments) of a JPEG file, in file order: the marker code and the
// payload without the length field.
constexpr uint8_t JPEG_APP0 = 0xE0;
constexpr uint8_t JPEG_APP1 = 0xE1;
constexpr uint8_t JPEG_APP2 = 0xE2;
constexpr uint8_t JPEG_APP13 = 0xED;
constexpr uint8_t JPEG_COM = 0xFE;

struct TVXJPEGMarker {
  uint8_t Type = 0;
  std::vector<uint8_t> Data;
  bool operator==(const TVXJPEGMarker&) const = default;
};

class TVXJPEGMarkerList {
public:
  int Count() const { return static_cast<int>(fMarkers.size()); }
  int AddMarker(uint8_t Type, const void* Data, size_t Length);  // returns the new index
  void InsertMarker(int Index, uint8_t Type, const void* Data, size_t Length);  // clamped index
  void DeleteMarker(int Index);                 // no effect out of range
  int IndexOf(uint8_t Type) const;              // first marker of that type, -1 when none
  uint8_t MarkerType(int Index) const;          // 0 out of range
  const std::vector<uint8_t>& MarkerData(int Index) const;  // empty out of range
  void Clear() { fMarkers.clear(); }
  void ClearExcept(uint8_t KeepType);           // removes every marker of another type
  bool operator==(const TVXJPEGMarkerList&) const = default;

private:
  std::vector<TVXJPEGMarker> fMarkers;
};

// ---------------------------------------------------------------------------------------------
// The data set of a DICOM file: its elements in file order, sequences with their items nested.
struct TVXDICOMTags;

// The bytes of an element's value. Most values are short (numbers, codes, dates, UIDs, names):
// up to kInline bytes are kept inside the object, so that reading a data set of a few hundred
// elements does not allocate for each of them; longer values are kept on the heap. It offers the
// parts of std::vector<uint8_t> its users need and equals a vector holding the same bytes.
class TVXDICOMValue {
public:
  using value_type = uint8_t;
  using iterator = uint8_t*;
  using const_iterator = const uint8_t*;
  static constexpr size_t kInline = 64;  // the longest UI, LO or PN value

  TVXDICOMValue() {}  // not "= default": a value-initialised tag would zero the inline bytes
  TVXDICOMValue(std::initializer_list<uint8_t> Bytes) { assign(Bytes.begin(), Bytes.end()); }
  TVXDICOMValue(const std::vector<uint8_t>& Bytes) { assign(Bytes.data(), Bytes.data() + Bytes.size()); }
  TVXDICOMValue(const TVXDICOMValue& o) { assign(o.begin(), o.end()); }
  TVXDICOMValue(TVXDICOMValue&& o) noexcept { Take(o); }
  TVXDICOMValue& operator=(const TVXDICOMValue& o) {
    if (this != &o) assign(o.begin(), o.end());
    return *this;
  }
  TVXDICOMValue& operator=(TVXDICOMValue&& o) noexcept {
    if (this != &o) Take(o);
    return *this;
  }
  ~TVXDICOMValue() = default;

  size_t size() const { return fSize; }
  bool empty() const { return fSize == 0; }
  uint8_t* data() { return fHeap ? fHeap.get() : fInline; }
  const uint8_t* data() const { return fHeap ? fHeap.get() : fInline; }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + fSize; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + fSize; }
  uint8_t& operator[](size_t i) { return data()[i]; }
  const uint8_t& operator[](size_t i) const { return data()[i]; }

  // The bytes from First to Last (not inside this value) become the value.
  void assign(const uint8_t* First, const uint8_t* Last);
  // Keeps the first N bytes; bytes added are zero.
  void resize(size_t N);
  void clear() { fSize = 0; }

  bool operator==(const TVXDICOMValue& o) const;
  bool operator==(const std::vector<uint8_t>& o) const;

private:
  void Take(TVXDICOMValue& o);
  uint8_t* Reserve(size_t N, bool KeepBytes);  // room for N bytes; the bytes' address

  std::unique_ptr<uint8_t[]> fHeap;  // null while the bytes are kept inline
  size_t fSize = 0, fCapacity = kInline;
  uint8_t fInline[kInline];
};

struct TVXDICOMTag {
  // Constructors of their own: a value-initialised aggregate would be zeroed whole (the inline
  // value bytes included) before its members are made, once per element of every scan.
  TVXDICOMTag();  // defined below, where the items' type is complete
  TVXDICOMTag(uint16_t G, uint16_t E, std::string VR_, TVXDICOMValue Data_, std::vector<TVXDICOMTags> Items_);

  uint16_t Group = 0, Element = 0;
  std::string VR;                     // the two-letter value representation
  TVXDICOMValue Data;                 // the value as stored (empty for sequences)
  std::vector<TVXDICOMTags> Items;    // the items of a sequence
  bool operator==(const TVXDICOMTag& o) const;
};

struct TVXDICOMTags {
  std::vector<TVXDICOMTag> Tags;
  int Count() const { return static_cast<int>(Tags.size()); }
  bool IsEmpty() const { return Tags.empty(); }
  void Clear() { Tags.clear(); }
  int IndexOf(uint16_t Group, uint16_t Element) const;  // top level only; -1 when absent
  bool operator==(const TVXDICOMTags& o) const { return Tags == o.Tags; }
};

inline TVXDICOMTag::TVXDICOMTag() {}

// ---------------------------------------------------------------------------------------------
// The maker note of an Exif block, kept as read: its bytes, their byte order and where they
// were in the stream (offsets inside a maker note are relative to the stream).
struct TVXEXIFMakerNote {
  std::vector<uint8_t> Data;
  bool LittleEndian = true;
  int64_t DataPosition = 0;
  void Clear() { *this = TVXEXIFMakerNote{}; }
  bool IsEmpty() const { return Data.empty(); }
  bool operator==(const TVXEXIFMakerNote&) const = default;
};

}  // namespace vx
