// Detection of camera raw files: a signature check on the first bytes, then LibRaw's
// identification for the streams that pass it. Only streams no other test recognised come here,
// and of those only the ones that begin like a raw container are read further.
#include <cstring>

#include "codecs/camera_raw/raw_reader.h"
#include "codecs/camera_raw/raw_session.h"

namespace vx {

namespace {

struct TRawSignature {
  int Offset;
  const char* Bytes;
  int Length;
};

// The containers LibRaw identifies by their first bytes: TIFF-like files in either byte order
// (DNG, NEF, CR2, ARW, ORF, RW2, PEF, CRW, IIQ and most others), Fuji RAF, Minolta MRW, Sigma
// X3F, Canon CR3, and a few video-camera and phone formats.
constexpr TRawSignature kSignatures[] = {
    {0, "II", 2},       {0, "MM", 2},       {0, "FUJIFILM", 8}, {0, "\0MRM", 4},
    {0, "FOVb", 4},     {4, "ftypcrx ", 8}, {0, "ARRI", 4},     {0, "XPDS", 4},
    {0, "NOKIARAW", 8}, {0, "RIFF", 4},
};

bool SignatureMatches(const uint8_t* Head, int64_t Count) {
  for (const TRawSignature& s : kSignatures)
    if (Count >= s.Offset + s.Length && std::memcmp(Head + s.Offset, s.Bytes, size_t(s.Length)) == 0) return true;
  return false;
}

}  // namespace

bool VXRawEngineAccepts(TVXStream& Stream) {
  int64_t entry = -1;
  bool accepted = false;
  try {
    entry = Stream.Position();
    uint8_t head[16] = {};
    const int64_t n = Stream.Read(head, sizeof head);
    Stream.Seek(entry, soBeginning);
    if (SignatureMatches(head, n)) {
      TVXRawSession session;
      accepted = session.Open(Stream) && session.Data().idata.raw_count > 0;
    }
  } catch (...) {
    accepted = false;
  }
  try {
    if (entry >= 0) Stream.Seek(entry, soBeginning);
  } catch (...) {
  }
  return accepted;
}

}  // namespace vx
