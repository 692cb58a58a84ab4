#pragma once

#include <string>
#include <vector>

#include "bridge/device_identity.h"
#include "sections/background_jobs.h"
#include "sections/job_context.h"
#include "sections/record_plan.h"
#include "store/record_store.h"

// The work of the buttons under the list of recordings, over every recording selected at once:
// fetching what is not here whole, and freeing the device of what is safely kept here. Plans
// and questions are worked out on the window's thread from the descriptions; the jobs run on a
// worker with copies.

namespace Vorda {

// One selected recording: its description below the data folder ("log3.log") and its plan.
struct SelectedRecording {
  std::string description;
  RecordPlan plan;
  bool readable = true;  // the description could be read
};

SelectedRecording ReadSelectedRecording(const std::string& description, const VideoKeys& keys,
                                        const std::string& dataFolder);

// What "Obtain Selected" fetches: each recording's files that are not its own here, whole.
struct SelectedPulls {
  std::vector<Transfer> pulls;
  std::vector<std::string> owners;  // the recording of each pull
  std::size_t recordings = 0;
};

SelectedPulls PullsOfSelected(const std::vector<SelectedRecording>& selected,
                              const RecordStore& store, const DeviceIdentity& device);

// The one question before files that are another record's, another device's or changed are
// replaced; empty when there are none.
std::string ObtainSelectedQuestion(const SelectedPulls& pulls, const RecordStore& store,
                                   const DeviceIdentity& device);

JobEnd ObtainSelectedWork(const JobContext& context, const SelectedPulls& pulls,
                          const JobControl& job);

// One recording "Free Selected on Device" deletes on the device.
struct FreedRecording {
  std::string description;
  std::vector<std::string> removals;  // its data files
  std::string descriptionPath;        // where the device keeps the description; empty: the
                                      // app folder's, under the description's name
};

struct FreePlan {
  std::vector<FreedRecording> freed;
  // "log2.log: the film is not checked", one line per reason.
  std::vector<std::string> kept;
};

FreePlan PlanFree(const std::vector<SelectedRecording>& selected, const RecordStore& store,
                  const DeviceIdentity& device);
// The question naming what goes and what stays, and why.
std::string FreeQuestion(const FreePlan& plan);
// Nothing of the selection may be freed: why, for each.
std::string NothingToFreeText(const FreePlan& plan);

JobEnd FreeSelectedWork(const JobContext& context, const std::vector<FreedRecording>& freed,
                        const JobControl& job);

}  // namespace Vorda
