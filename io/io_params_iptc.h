#pragma once
// TVXIPTCInfoList: the IPTC-IIM data sets of an image (caption, keywords, credits...), as the
// parameters record holds them in IPTC_Info. Items keep the order they were added in; several
// may share one record and data-set number (keywords). Item data are raw bytes; as text they are
// taken byte for byte (UTF-8 on this platform).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

class TVXStream;

class TVXIPTCInfoList {
public:
  int Count() const { return static_cast<int>(fItems.size()); }
  void Clear();
  void Assign(const TVXIPTCInfoList* Source);  // nothing when Source is null

  int AddStringItem(int ARecordNumber, int ADataSet, const std::string& Value);
  void InsertStringItem(int Index, int ARecordNumber, int ADataSet, const std::string& Value);
  int AddBufferItem(int ARecordNumber, int ADataSet, int BufferLength, const void* Buffer);
  int IndexOf(int ARecordNumber, int ADataSet) const;  // -1 when none
  void DeleteItem(int Index);

  std::string GetStrings(int Index) const;  // empty out of range
  void SetStrings(int Index, const std::string& Value);
  const uint8_t* GetItemData(int Index) const;  // null out of range
  int GetItemLength(int Index) const;           // 0 out of range
  int GetRecordNumber(int Index) const;
  void SetRecordNumber(int Index, int Value);
  int GetDataSet(int Index) const;
  void SetDataSet(int Index, int Value);

  // Parses a bare run of IIM data sets or a Photoshop resource block ("Photoshop 3.0" ... 8BIM
  // resource 1028); true when at least one item was loaded. Leaves UserChanged false.
  bool LoadFromStandardBuffer(const void* Buffer, int BufferLength);
  // The standard form LoadFromStandardBuffer reads: a bare run of IIM data sets in the list's
  // order (0x1C, record, data set, 16-bit length; an extended 32-bit length past 32767 bytes).
  // Items whose record or data-set number does not fit a byte are left out.
  std::vector<uint8_t> SaveToStandardBuffer() const;
  // The list's own stream form: 32-bit 0, 32-bit count, then per item record number, data set
  // and length (32-bit little-endian each) followed by the data.
  void SaveToStream(TVXStream& Stream) const;
  void LoadFromStream(TVXStream& Stream);

  // True after any change made through the list's operations since the last standard load.
  bool UserChanged() const { return fUserChanged; }
  void SetUserChanged(bool v) { fUserChanged = v; }

  // Same items in the same order (UserChanged is not compared).
  bool operator==(const TVXIPTCInfoList& o) const { return fItems == o.fItems; }

private:
  struct TItem {
    int32_t RecordNumber = 0, DataSet = 0;
    std::vector<uint8_t> Data;
    bool operator==(const TItem&) const = default;
  };
  bool Valid(int Index) const { return Index >= 0 && Index < Count(); }
  std::vector<TItem> fItems;
  bool fUserChanged = false;
};

}  // namespace vx
