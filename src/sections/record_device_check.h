#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sections/background_jobs.h"
#include "sections/job_context.h"

// Whether the chosen record's files are still on the device, and how big they are: as few adb
// runs as the device's shell command allows, as a job, so the device is asked by one worker
// at a time.

namespace Vorda {

struct DeviceCheckInput {
  std::vector<std::string> devicePaths;  // every file the description names
  std::string recordFile;                // the description the sizes are noted for
};

// The record's files as the job asks for them.
DeviceCheckInput DeviceCheckOf(const ChosenRecord& record);

// The job's work: its summary is the line to show.
JobEnd CheckOnDeviceWork(const JobContext& context, const DeviceCheckInput& input,
                         const JobControl& job);

}  // namespace Vorda
