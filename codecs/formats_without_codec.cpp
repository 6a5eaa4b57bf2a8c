// The registry's rows that this build has no codec for, kept together: their names, extensions
// and content tests stand, so that files of these formats are named and recognised; a load or save
// of one fails with a reason (the registry's placeholders). A codec for one of them moves its
// descriptor into the codec's folder.
#include "io/format_descriptor.h"
#include "io/signatures.h"

namespace vx {

namespace {
constexpr TVXDetectStep kAVIDetect[] = {{180, &VXTestAVI}};
constexpr TVXDetectStep kWMFDetect[] = {{200, &VXTestWMF}};
constexpr TVXDetectStep kEMFDetect[] = {{210, &VXTestEMF}};
constexpr TVXDetectStep kVectorObjectsDetect[] = {{230, &VXTestVectorObjects}};
constexpr TVXDetectStep kLayersDetect[] = {{240, &VXTestLayers}};
constexpr TVXDetectStep kVectorAllDetect[] = {{250, &VXTestVectorAll}};
}  // namespace

// The raw bitmap of the library's own streams: no extension, no signature.
extern constinit const TVXFormatDescriptor kBMPRAWFormat = {
    .FileType = fftBMPRAW, .FullName = "Raw Bitmap", .Readable = true, .Writable = true};

extern constinit const TVXFormatDescriptor kWMFFormat = {
    .FileType = fftWMF, .FullName = "Windows Metafile", .Extensions = "WMF", .Readable = true, .Detect = kWMFDetect};

extern constinit const TVXFormatDescriptor kEMFFormat = {
    .FileType = fftEMF, .FullName = "Enhanced Metafile", .Extensions = "EMF", .Readable = true, .Detect = kEMFDetect};

extern constinit const TVXFormatDescriptor kPSFormat = {
    .FileType = fftPS, .FullName = "PostScript", .Extensions = "PS;EPS", .Writable = true};

extern constinit const TVXFormatDescriptor kPDFFormat = {
    .FileType = fftPDF, .FullName = "Adobe PDF", .Extensions = "PDF", .Writable = true};

extern constinit const TVXFormatDescriptor kVectorObjectsFormat = {
    .FileType = fftVectorObjects,
    .FullName = "Vector Objects File",
    .Extensions = "VXV",
    .Readable = true,
    .Writable = true,
    .Detect = kVectorObjectsDetect};

extern constinit const TVXFormatDescriptor kVectorAllFormat = {
    .FileType = fftVectorAll,
    .FullName = "Vector Advanced File",
    .Extensions = "ALL",
    .Readable = true,
    .Writable = true,
    .Detect = kVectorAllDetect};

extern constinit const TVXFormatDescriptor kLayersFormat = {
    .FileType = fftLayers,
    .FullName = "Vantrix Layers",
    .Extensions = "VXN;VANTRIX;LYR",
    .Readable = true,
    .Writable = true,
    .Detect = kLayersDetect};

extern constinit const TVXFormatDescriptor kSVGFormat = {
    .FileType = fftSVG, .FullName = "Scalable Vector Graphics", .Extensions = "SVG", .Writable = true};

// Registered with the library adapters, none of which reads it here.
extern constinit const TVXFormatDescriptor kDDSFormat = {
    .FileType = fftDDS,
    .FullName = "DirectDraw Surface",
    .Extensions = "DDS",
    .Readable = true,
    .Writable = true,
    .LibraryAdapter = true};

// AVI video has no registry row; detection still names it (the IO component refuses it by id).
extern constinit const TVXFormatDescriptor kAVIFormat = {.FileType = fftAVI, .Detect = kAVIDetect};

}  // namespace vx
