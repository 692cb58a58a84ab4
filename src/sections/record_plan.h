#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "bridge/device_bridge.h"
#include "sections/record_file_entry.h"

// What a chosen record's description says about its data files, worked out once when the
// record is chosen: obtaining, deleting and merging all read this one plan.

namespace Vorda {

// The description's keys for the two halves of a video part; empty while the window has no
// video section (then a description names no video).
struct VideoKeys {
  std::string blob;
  std::string supp;
};

// The description's keys of the four sensor files, in the order they are fetched.
inline constexpr const char* kSensorKeys[] = {"AccelerometerDataFile", "MagneticFieldDataFile",
                                              "GyroscopeDataFile", "CameraDataFile"};
inline constexpr std::size_t kSensorCount = std::size(kSensorKeys);

// The names of the merge's output for a record: prefix + identifier + "." + extension.
struct MergedNames {
  std::string blobPrefix;
  std::string blobExtension;
  std::string suppPrefix;
  std::string suppExtension;
};

struct RecordPlan {
  // The n-th blob part and the n-th supplementary part make one video part.
  std::vector<RecordFileEntry> blobParts;
  std::vector<RecordFileEntry> suppParts;
  // One for each key of kSensorKeys; empty where the description names none (the last line
  // with a key wins).
  RecordFileEntry sensors[kSensorCount];
  // Every file to fetch, video parts first: each lands in the local data folder under its own
  // name, or carries why it is not fetched.
  std::vector<Transfer> pulls;
  // Every device file to delete (the description itself is not among them), video parts first.
  std::vector<std::string> removals;
  // How many of the first pulls and removals are the video parts' files.
  std::size_t videoPartPulls = 0;
  std::size_t videoPartRemovals = 0;
  bool operator==(const RecordPlan&) const = default;
};

// Reads the description's lines: a line is a key, one blank and the value. Pure: looks at no
// file and no device.
RecordPlan PlanRecord(const std::vector<std::string>& lines, const VideoKeys& videoKeys,
                      const std::string& localDataFolder);

// The chosen record as a job takes it with it: its description file (relative to the data
// folder), its identifier and its plan. Empty file: no record is chosen.
struct ChosenRecord {
  std::string file;
  std::string name;
  RecordPlan plan;
  bool operator==(const ChosenRecord&) const = default;
};

}  // namespace Vorda
