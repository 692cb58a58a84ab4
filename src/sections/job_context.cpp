#include "sections/job_context.h"

namespace Vorda {

StepOutcome InDeviceAppFolder(const JobContext& context, const JobControl& job,
                              const std::function<StepOutcome(const std::string&)>& step) {
  StepOutcome outcome = StepOutcome::Success();
  const std::string deviceFolder = context.device.AppFolder(job, outcome);
  return deviceFolder.empty() ? outcome : step(deviceFolder);
}

}  // namespace Vorda
