#pragma once
// TVXImageList: the images of a file of several images (the frames of an animation, the pages of
// a document), each a bitmap with the parameters record that belongs to it alone. It is what the
// IO component loads every image of a file into (LoadImagesFromFile) and what it writes a file of
// several images from (SaveImagesToFile), so a loaded animation saved again keeps its frames.
//
// Which fields of an image's record a writer takes from it is the format's choice and is said
// by its writer: the per-image ones (an animation frame's delay, position and disposal, a page's
// name) come from the image's record, those of the whole file (an animation's loop count, the
// comments, the screen size) from the record the save is given (the IO component's
// ActiveParams). An image without a record of its own takes every field from the file's record.
#include <memory>
#include <vector>

#include "bitmap/bitmap.h"
#include "io/io_params.h"

namespace vx {

class TVXImageList {
public:
  struct TItem {
    std::shared_ptr<TVXBitmap> Bitmap;
    std::shared_ptr<TIOParams> Params;  // may be null
  };

  // Adds copies of Bitmap (with its alpha channel) and of Params.
  void Add(const TVXBitmap& Bitmap, const TIOParams& Params) {
    auto b = std::make_shared<TVXBitmap>();
    b->Assign(const_cast<TVXBitmap*>(&Bitmap));
    auto p = std::make_shared<TIOParams>();
    p->Assign(Params);
    fItems.push_back({std::move(b), std::move(p)});
  }
  // Adds the objects themselves, shared with the caller.
  void Add(std::shared_ptr<TVXBitmap> Bitmap, std::shared_ptr<TIOParams> Params = nullptr) {
    fItems.push_back({std::move(Bitmap), std::move(Params)});
  }
  int Count() const { return static_cast<int>(fItems.size()); }
  TItem& operator[](int Index) { return fItems[static_cast<size_t>(Index)]; }
  const TItem& operator[](int Index) const { return fItems[static_cast<size_t>(Index)]; }
  // The record whose per-image fields apply to image Index: its own, else FileParams.
  TIOParams& ParamsOf(int Index, TIOParams& FileParams) const {
    const auto& p = fItems[static_cast<size_t>(Index)].Params;
    return p ? *p : FileParams;
  }
  void Clear() { fItems.clear(); }

private:
  std::vector<TItem> fItems;
};

}  // namespace vx
