// The holders a parameters record owns: the dictionary, ICC profiles, JPEG markers, the IPTC list
// with its buffer parser and stream form, and the record's IPTC text accessors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exception.h"
#include "base/stream.h"
#include "io/io_params.h"
#include "io/io_params_test_util.h"

using namespace vx;
using namespace vx::testing_params;

namespace {

// ---- dictionary -------------------------------------------------------------------------------

TEST(IoParamsDictionary, KeysIgnoreCaseAndKeepTheirFirstSpellingAndPlace) {
  // Inserting "AUTHOR" over "Author" replaces the value but keeps the first spelling and its first
  // place, so Count stays 2 and Keys lists "Author" before "count". Lookups by any case find the
  // entry; a missing key gives a null pointer, or the supplied fallback text from GetString.
  TVXDictionary d;
  d.Insert("Author", std::string("Ann"));
  d.Insert("count", int64_t(3));
  d.Insert("AUTHOR", std::string("Bob"));  // replaces
  EXPECT_EQ(d.Count(), 2);
  EXPECT_EQ(d.GetString("author"), "Bob");
  EXPECT_EQ(d.Keys(), (std::vector<std::string>{"Author", "count"}));
  EXPECT_TRUE(d.Exists("COUNT"));
  EXPECT_EQ(d.Get("missing"), nullptr);
  EXPECT_EQ(d.GetString("missing", "dflt"), "dflt");
}

// GetString turns each stored kind into text: integers in decimal, the double 0.1 in its short
// form, booleans as "False" or "True", strings as they are. Get returns a pointer to the stored
// variant, so std::get reads the typed value.
TEST(IoParamsDictionary, ValuesAsText) {
  TVXDictionary d;
  d.Insert("i", int64_t(-42));
  d.Insert("d", 0.1);
  d.Insert("b", false);
  d.Insert("s", std::string("x"));
  EXPECT_EQ(d.GetString("i"), "-42");
  EXPECT_EQ(d.GetString("d"), "0.1");
  EXPECT_EQ(d.GetString("b"), "False");
  EXPECT_EQ(d.GetString("s"), "x");
  ASSERT_NE(d.Get("i"), nullptr);
  EXPECT_EQ(std::get<int64_t>(*d.Get("i")), -42);
}

// Enough keys to spread over many buckets. Equality ignores insertion order and key case, so a and
// b match although b was filled backwards in upper case.
TEST(IoParamsDictionary, ManyKeysAcrossBucketsRemoveAndCompare) {
  TVXDictionary a, b;
  for (int i = 0; i < 500; ++i) a.Insert("key" + std::to_string(i), int64_t(i));
  for (int i = 499; i >= 0; --i) b.Insert("KEY" + std::to_string(i), int64_t(i));
  EXPECT_EQ(a.Count(), 500);
  EXPECT_TRUE(a == b);  // same keys and values, any order and spelling
  // Removing the even indexes 0, 2, ..., 498 takes away 250 keys; a second Remove of key0 reports
  // false because nothing matches.
  for (int i = 0; i < 500; i += 2) EXPECT_TRUE(a.Remove("Key" + std::to_string(i)));
  EXPECT_FALSE(a.Remove("key0"));
  EXPECT_EQ(a.Count(), 250);
  EXPECT_FALSE(a == b);
  // The remaining keys keep insertion order, so the first is key1 and the last is key499.
  const auto keys = a.Keys();
  ASSERT_EQ(keys.size(), 250u);
  EXPECT_EQ(keys.front(), "key1");
  EXPECT_EQ(keys.back(), "key499");
  b.Insert("key1", int64_t(-1));
  a.Clear();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_TRUE(a.Keys().empty());
}

// ---- ICC profile ------------------------------------------------------------------------------

TEST(IoParamsHolders, IccProfileValidity) {
  // IccProfile(200) builds a 200-byte profile whose header declares 200 bytes. Loading only 199 of
  // them, changing byte 36, passing fewer bytes than a header, or passing null all fail, and after
  // those failures the holder is empty again.
  TVXICC icc;
  EXPECT_TRUE(icc.IsEmpty());
  EXPECT_FALSE(icc.IsValid());
  auto good = IccProfile(200);
  EXPECT_TRUE(icc.LoadFromBuffer(good.data(), good.size()));
  EXPECT_EQ(icc.Raw(), good);
  EXPECT_FALSE(icc.LoadFromBuffer(good.data(), 199));  // declared size beyond the data
  auto badSig = IccProfile(200);
  badSig[36] = 'x';
  EXPECT_FALSE(icc.LoadFromBuffer(badSig.data(), badSig.size()));
  EXPECT_FALSE(icc.LoadFromBuffer(good.data(), 100));  // shorter than a header
  EXPECT_FALSE(icc.LoadFromBuffer(nullptr, 0));
  EXPECT_TRUE(icc.IsEmpty());
  icc.LoadSRGB();
  EXPECT_TRUE(icc.IsValid());
  EXPECT_TRUE(icc.IsSRGB());
  // Loading a different profile clears both the sRGB mark and the applied flag set just before.
  icc.SetApplied(true);
  icc.LoadFromBuffer(good.data(), good.size());
  EXPECT_FALSE(icc.IsSRGB());
  EXPECT_FALSE(icc.IsApplied());  // a new profile has not been applied
  icc.Clear();
  EXPECT_TRUE(icc.IsEmpty());
}

// ---- JPEG markers -----------------------------------------------------------------------------

TEST(IoParamsHolders, MarkerList) {
  // AddMarker returns the new index. After the inserts the order is COM, APP1 "Exif", APP2 "ICC1",
  // APP2 "ICC2", so IndexOf(JPEG_APP2) finds the first APP2 at index 2.
  TVXJPEGMarkerList m;
  EXPECT_EQ(m.AddMarker(JPEG_APP1, "Exif", 4), 0);
  EXPECT_EQ(m.AddMarker(JPEG_APP2, "ICC1", 4), 1);
  m.InsertMarker(0, JPEG_COM, "c", 1);
  m.InsertMarker(99, JPEG_APP2, "ICC2", 4);  // clamped to the end
  ASSERT_EQ(m.Count(), 4);
  EXPECT_EQ(m.MarkerType(0), JPEG_COM);
  EXPECT_EQ(m.IndexOf(JPEG_APP2), 2);
  EXPECT_EQ(m.IndexOf(JPEG_APP13), -1);
  EXPECT_EQ(m.MarkerData(1), (std::vector<uint8_t>{'E', 'x', 'i', 'f'}));
  // Out-of-range indexes give type 0, empty data, and a delete that removes nothing.
  EXPECT_EQ(m.MarkerType(9), 0);
  EXPECT_TRUE(m.MarkerData(-1).empty());
  m.DeleteMarker(9);
  EXPECT_EQ(m.Count(), 4);
  // ClearExcept drops every marker of another type and keeps the APP2 markers in their order.
  m.ClearExcept(JPEG_APP2);
  ASSERT_EQ(m.Count(), 2);
  EXPECT_EQ(m.MarkerData(0), (std::vector<uint8_t>{'I', 'C', 'C', '1'}));
  EXPECT_EQ(m.MarkerData(1), (std::vector<uint8_t>{'I', 'C', 'C', '2'}));
}

// ---- IPTC list --------------------------------------------------------------------------------

void AddDataSet(std::vector<uint8_t>& b, int rec, int ds, const std::string& text) {
  b.insert(b.end(), {0x1C, uint8_t(rec), uint8_t(ds), uint8_t(text.size() >> 8), uint8_t(text.size())});
  b.insert(b.end(), text.begin(), text.end());
}

// One data set 120 whose text holds a CR, then three data sets 25; the last carries two trailing
// NULs, which the readers are expected to drop ("gamma").
std::vector<uint8_t> IIMRun() {
  std::vector<uint8_t> b;
  AddDataSet(b, 2, 120, "A caption\rsecond line");
  AddDataSet(b, 2, 25, "alpha");
  AddDataSet(b, 2, 25, "beta");
  AddDataSet(b, 2, 25, std::string("gamma\0\0", 7));
  return b;
}

// Wraps the run in a Photoshop resource: signature, resource id, an empty name, then a four-byte
// size. Only the size's low byte is set, so the run must stay under 256 bytes; IIMRun's is 57.
std::vector<uint8_t> PhotoshopBlock(const std::vector<uint8_t>& iim) {
  const std::string head = std::string("Photoshop 3.0") + '\0' + "8BIM";
  std::vector<uint8_t> b(head.begin(), head.end());
  b.insert(b.end(), {0x04, 0x04, 0, 0, 0, 0, 0, uint8_t(iim.size())});  // id, empty name, size
  b.insert(b.end(), iim.begin(), iim.end());
  return b;
}

TEST(IoParamsIPTC, StandardBufferWithAndWithoutPhotoshopWrapper) {
  for (bool wrapped : {true, false}) {
    SCOPED_TRACE(wrapped);
    const auto buf = wrapped ? PhotoshopBlock(IIMRun()) : IIMRun();
    TIOParams p;
    // The wrapped and the bare buffer must yield the same four items, and a load does not count as
    // a user change.
    ASSERT_TRUE(p.IPTC_Info().LoadFromStandardBuffer(buf.data(), int(buf.size())));
    EXPECT_FALSE(p.IPTC_Info().UserChanged());
    ASSERT_EQ(p.IPTC_Info().Count(), 4);
    EXPECT_EQ(p.IPTC_Info().GetRecordNumber(0), 2);
    EXPECT_EQ(p.IPTC_Info().GetDataSet(0), 120);
    // Repeated data sets are joined with ", " and the trailing NULs of "gamma" are gone; the list
    // overload replaces whatever the list held, so "stale" disappears.
    EXPECT_EQ(p.ReadIPTCField(2, 25), "alpha, beta, gamma");
    EXPECT_EQ(p.ReadIPTCField(2, 120), "A caption second line");  // CR read as a blank
    EXPECT_EQ(p.IPTC_Photoshop(120), p.ReadIPTCField(2, 120));
    EXPECT_EQ(p.ReadIPTCField(2, 5), "");
    TVXStringList list{"stale"};
    p.ReadIPTCField(2, 25, list);
    EXPECT_EQ(list, (TVXStringList{"alpha", "beta", "gamma"}));
  }
}

TEST(IoParamsIPTC, ParserEdges) {
  TVXIPTCInfoList l;
  l.AddStringItem(1, 1, "old");
  // A failed load still clears the list, which is why the item added before is gone.
  EXPECT_FALSE(l.LoadFromStandardBuffer(nullptr, 0));
  EXPECT_EQ(l.Count(), 0);  // cleared first

  // Cutting three bytes leaves the fourth data set's declared length beyond the buffer; it is
  // dropped, the first three stay, and the load still succeeds.
  auto run = IIMRun();
  std::vector<uint8_t> cut(run.begin(), run.end() - 3);  // the last data set runs past the end
  EXPECT_TRUE(l.LoadFromStandardBuffer(cut.data(), int(cut.size())));
  EXPECT_EQ(l.Count(), 3);

  // Leading junk and the repeated 0x1C bytes are skipped until a marker is followed by a full data
  // set header.
  std::vector<uint8_t> padded = {'x', 'y', 0x1C, 0x1C, 0x1C};  // junk, then a run of markers
  padded.insert(padded.end(), {2, 5, 0, 2, 'h', 'i'});
  EXPECT_TRUE(l.LoadFromStandardBuffer(padded.data(), int(padded.size())));
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l.GetStrings(0), "hi");

  // A length whose top bit is set gives the byte count of the real length instead: here 0x80 0x04
  // means four length bytes follow, holding 3.
  std::vector<uint8_t> extended = {0x1C, 2, 120, 0x80, 0x04, 0, 0, 0, 3, 'a', 'b', 'c'};
  EXPECT_TRUE(l.LoadFromStandardBuffer(extended.data(), int(extended.size())));
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l.GetStrings(0), "abc");

  // The Photoshop signature without any resource block is refused, and UserChanged stays false.
  const auto noResource = std::string("Photoshop 3.0") + '\0' + "no block here";
  EXPECT_FALSE(l.LoadFromStandardBuffer(noResource.data(), int(noResource.size())));
  EXPECT_FALSE(l.UserChanged());
}

TEST(IoParamsIPTC, WritingFields) {
  TIOParams p;
  // Text is split at commas and each part is trimmed, so "a, b ,c" becomes three items; a second
  // write replaces the earlier items of that data set.
  p.WriteIPTCField(2, 25, "a, b ,c");
  TVXStringList kw;
  p.ReadIPTCField(2, 25, kw);
  EXPECT_EQ(kw, (TVXStringList{"a", "b", "c"}));
  p.WriteIPTCField(2, 25, "x,,y");  // replaces; empty parts store nothing
  p.ReadIPTCField(2, 25, kw);
  EXPECT_EQ(kw, (TVXStringList{"x", "y"}));

  // The count of 3 is the two keyword items x and y plus the one set through SetIPTC_Photoshop.
  p.SetIPTC_Photoshop(120, "caption");
  EXPECT_EQ(p.IPTC_Info().Count(), 3);
  p.IPTC_Info().SetUserChanged(false);
  p.WriteIPTCField(2, 120, "caption");  // equal: nothing changes
  EXPECT_FALSE(p.IPTC_Info().UserChanged());
  p.WriteIPTCField(2, 120, "new caption");
  EXPECT_TRUE(p.IPTC_Info().UserChanged());
  EXPECT_EQ(p.ReadIPTCField(2, 120), "new caption");
  // Empty text removes the item, and a second empty write is a no-op, leaving the two keyword
  // items.
  p.WriteIPTCField(2, 120, "");  // empty text removes the item
  EXPECT_EQ(p.IPTC_Info().IndexOf(2, 120), -1);
  p.WriteIPTCField(2, 120, "");  // and adds nothing when there is none
  EXPECT_EQ(p.IPTC_Info().Count(), 2);

  // Empty list entries store nothing, so two items are added; clearing data set 25 then removes x
  // and y, which brings the count back to 2.
  p.WriteIPTCField(2, 80, TVXStringList{"one", "", "two"});
  p.ReadIPTCField(2, 80, kw);
  EXPECT_EQ(kw, (TVXStringList{"one", "two"}));
  p.ClearIPTCField(2, 25);
  EXPECT_EQ(p.ReadIPTCField(2, 25), "");
  EXPECT_EQ(p.IPTC_Info().Count(), 2);
}

TEST(IoParamsIPTC, ListOperationsAndStreamForm) {
  TVXIPTCInfoList l;
  // InsertStringItem at 0 moves the string and buffer items to indexes 1 and 2.
  EXPECT_EQ(l.AddStringItem(2, 5, "title"), 0);
  const uint8_t raw[] = {0, 1, 2, 255};
  EXPECT_EQ(l.AddBufferItem(2, 200, 4, raw), 1);
  l.InsertStringItem(0, 1, 90, "utf8");
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.IndexOf(2, 200), 2);
  EXPECT_EQ(l.GetItemLength(2), 4);
  EXPECT_EQ(l.GetItemData(2)[3], 255);
  // Out-of-range indexes give null data, length 0 and empty text instead of failing.
  EXPECT_EQ(l.GetItemData(7), nullptr);
  EXPECT_EQ(l.GetItemLength(-1), 0);
  EXPECT_EQ(l.GetStrings(3), "");
  l.SetRecordNumber(0, 3);
  l.SetDataSet(0, 91);
  EXPECT_EQ(l.IndexOf(3, 91), 0);

  TVXMemoryStream s;
  l.SaveToStream(s);
  // The expected size is an 8-byte header, 12 bytes for each of the three items, and the payloads
  // "utf8", "title" and the raw buffer (4, 5 and 4 bytes): 57 in all.
  EXPECT_EQ(s.Size(), 8 + 3 * 12 + 4 + 5 + 4);
  s.SetPosition(0);
  TVXIPTCInfoList back;
  back.LoadFromStream(s);
  EXPECT_TRUE(back == l);

  TVXIPTCInfoList copy;
  // Assign copies the items, so deleting from the copy leaves l with three.
  copy.Assign(&l);
  copy.Assign(nullptr);  // no effect
  EXPECT_TRUE(copy == l);
  copy.DeleteItem(0);
  EXPECT_EQ(l.Count(), 3);

  // Dropping the last two bytes makes LoadFromStream run out of data and throw.
  TVXMemoryStream truncated;
  l.SaveToStream(truncated);
  truncated.SetSize(truncated.Size() - 2);
  truncated.SetPosition(0);
  EXPECT_THROW(back.LoadFromStream(truncated), EVXException);
}

}  // namespace
