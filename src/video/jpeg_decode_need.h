#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// What decoding a JPEG frame will make the library allocate, read from the frame's header
// before anything is decoded. A frame in several scans (progressive, or sequential with its
// components in scans of their own) is decoded through a buffer of all its DCT coefficients,
// two bytes for each of the picture's samples at its full size, whatever the scale the picture
// is decoded at: a few hundred bytes of a damaged frame announcing 30000x30000 would take the
// library 5 GB. A frame in one scan is decoded a row of blocks at a time and costs no more
// than the picture it is decoded into, which each decoder bounds on its own.

namespace Vorda {

// The most the coefficients of one frame may take, for the preview and blob2bmp alike: a
// 4:4:4 progressive frame of 22 megapixels, a 4:2:0 one of 44 (a 4K camera frame takes at
// most 48 MiB). The library would take this for each decoder thread, with the picture on top.
inline constexpr std::uint64_t kMaxJpegCoefficientBytes = 128ull << 20;

struct JpegDecodeNeed {
  int width = 0;
  int height = 0;
  bool severalScans = false;
  // The coefficient buffer of a frame in several scans; 0 for one scan.
  std::uint64_t coefficientBytes = 0;
};

// The need of the frame, or nullopt with `why` (the library's words) when its header cannot
// be read.
std::optional<JpegDecodeNeed> ReadJpegDecodeNeed(const unsigned char* data, std::size_t size,
                                                 std::string& why);

// "a 9000x9000 picture in several scans, which would take 464 MiB to decode": how the
// decoders' messages name a frame refused for its need.
std::string DescribeJpegDecodeNeed(const JpegDecodeNeed& need);

}  // namespace Vorda
