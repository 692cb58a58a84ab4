/*
 * Passes the window's device storage calls on to `m_device`, with the caller's job control, and
 * hands its results back unchanged. The one method that joins two steps looks up the application
 * folder first and gives it to a step supplied by the caller.
 */
#include <string>

#include "sections/configurator.h"

namespace Vorda {

std::string vrcConfiguratorBase::GetDeviceAppFolder(StepOutcome& outcome,
                                                    const JobControl& job) const {
  return m_device.AppFolder(job, outcome);
}

// The step runs only if the lookup gives a folder, and its outcome is then the one returned. With
// an empty folder the step is skipped and the caller gets what the lookup wrote into `outcome`.
StepOutcome vrcConfiguratorBase::InDeviceAppFolder(
    const JobControl& job, const std::function<StepOutcome(const std::string&)>& step) const {
  StepOutcome outcome = StepOutcome::Success();
  const std::string deviceFolder = GetDeviceAppFolder(outcome, job);
  return deviceFolder.empty() ? outcome : step(deviceFolder);
}

StepOutcome vrcConfiguratorBase::PushToDevice(const std::string& localPath,
                                              const std::string& devicePath,
                                              const JobControl& job) const {
  return m_device.Push(localPath, devicePath, job);
}

StepOutcome vrcConfiguratorBase::PushFileToDeviceFolder(const std::string& fileName,
                                                        const std::string& deviceFolder,
                                                        const JobControl& job) const {
  // The name serves as both local path and device name: `a.txt` with folder `/x/y` goes to
  // `/x/y/a.txt`. The folder therefore comes without a trailing slash.
  return m_device.Push(fileName, deviceFolder + "/" + fileName, job);
}

StepOutcome vrcConfiguratorBase::PullFromDevice(const std::string& devicePath,
                                                const std::string& localPath,
                                                const JobControl& job,
                                                PullCounter* counter) const {
  return m_device.Pull(devicePath, localPath, job, counter);
}

StepOutcome vrcConfiguratorBase::RemoveDeviceFile(const std::string& devicePath,
                                                  const JobControl& job) const {
  return m_device.RemoveFile(devicePath, job);
}

StepOutcome vrcConfiguratorBase::RemoveDeviceFolder(const std::string& devicePath,
                                                    const JobControl& job) const {
  return m_device.RemoveFolder(devicePath, job);
}

}  // namespace Vorda
