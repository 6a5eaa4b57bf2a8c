#pragma once
// TVXTIFFIFDReader: the one reader of TIFF image file directories, shared by the TIFF reader, the
// content tests of the TIFF family and the Exif mapping. It reads the header (classic or
// BigTIFF, either byte order), walks the chain of directories, holds one directory in memory and
// reads typed tag values from the stream.
//
// File offsets are relative to StreamBase (a TIFF block inside another file starts there). Every
// value read from the file is checked against the bytes the stream holds before it is used: an
// offset below 8 or at or past the end of the stream ends the chain, a directory whose entries run
// past the end is not loaded, the visited offsets stop a chain that loops, and no count from the
// file makes an allocation larger than the data it describes. Values whose bytes fit the entry's
// value field (4 bytes classic, 8 BigTIFF) are read from it; a value that does not lie inside the
// stream reads as absent. Nothing is thrown: a failing stream reads as missing data.
//
// A reader given a load's budget (SetBudget) claims the memory of every value array, string and
// block it hands out against it (they are kept for the load: the claims are not given back); a
// value the budget cannot hold reads as absent, the load having failed with the reason. Walking a
// chain keeps no list of the offsets seen: however long the chain, the walk needs no memory.
#include <cstdint>
#include <string>
#include <vector>

#include "base/stream.h"

namespace vx {

struct TProgressRec;

#pragma pack(push, 1)
// The classic header as a caller that already parsed it hands it in.
struct TTIFFHeader {
  uint16_t Id;      // byte order mark: 0x4949 "II" or 0x4D4D "MM"
  uint16_t Ver;     // 42
  uint32_t PosIFD;  // first directory, in the file's byte order
};
// One directory entry. DataPos holds the value bytes as stored when they fit the field, else the
// offset of the data (in host order).
struct TTIFFTAG {
  uint16_t IdTag;
  uint16_t DataType;
  uint32_t DataNum;
  uint32_t DataPos;
};
struct TBigTIFFTAG {
  uint16_t IdTag;
  uint16_t DataType;
  uint64_t DataNum;
  uint64_t DataPos;
};
#pragma pack(pop)
static_assert(sizeof(TTIFFHeader) == 8);
static_assert(sizeof(TTIFFTAG) == 12);
static_assert(sizeof(TBigTIFFTAG) == 20);

// The tags of a TIFF directory the library reads and writes: the one definition of each tag's
// number, with the type the writer stores it with (a reader takes whatever integer type a file
// gives). The TIFF reader (codecs/tiff/tiff_tags.cpp) and writer (codecs/tiff/tiff_write_*.cpp)
// both name tags through this list; the Exif and GPS fields have their own table
// (codecs/exif/exif_tags.h).
struct TVXTIFFTag {
  uint16_t Id;
  uint16_t Type;
};

namespace tifftag {

// Field types.
constexpr uint16_t kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7, kFloat = 11,
                   kLong8 = 16, kIFD8 = 18;

constexpr TVXTIFFTag NewSubfileType{254, kLong};
constexpr TVXTIFFTag ImageWidth{256, kLong};
constexpr TVXTIFFTag ImageLength{257, kLong};
constexpr TVXTIFFTag BitsPerSample{258, kShort};
constexpr TVXTIFFTag Compression{259, kShort};
constexpr TVXTIFFTag Photometric{262, kShort};
constexpr TVXTIFFTag FillOrder{266, kShort};
constexpr TVXTIFFTag DocumentName{269, kAscii};
constexpr TVXTIFFTag ImageDescription{270, kAscii};
constexpr TVXTIFFTag StripOffsets{273, kLong};  // LONG8 in BigTIFF
constexpr TVXTIFFTag Orientation{274, kShort};
constexpr TVXTIFFTag SamplesPerPixel{277, kShort};
constexpr TVXTIFFTag RowsPerStrip{278, kLong};
constexpr TVXTIFFTag StripByteCounts{279, kLong};  // LONG8 in BigTIFF
constexpr TVXTIFFTag XResolution{282, kRational};
constexpr TVXTIFFTag YResolution{283, kRational};
constexpr TVXTIFFTag PlanarConfiguration{284, kShort};
constexpr TVXTIFFTag PageName{285, kAscii};
constexpr TVXTIFFTag XPosition{286, kRational};
constexpr TVXTIFFTag YPosition{287, kRational};
constexpr TVXTIFFTag T4Options{292, kLong};
constexpr TVXTIFFTag T6Options{293, kLong};
constexpr TVXTIFFTag ResolutionUnit{296, kShort};
constexpr TVXTIFFTag PageNumber{297, kShort};
constexpr TVXTIFFTag TransferFunction{301, kShort};
constexpr TVXTIFFTag Software{305, kAscii};
constexpr TVXTIFFTag DateTime{306, kAscii};
constexpr TVXTIFFTag Predictor{317, kShort};
constexpr TVXTIFFTag ColorMap{320, kShort};
constexpr TVXTIFFTag TileWidth{322, kLong};
constexpr TVXTIFFTag TileLength{323, kLong};
constexpr TVXTIFFTag TileOffsets{324, kLong};
constexpr TVXTIFFTag TileByteCounts{325, kLong};
constexpr TVXTIFFTag SubIFDs{330, kLong};
constexpr TVXTIFFTag ExtraSamples{338, kShort};
constexpr TVXTIFFTag SampleFormat{339, kShort};
constexpr TVXTIFFTag JPEGTables{347, kUndefined};
constexpr TVXTIFFTag JPEGProc{512, kShort};
constexpr TVXTIFFTag JPEGInterchangeFormat{513, kLong};
constexpr TVXTIFFTag JPEGInterchangeFormatLength{514, kLong};
constexpr TVXTIFFTag JPEGRestartInterval{515, kShort};
constexpr TVXTIFFTag JPEGLosslessPredictors{517, kShort};
constexpr TVXTIFFTag JPEGPointTransforms{518, kShort};
constexpr TVXTIFFTag JPEGQTables{519, kLong};
constexpr TVXTIFFTag JPEGDCTables{520, kLong};
constexpr TVXTIFFTag JPEGACTables{521, kLong};
constexpr TVXTIFFTag YCbCrSubSampling{530, kShort};
constexpr TVXTIFFTag ReferenceBlackWhite{532, kRational};
constexpr TVXTIFFTag XMP{700, kByte};
constexpr TVXTIFFTag ImagingAnnotations{32932, kByte};
constexpr TVXTIFFTag IPTC{33723, kUndefined};
constexpr TVXTIFFTag PhotoshopResources{34377, kByte};
constexpr TVXTIFFTag ExifIFD{34665, kLong};
constexpr TVXTIFFTag ICCProfile{34675, kUndefined};
constexpr TVXTIFFTag GPSIFD{34853, kLong};
constexpr TVXTIFFTag PhotoshopImageSourceData{37724, kUndefined};
constexpr TVXTIFFTag VantrixObjects{40101, kUndefined};  // the library's own vector objects
constexpr TVXTIFFTag InteropIFD{40965, kLong};

}  // namespace tifftag

// Bytes of one item of a field type (1 BYTE ... 18 IFD8); 0 for unknown types.
int VXTIFFTypeSize(int DataType);

// Units UTF-16 code units at Bytes (2 bytes each, low byte first when LittleEndian) as UTF-8;
// surrogate pairs are joined, a lone surrogate becomes U+FFFD.
std::string VXUTF16ToUTF8(const uint8_t* Bytes, size_t Units, bool LittleEndian);

class TVXTIFFIFDReader {
public:
  explicit TVXTIFFIFDReader(TVXStream* AStream = nullptr) : fStream(AStream) {}

  // ---- state ----
  TVXStream* Stream() const { return fStream; }
  void SetStream(TVXStream* Value);
  bool LittleEndian() const { return fLittleEndian; }
  void SetLittleEndian(bool Value) { fLittleEndian = Value; }
  int64_t StreamBase() const { return fStreamBase; }
  void SetStreamBase(int64_t Value) { fStreamBase = Value < 0 ? 0 : Value; }
  bool IsBigTIFF() const { return fIsBigTIFF; }
  void SetIsBigTIFF(bool Value);
  int DataPosSize() const { return fIsBigTIFF ? 8 : 4; }
  uint32_t NumTags() const { return fNumTags; }
  const std::vector<TTIFFTAG>& IFD() const { return fIFD; }
  const std::vector<TBigTIFFTAG>& BigIFD() const { return fBigIFD; }
  // Bytes of the stream after StreamBase.
  int64_t BytesAfterBase();
  // The load whose memory budget the values handed out are claimed against; null: none.
  void SetBudget(TProgressRec* Progress) { fBudget = Progress; }

  void Clear();  // frees the loaded entries
  void Assign(const TVXTIFFIFDReader& Source) { *this = Source; }

  // ---- header and chain ----
  // Reads the header at StreamBase: the byte order, the version (43 BigTIFF, with offset size 8
  // and reserved 0; BigTIFF only when AllowBigTIFF) and the first directory's offset. False for a
  // mark other than "II"/"MM", a bad BigTIFF header or a short stream. The offset is not checked.
  bool ReadHeader(uint64_t& FirstIFD, bool AllowBigTIFF = true);
  // Takes the byte order and first offset of an already parsed classic header.
  uint64_t UseHeader(const TTIFFHeader& Header);
  // True when Offset may start a directory: at least 8 and inside the stream.
  bool ValidIFDOffset(uint64_t Offset);
  // Walks the chain from Offset and loads directory ImageIndex (0-based); ImageCount receives
  // the number of directories walked (a chain that comes back to a directory ends before it
  // repeats). False when no directory was loaded.
  bool ReadIFD(int ImageIndex, int& ImageCount, uint64_t Offset);

  // ---- entries (tagIndex: position in the loaded directory) ----
  int FindTAG(int tagID) const;  // -1 when absent
  int GetIdTag(int tagIndex) const;
  int GetDataType(int tagIndex) const;
  uint64_t GetDataNum(int tagIndex) const;
  uint64_t GetDataPos(int tagIndex) const;
  // Type size x count, saturated at UINT64_MAX.
  uint64_t GetDataLengthInBytes(int tagIndex) const;
  // The value bytes sit in the entry itself.
  bool DataInside(int tagIndex) const { return GetDataLengthInBytes(tagIndex) <= uint64_t(DataPosSize()); }

  // Item dataIndex as raw bits zero-extended from the type's size (RATIONAL: numerator in the low,
  // denominator in the high 32 bits); 0 out of range or outside the stream.
  uint64_t GetItem(int tagIndex, uint64_t dataIndex);
  // Default when absent; rationals truncated toward zero; FLOAT and DOUBLE truncated.
  int64_t ReadInteger(int tagID, int64_t Default, uint64_t Index = 0);
  // Numerator over denominator (a zero denominator counts as 1), signed or unsigned; integer
  // types give their value, FLOAT and DOUBLE theirs. Default when absent.
  double ReadRational(int tagID, uint64_t Index, double DefaultValue);
  double ReadURational(int tagID, uint64_t Index, double DefaultValue);
  // Every item as raw bits, at most MaxCount of them (the first); 0 and an empty array when the tag
  // is absent or its data do not lie inside the stream. The items are decoded a piece at a time:
  // nothing but the array is allocated.
  uint64_t ReadArrayIntegers(int tagID, std::vector<uint64_t>& Values, uint64_t MaxCount = UINT64_MAX);
  // The value bytes (type size x count, from the entry or from its offset); empty when absent or
  // not inside the stream.
  std::vector<uint8_t> ReadRawData(int tagID);
  // Single-byte characters; with truncToEZ cut before the first NUL.
  std::string ReadString(int tagID, bool truncToEZ = true);
  // The bytes as UTF-16LE units without the terminating pair, as UTF-8; empty when shorter than 2.
  std::string ReadWideString(int tagID);

private:
  bool ReadAt(uint64_t Offset, void* Buffer, uint64_t Count);
  // Where the bytes of an entry lie: the entry's own field, or an offset inside the stream.
  bool EntryBytes(int tagIndex, uint64_t Offset, uint64_t Count, uint8_t* Out);
  uint64_t Decode(const uint8_t* p, int Size) const;
  uint64_t Item(int tagIndex, const uint8_t* Bytes) const;
  double ItemAsDouble(int tagIndex, uint64_t Bits, bool Signed) const;
  // The bytes of entry tagIndex's value when they lie inside the stream: its length, else 0 (also
  // for an empty value).
  uint64_t ValueLength(int tagIndex);
  // Claims Bytes of the budget, when there is one.
  bool Claim(uint64_t Bytes, const char* What);
  // Reads the count of the directory at Offset and where the next one lies (0: none); false when
  // no directory is there (a zero count, entries running past the end of the stream).
  bool Probe(uint64_t Offset, uint64_t& Count, uint64_t& Next);

  TVXStream* fStream = nullptr;
  bool fLittleEndian = true;
  std::vector<TTIFFTAG> fIFD;
  std::vector<TBigTIFFTAG> fBigIFD;
  uint32_t fNumTags = 0;
  int64_t fStreamBase = 0;
  bool fIsBigTIFF = false;
  int64_t fSize = -1;  // the stream's size, read once
  TProgressRec* fBudget = nullptr;
};

}  // namespace vx
