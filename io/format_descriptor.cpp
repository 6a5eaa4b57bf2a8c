/*
 * Finds a format's descriptor by id and hands out single fields of it: the parameter prefix and
 * the built-in read, write, multi-image write and layer-read functions. Each accessor goes through
 * VXFormatDescriptorOf, so an id with no descriptor gives null.
 */
#include "io/format_descriptor.h"

namespace vx {

const TVXFormatDescriptor* VXFormatDescriptorOf(int32_t FileType) {
  if (FileType == fftUnknown) return nullptr;
  const TVXFormatDescriptor* any = nullptr;
  // A named descriptor returns at once; the first unnamed match is kept as the fallback, so for
  // unnamed, unnamed, named rows of one id the third is returned.
  for (const TVXFormatDescriptor* d : VXFormatDescriptors()) {
    if (d->FileType != FileType) continue;
    if (d->FullName) return d;
    if (!any) any = d;
  }
  return any;
}

const char* VXFormatParamPrefix(int32_t FileType) {
  const TVXFormatDescriptor* d = VXFormatDescriptorOf(FileType);
  return d ? d->ParamPrefix : nullptr;
}

TVXReadImageStream VXBuiltinReadFunction(int32_t FileType) {
  const TVXFormatDescriptor* d = VXFormatDescriptorOf(FileType);
  return d ? d->Read : nullptr;
}

TVXWriteImageStream VXBuiltinWriteFunction(int32_t FileType) {
  const TVXFormatDescriptor* d = VXFormatDescriptorOf(FileType);
  return d ? d->Write : nullptr;
}

TVXWriteImagesStream VXBuiltinWriteImagesFunction(int32_t FileType) {
  const TVXFormatDescriptor* d = VXFormatDescriptorOf(FileType);
  return d ? d->WriteImages : nullptr;
}

TVXReadLayersStream VXBuiltinReadLayersFunction(int32_t FileType) {
  const TVXFormatDescriptor* d = VXFormatDescriptorOf(FileType);
  return d ? d->ReadLayers : nullptr;
}

}  // namespace vx
