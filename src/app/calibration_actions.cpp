#include <string>

#include "app/configurator_app.h"
#include "sections/configurator.h"
#include "sections/document_actions.h"
#include "sections/message_box.h"

namespace Vorda {

void VordaARAppConfiguratorApp::OnCreateDefaultCalibration(wxCommandEvent&) {
  CreateDefaultDocument(m_calibrationFileName, m_calibrationDefaultText);
}

void VordaARAppConfiguratorApp::OnEditCalibration(wxCommandEvent&) {
  EditDocument(m_calibrationFileName);
}

// The calibration on the device is usually the one measured there: ask before anything else.
void VordaARAppConfiguratorApp::OnCopyCalibrationToDevice(wxCommandEvent&) {
  if (!AskYesNo("Override calibration located on device?")) return;
  CopyDocumentToDevice(*m_configurator, m_calibrationFileName);
}

void VordaARAppConfiguratorApp::OnObtainCalibrationFromDevice(wxCommandEvent&) {
  if (DocumentExists(m_calibrationFileName) &&
      !AskYesNo(m_calibrationFileName + " already exist. Override?"))
    return;
  const std::string deviceFolder = m_configurator->GetDeviceAppFolder();
  if (deviceFolder.empty()) return;
  m_configurator->PullFromDevice(deviceFolder + "/" + m_calibrationFileName,
                                 "./" + m_calibrationFileName);
}

}  // namespace Vorda
