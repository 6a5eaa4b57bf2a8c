#pragma once
// Helpers shared by the parameters-record tests: a record with every meta-information group
// filled, a snapshot of all property texts, and a generic "some other valid value" for any
// property so that every field can be changed without listing them all again.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "io/io_params.h"

namespace vx::testing_params {

// A minimal valid ICC header of Size bytes (declared size Size, "acsp" at offset 36).
inline std::vector<uint8_t> IccProfile(uint32_t Size = 132, uint8_t Fill = 0) {
  std::vector<uint8_t> p(Size, Fill);
  p[0] = uint8_t(Size >> 24);
  p[1] = uint8_t(Size >> 16);
  p[2] = uint8_t(Size >> 8);
  p[3] = uint8_t(Size);
  p[36] = 'a';
  p[37] = 'c';
  p[38] = 's';
  p[39] = 'p';
  return p;
}

// Fills every meta-information group, the dictionary, the colour map and the owned objects.
inline void FillMeta(TIOParams& p) {
  p.ImagingAnnot()->LoadFromBuffer("imaging", 7);
  p.VantrixAnnot().LoadFromBuffer("objects", 7);
  TVXDICOMTag seqItem{0x0008, 0x1150, "UI", {'1', '.', '2'}, {}};
  TVXDICOMTags item;
  item.Tags.push_back(seqItem);
  p.DICOM_Tags().Tags.push_back(TVXDICOMTag{0x0010, 0x0010, "PN", {'D', 'o', 'e'}, {}});
  p.DICOM_Tags().Tags.push_back(TVXDICOMTag{0x0008, 0x1140, "SQ", {}, {item}});
  p.SetDICOM_RescaleIntercept(-1024);
  p.SetDICOM_RescaleSlope(2.5);
  p.SetDICOM_WindowCenter(40);
  p.SetDICOM_WindowWidth(400);
  p.SetEXIF_HasEXIFData(true);
  p.SetEXIF_Make("Maker");
  p.SetEXIF_ExposureTime(0.01);
  p.EXIF_MakerNote().Data = {1, 2, 3};
  p.EXIF_MakerNote().DataPosition = 99;
  p.EXIF_Bitmap()->Allocate(3, 2, vx24RGB);
  p.EXIF_Bitmap()->SetPixels_vx24RGB(1, 1, CreateRGB(10, 20, 30));
  const auto icc = IccProfile(140, 7);
  p.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size());
  p.DefaultICCProfile()->LoadFromBuffer(icc.data(), 130);  // declared size above the data: invalid
  p.OutputICCProfile()->SetApplied(true);
  p.IPTC_Info().AddStringItem(2, 120, "caption");
  p.IPTC_Info().AddStringItem(2, 25, "kw1");
  p.JPEG_MarkerList().AddMarker(JPEG_COM, "comment", 7);
  p.JPEG_MarkerList().AddMarker(JPEG_APP2, "ICC_PROFILE", 11);
  p.SetXMP_Info("<x:xmpmeta/>");
  p.SetGIF_Comments({"gif comment"});
  p.SetPNG_TextKeys({"Title"});
  p.SetPNG_TextValues({"A title"});
  p.SetPXM_Comments({"pxm"});
  p.SetTIFF_DocumentName("doc");
  p.SetTIFF_ImageDescription("desc");
  p.SetTIFF_PageName("page");
  p.SetTGA_Descriptor("tga id");
  p.SetTGA_Author("author");
  p.SetTGA_ImageName("job");
  p.SetVXN_Description("layers");
  p.SetPS_Title("ps");
  p.SetPDF_Title("t");
  p.SetPDF_Author("a");
  p.SetPDF_Subject("s");
  p.SetPDF_Keywords("k");
  p.SetPDF_Creator("c");
  p.SetPDF_Producer("p");
  p.SetRAW_Camera("Cam");
  p.SetWIC_CodecName("n");
  p.SetWIC_CodecAuthor("a");
  p.SetWIC_CodecVersion("v");
  p.SetTIFF_PhotoshopImageResources({8, 'B', 'I', 'M'});
  p.SetTIFF_PhotoshopImageSourceData({1});
  p.Dict().Insert("Text", std::string("value"));
  p.Dict().Insert("Int", int64_t(-5));
  p.Dict().Insert("Real", 0.25);
  p.Dict().Insert("Flag", true);
  p.SetColorMap({CreateRGB(1, 2, 3), CreateRGB(4, 5, 6)});
}

// Every property text by key.
inline std::map<std::string, std::string> Snapshot(const TIOParams& p) {
  std::map<std::string, std::string> m;
  for (const std::string& k : TIOParams::PropertyNames()) m[k] = p.GetProperty(k);
  return m;
}

// Keys whose text differs between two snapshots.
inline std::vector<std::string> ChangedKeys(const std::map<std::string, std::string>& a,
                                            const std::map<std::string, std::string>& b) {
  std::vector<std::string> r;
  for (const auto& [k, v] : a)
    if (b.at(k) != v) r.push_back(k);
  return r;
}

// Keys derived from others (never written directly) or not writable.
inline bool IsDerivedKey(const std::string& k) {
  return k == "FILETYPESTR" || k == "IMAGEINFOSTR" || k == "IMAGEDELAYTIME" ||
         (k.size() > 3 && k.compare(k.size() - 3, 3, "STR") == 0);
}

// A valid text for property Key that differs from Current, in the canonical form GetProperty
// gives back; Salt varies the choice between records.
inline std::string OtherValue(TIOParams& probe, const std::string& Key, const std::string& Current, int Salt) {
  std::vector<std::string> candidates;
  if (Current == "True" || Current == "False") {
    candidates = {Current == "True" ? "False" : "True"};
  } else if (!Current.empty() && Current[0] == '#') {
    candidates = {Salt ? "#A1B2C3" : "#123456", "#654321"};
  } else if (Current.size() == 19 && Current[4] == '-' && Current[13] == ':') {
    candidates = {Salt ? "2010-11-12 13:14:15" : "2001-02-03 04:05:06"};
  } else if (Current.find(',') != std::string::npos) {
    const bool sizes = Current.find('x') != std::string::npos;
    const size_t n = std::count(Current.begin(), Current.end(), ',') + 1;
    for (const char* item : {"3", "4"}) {
      std::string v;
      for (size_t i = 0; i < n; ++i) v += std::string(i ? "," : "") + (sizes ? std::string(item) + "x" + item : item);
      candidates.push_back(v);
    }
  } else {
    candidates = {std::to_string(1 + Salt), "1", "0", "2", "3", "0.5", "7.25",
                  "text-" + Key + std::to_string(Salt)};
  }
  for (const std::string& c : candidates) {
    if (c == Current) continue;
    const std::string before = probe.GetProperty(Key);
    if (probe.SetProperty(Key, c) && probe.GetProperty(Key) == c) {
      probe.SetProperty(Key, before);
      return c;
    }
  }
  ADD_FAILURE() << "no other value found for " << Key << " (current \"" << Current << "\")";
  return Current;
}

// Gives every writable, non-derived property of p a value other than its current one; returns
// what was written, by key.
inline std::map<std::string, std::string> MutateAll(TIOParams& p, int Salt = 0) {
  std::map<std::string, std::string> written;
  for (const std::string& k : TIOParams::PropertyNames()) {
    if (IsDerivedKey(k) || k == "COLORMAPCOUNT") continue;
    const std::string v = OtherValue(p, k, p.GetProperty(k), Salt);
    EXPECT_TRUE(p.SetProperty(k, v)) << k;
    written[k] = v;
  }
  return written;
}

}  // namespace vx::testing_params
