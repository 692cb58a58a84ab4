#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "video/frame_order.h"

// Where each frame of a recording lies, in the merge's order, for a preview that shows any of
// them at once: only the frame tables and the length fields are read, never a frame's data, so
// a ten-minute recording is listed in a moment and costs one small entry a frame.

namespace Vorda {

struct RecordFrame {
  std::int64_t index = 0;                 // ImageIndex
  std::optional<std::int64_t> timestamp;  // "Timestamp" column, ms; none when the table has
                                          // none or the field is not a number
  std::size_t blob = 0;                   // into RecordFrames::blobs
  std::uint64_t dataOffset = 0;           // of the JPEG bytes (after the 8-byte length field)
  std::uint64_t length = 0;               // of the JPEG bytes
};

struct RecordFrames {
  std::vector<std::string> blobs;    // the files the frames are read from
  std::vector<RecordFrame> frames;   // in the merge's order
  std::vector<std::string> missing;  // video part files the record names that are not here
                                     // (local paths as the plan names them); looked for only
                                     // when the frames come from the parts
  bool fromMergedBlob = false;
};

// From the merged pair when both exist and its table reads to the end (every frame whole in
// the blob); otherwise from the parts that are here, in the merge's order, naming the missing
// ones.
RecordFrames ReadRecordFrames(const std::vector<VideoPartFiles>& parts,
                              const std::string& mergedBlob, const std::string& mergedSupp);

}  // namespace Vorda
