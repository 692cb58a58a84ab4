#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "blob2bmp_report.h"
#include "blob_frames.h"
#include "video/jpeg_decode_need.h"

// The work of blob2bmp without its command line: reading a merged camera blob frame by frame
// and writing each JPEG frame as a numbered 24-bit BMP file. blob2bmp's main and the fuzz
// target of the frame reader share it, so what is fuzzed is what the tool runs.

namespace Blob2Bmp {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Settings {
  // Decoder threads; 0 means one per core.
  unsigned decoders = 0;
  // The progress lines and the summary (standard error while the frames go to standard
  // output).
  std::FILE* out = stdout;
  // The messages, each line beginning with "blob2bmp: ".
  std::FILE* err = stderr;
  // A camera frame is a few hundred kilobytes; a length beyond this comes from damaged data
  // and must not be allocated.
  std::uint64_t maxFrameBytes = 256ull << 20;
  // The same for the picture a JPEG header announces (65535 x 65535 would be 12 GiB).
  std::uint64_t maxBmpBytes = 256ull << 20;
  // What the library may allocate for the coefficients of a frame in several scans, beyond
  // the picture (a 563-byte progressive frame may announce 30000 x 30000).
  std::uint64_t maxCoefficientBytes = Vorda::kMaxJpegCoefficientBytes;
};

// Does what "blob2bmp BLOB PATTERN" does (see blob2bmp.cpp) and returns its exit status.
int ConvertBlob(const std::string& blobPath, const std::string& pattern,
                const Settings& settings = {});

}  // namespace Blob2Bmp
