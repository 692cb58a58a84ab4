#include "app/configurator_app.h"
#include "sections/configurator.h"
#include "sections/configurator_sections.h"

namespace Vorda {

// The calibration box is the settings' kind of section, built by the application object with
// its fourth button; these handlers are the application's own.

void VordaARAppConfiguratorApp::OnCreateDefaultCalibration(wxCommandEvent&) {
  m_configurator->Sections().calibration.CreateDefault();
}

void VordaARAppConfiguratorApp::OnEditCalibration(wxCommandEvent&) {
  m_configurator->Sections().calibration.Edit();
}

void VordaARAppConfiguratorApp::OnCopyCalibrationToDevice(wxCommandEvent&) {
  m_configurator->Sections().calibration.CopyToDevice();
}

void VordaARAppConfiguratorApp::OnObtainCalibrationFromDevice(wxCommandEvent&) {
  m_configurator->Sections().calibration.ObtainFromDevice();
}

}  // namespace Vorda
