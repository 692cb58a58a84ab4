#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "video/frame_order.h"

// Where each frame of a recording lies, in the merge's order, for a preview that shows any of
// them at once: only the frame tables and the length fields are read, never a frame's data, so
// a ten-minute recording is listed in a moment and costs one small entry a frame.

namespace Vorda {

// One frame's place, kept small: a listing holds one for every frame of the recording.
struct RecordFrame {
  // The "Timestamp" field stands for no time when it is this (no column, or not a number).
  static constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

  std::uint64_t dataOffset = 0;  // of the JPEG bytes (after the 8-byte length field)
  std::uint64_t length = 0;      // of the JPEG bytes
  std::int64_t time = kNoTime;   // "Timestamp" column, ms
  std::int32_t index = 0;        // ImageIndex, which the order reads as 32 bits
  std::uint32_t blob = 0;        // into RecordFrames::blobs

  std::optional<std::int64_t> Timestamp() const {
    return time == kNoTime ? std::nullopt : std::optional<std::int64_t>(time);
  }
};

// A frame table that was not listed whole, and why.
struct DamagedTable {
  std::string path;  // the local path as the plan names it
  std::string why;   // "lists more frames than its blob can hold"
  bool operator==(const DamagedTable&) const = default;
};

// A frame is at least its length field: a table whose lines would give more frames than its
// blob has room for (its size / this) names frames that cannot all be there, and is damaged.
inline constexpr std::uint64_t kSmallestFrameBytes = kFrameLengthFieldSize;

struct RecordFrames {
  std::vector<std::string> blobs;    // the files the frames are read from
  std::vector<RecordFrame> frames;   // in the merge's order
  std::vector<std::string> missing;  // video part files the record names that are not here
                                     // (local paths as the plan names them); looked for only
                                     // when the frames come from the parts
  // Tables whose frames stop at a damaged line, or that claim more frames than their blob
  // can hold (none of theirs are listed then).
  std::vector<DamagedTable> damaged;
  bool fromMergedBlob = false;
};

// From the merged pair when both exist and its table reads to the end (every frame whole in
// the blob); otherwise from the parts that are here, in the merge's order, naming the missing
// ones and the damaged tables.
RecordFrames ReadRecordFrames(const std::vector<VideoPartFiles>& parts,
                              const std::string& mergedBlob, const std::string& mergedSupp);

}  // namespace Vorda
