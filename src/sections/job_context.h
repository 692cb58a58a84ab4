#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/device_bridge.h"
#include "bridge/job_control.h"
#include "bridge/step_outcome.h"
#include "sections/record_plan.h"
#include "store/record_store.h"

// What a job's worker may use: copies made when the job starts, handed over as constants. The
// worker gets no section and no control, so it cannot reach the window.

namespace Vorda {

struct JobContext {
  DeviceBridge device;  // holds nothing but the app folder's name
  std::string localDataFolder;
  ChosenRecord record;  // the record chosen when the job started
  // The data folder's owner, shared with the window: it may be asked from any thread.
  std::shared_ptr<RecordStore> store;
};

// Asks the device for its app folder, then takes `step` there; a folder the device does not
// tell is the outcome instead.
StepOutcome InDeviceAppFolder(const JobContext& context, const JobControl& job,
                              const std::function<StepOutcome(const std::string&)>& step);

// Pulls the record's files and notes each one that arrived in the data folder's origin book
// as `recordFile`'s, from the job's device, so later jobs know what the folder holds. The
// files that did not arrive are in `missed`, the ones that did in `pulled`.
StepOutcome PullRecordFiles(const JobContext& context, const std::vector<Transfer>& pulls,
                            const std::string& recordFile, const JobControl& job,
                            MissedFiles& missed, std::vector<PulledFile>& pulled);
// The notes of PullRecordFiles for files already pulled.
void NotePulledFiles(const JobContext& context, const std::vector<PulledFile>& pulled,
                     const std::string& recordFile, const JobControl& job);

}  // namespace Vorda
