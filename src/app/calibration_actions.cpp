#include <string>

#include "app/configurator_app.h"
#include "bridge/device_bridge.h"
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
  if (m_configurator->CancelIfBusy(m_copyCalibrationButton)) return;
  if (!AskYesNo("Override calibration located on device?")) return;
  CopyDocumentToDevice(*m_configurator, m_copyCalibrationButton, m_calibrationFileName);
}

void VordaARAppConfiguratorApp::OnObtainCalibrationFromDevice(wxCommandEvent&) {
  if (m_configurator->CancelIfBusy(m_obtainCalibrationButton)) return;
  if (DocumentExists(m_calibrationFileName) &&
      !AskYesNo(m_calibrationFileName + " already exist. Override?"))
    return;
  const vrcConfiguratorBase& configurator = *m_configurator;
  m_configurator->StartJob(
      m_obtainCalibrationButton, "Obtaining, press to cancel",
      "Obtaining " + m_calibrationFileName + " from the device",
      [&configurator, fileName = m_calibrationFileName](const JobControl& job) {
        PullCounter counter(job, 1);
        const auto pull = [&](const std::string& deviceFolder) {
          return configurator.PullFromDevice(deviceFolder + "/" + fileName, "./" + fileName, job,
                                             &counter);
        };
        JobEnd end(configurator.InDeviceAppFolder(job, pull));
        end.summary = fileName + " fetched from the device";
        return end;
      });
}

}  // namespace Vorda
