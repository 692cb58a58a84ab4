#include <string>

#include "app/configurator_app.h"
#include "sections/configurator.h"

namespace Vorda {

namespace {
const std::string kAppDataFolder = "app_data";
}

void VordaARAppConfiguratorApp::OnCopyAppDataToDevice(wxCommandEvent&) {
  if (m_configurator->CancelIfBusy(m_copyAppDataButton)) return;
  const vrcConfiguratorBase& configurator = *m_configurator;
  m_configurator->StartJob(
      m_copyAppDataButton, "Copying app_data, press to cancel", "Copying app_data to the device",
      [&configurator](const JobControl& job) {
        const auto push = [&](const std::string& deviceFolder) {
          return configurator.PushToDevice(kAppDataFolder, deviceFolder, job);
        };
        JobEnd end(configurator.InDeviceAppFolder(job, push));
        end.summary = kAppDataFolder + " copied to the device";
        return end;
      });
}

void VordaARAppConfiguratorApp::OnDeleteAppDataFromDevice(wxCommandEvent&) {
  if (m_configurator->CancelIfBusy(m_deleteAppDataButton)) return;
  const vrcConfiguratorBase& configurator = *m_configurator;
  m_configurator->StartJob(
      m_deleteAppDataButton, "Deleting app_data, press to cancel",
      "Deleting app_data on the device", [&configurator](const JobControl& job) {
        const auto remove = [&](const std::string& deviceFolder) {
          return configurator.RemoveDeviceFolder(deviceFolder + "/" + kAppDataFolder, job);
        };
        JobEnd end(configurator.InDeviceAppFolder(job, remove));
        end.summary = kAppDataFolder + " deleted on the device";
        return end;
      });
}

}  // namespace Vorda
