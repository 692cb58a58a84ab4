#include <string>

#include "app/configurator_app.h"
#include "sections/configurator.h"

namespace Vorda {

namespace {
const std::string kAppDataFolder = "app_data";
}

void VordaARAppConfiguratorApp::OnCopyAppDataToDevice(wxCommandEvent&) {
  const std::string deviceFolder = m_configurator->GetDeviceAppFolder();
  if (deviceFolder.empty()) return;
  m_configurator->PushToDevice(kAppDataFolder, deviceFolder);
}

void VordaARAppConfiguratorApp::OnDeleteAppDataFromDevice(wxCommandEvent&) {
  const std::string deviceFolder = m_configurator->GetDeviceAppFolder();
  if (deviceFolder.empty()) return;
  m_configurator->RemoveDeviceFolder(deviceFolder + "/" + kAppDataFolder);
}

}  // namespace Vorda
