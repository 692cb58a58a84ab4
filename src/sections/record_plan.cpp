#include "sections/record_plan.h"

#include "sections/record_description.h"
#include "store/data_paths.h"

namespace Vorda {

namespace {

void AddPull(RecordPlan& plan, const RecordFileEntry& entry, const std::string& localDataFolder) {
  if (entry.devicePath.empty()) return;
  // The local name comes from the device: one that names a folder, or that no line of a
  // message could show whole, is not fetched at all.
  if (std::string refusal = LocalFileNameRefusal(entry.fileName); !refusal.empty()) {
    plan.pulls.push_back({entry.devicePath, {}, std::move(refusal), {}});
    return;
  }
  plan.pulls.push_back({entry.devicePath,
                        LocalDataFile::Below(localDataFolder, entry.fileName).Path(), {},
                        localDataFolder});
}

// The local name is not tested here: deleting needs just the device path, so a file refused for
// fetching is still planned for removal.
void AddRemoval(RecordPlan& plan, const RecordFileEntry& entry) {
  if (!entry.devicePath.empty()) plan.removals.push_back(entry.devicePath);
}

}  // namespace

RecordPlan PlanRecord(const std::vector<std::string>& lines, const VideoKeys& videoKeys,
                      const std::string& localDataFolder) {
  RecordPlan plan;
  for (const std::string& line : lines) {
    RecordFileEntry entry;
    if (MatchRecordKey(videoKeys.blob, line, entry)) {
      plan.blobParts.push_back(entry);
      continue;
    }
    if (MatchRecordKey(videoKeys.supp, line, entry)) {
      plan.suppParts.push_back(entry);
      continue;
    }
    // A match writes straight into the key's slot, so a later line with the same key replaces an
    // earlier one.
    for (std::size_t i = 0; i < kSensorCount; ++i)
      if (MatchRecordKey(kSensorKeys[i], line, plan.sensors[i])) break;
  }
  for (const RecordFileEntry& part : plan.blobParts) AddPull(plan, part, localDataFolder);
  for (const RecordFileEntry& part : plan.suppParts) AddPull(plan, part, localDataFolder);
  // Has to be taken before the sensors are added: two blob and two supplementary parts with paths
  // give 4, so pulls 0 to 3 are video. Entries with an empty path are not counted.
  plan.videoPartPulls = plan.pulls.size();
  for (const RecordFileEntry& sensor : plan.sensors) AddPull(plan, sensor, localDataFolder);
  for (const RecordFileEntry& part : plan.blobParts) AddRemoval(plan, part);
  for (const RecordFileEntry& part : plan.suppParts) AddRemoval(plan, part);
  plan.videoPartRemovals = plan.removals.size();
  for (const RecordFileEntry& sensor : plan.sensors) AddRemoval(plan, sensor);
  return plan;
}

}  // namespace Vorda
