#include <string>

#include "bridge/adb_commands.h"
#include "bridge/safe_command_value.h"
#include "sections/configurator.h"
#include "sections/message_box.h"

namespace Vorda {

namespace {

// Paths handed to adb carry values that came from the device; one refused value keeps the
// whole command from running.
template <typename... Values>
bool AllSafe(const Values&... values) {
  return (IsSafeCommandValue(values) && ...);
}

}  // namespace

std::string vrcConfiguratorBase::GetDeviceAppFolder() const {
  const CapturedOutput output = AdbShellCapture(Adb::kEchoExternalStorage);
  if (output.size() == 1 && !output.front().empty() && IsSafeCommandValue(output.front())) {
    return output.front() + "/" + m_appFolderName;
  }
  ShowError(
      "Failed to obtain EXTERNAL_STORAGE variable.\n\n"
      "Check whether the device is connected and try again");
  return {};
}

void vrcConfiguratorBase::PushToDevice(const std::string& localPath,
                                       const std::string& devicePath) const {
  if (!AllSafe(localPath, devicePath)) return;
  RunCommand(Adb::Push(localPath, devicePath));
}

void vrcConfiguratorBase::PushFileToDeviceFolder(const std::string& fileName,
                                                 const std::string& deviceFolder) const {
  const std::string devicePath = deviceFolder + "/" + fileName;
  if (!AllSafe(fileName, devicePath)) return;
  RunCommand(Adb::Push(fileName, devicePath));
}

void vrcConfiguratorBase::PullFromDevice(const std::string& devicePath,
                                         const std::string& localPath) const {
  if (devicePath.empty() || localPath.empty()) return;
  if (!AllSafe(devicePath, localPath)) return;
  RunCommand(Adb::Pull(devicePath, localPath));
}

void vrcConfiguratorBase::RemoveDeviceFile(const std::string& devicePath) const {
  if (devicePath.empty() || !AllSafe(devicePath)) return;
  AdbShell(Adb::RemoveFileCommand(devicePath));
}

void vrcConfiguratorBase::RemoveDeviceFolder(const std::string& devicePath) const {
  if (devicePath.empty() || !AllSafe(devicePath)) return;
  AdbShell(Adb::RemoveFolderCommand(devicePath));
}

}  // namespace Vorda
