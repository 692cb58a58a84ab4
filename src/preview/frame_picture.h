#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "preview/record_frames.h"

// One frame of a recording as a picture small enough for the preview: TurboJPEG scales while
// it decodes (an eighth of a 1920x1080 frame costs a fraction of the full decode), the caller
// scales the rest of the way.

namespace Vorda {

struct FramePicture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // width * height * 3, top-down
  std::string problem;             // non-empty: not decodable, in words
};

// A frame's data larger than this is taken for damage, not read: a length field of a damaged
// blob may say anything up to 2^64.
inline constexpr std::uint64_t kMaxPreviewFrameBytes = 64ull * 1024 * 1024;

// The blob files a preview reads from, opened when first needed and kept open, one per blob.
class FrameBlobFiles {
public:
  Platform::File& Open(const std::vector<std::string>& blobs, std::size_t blob);
  void CloseAll() { m_files.clear(); }

private:
  std::vector<Platform::File> m_files;
};

// Reads the frame at `position` (in the merge's order) and decodes it at the largest of
// TurboJPEG's scales, no larger than the frame itself, whose picture fits in maxWidth x
// maxHeight (the smallest scale when none fits). A frame that decodes with a warning (damaged,
// the library fills in what it cannot read) is shown; one that cannot be read or decoded
// comes back as a problem, "Frame N …" with N counted from 1 in the merge's order.
FramePicture DecodeFramePicture(const RecordFrames& frames, std::size_t position, int maxWidth,
                                int maxHeight);
// The same with blob files kept open between calls.
FramePicture DecodeFramePicture(const RecordFrames& frames, std::size_t position, int maxWidth,
                                int maxHeight, FrameBlobFiles& files);

// The decode of the frame at `position` from its data in memory, as above; every frame is
// judged on its own, whatever frames were decoded before it.
FramePicture DecodeFrameData(std::size_t position, const unsigned char* data, std::size_t size,
                             int maxWidth, int maxHeight);

// The size TurboJPEG decodes a width x height picture at to fit the box, as described above.
struct PictureSize {
  int width = 0;
  int height = 0;
};
PictureSize FittedDecodeSize(int width, int height, int maxWidth, int maxHeight);

}  // namespace Vorda
