#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "sections/configurator.h"
#include "sections/message_box.h"
#include "sections/section_layout.h"
#include "sections/wx_text.h"

namespace Vorda {

wxStaticBoxSizer* vrcConfiguratorBase::BuildApplicationSection(wxWindow* parent,
                                                               const char* packageFileName,
                                                               const char* packageName) {
  m_packageFileName = packageFileName;
  m_packageName = packageName;

  m_installButton = CreateButton(parent, "32-bit version");
  m_installButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnInstall, this);
  m_uninstallButton = CreateButton(parent, "Uninstall");
  m_uninstallButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnUninstall, this);

  m_applicationRow = new wxBoxSizer(wxHORIZONTAL);
  auto* caption = new wxStaticText(parent, wxID_ANY, "Install application to device",
                                   wxDefaultPosition, wxDefaultSize, 0);
  m_applicationRow->Add(caption, RowItemFlags());
  AddStretchSpacer(m_applicationRow);
  m_applicationRow->Add(m_installButton, RowItemFlags());
  m_applicationRow->Add(m_uninstallButton, RowItemFlags());

  m_applicationBox = new wxStaticBoxSizer(wxVERTICAL, parent, "Application");
  m_applicationBox->Add(m_applicationRow, BoxItemFlags());
  return m_applicationBox;
}

void vrcConfiguratorBase::OnInstall(wxCommandEvent&) {
  if (CancelIfBusy(m_installButton)) return;
  if (!wxFileExists(ToWx(m_packageFileName))) {
    ShowError("Cannot find " + m_packageFileName);
    return;
  }
  StartJob(m_installButton, "Installing, press to cancel", "Installing " + m_packageFileName,
           [this, package = m_packageFileName](const JobControl& job) {
             JobEnd end(m_device.Install(package, job));
             end.summary = package + " installed on the device";
             return end;
           });
}

void vrcConfiguratorBase::OnUninstall(wxCommandEvent&) {
  if (CancelIfBusy(m_uninstallButton)) return;
  StartJob(m_uninstallButton, "Uninstalling, press to cancel", "Uninstalling " + m_packageName,
           [this, package = m_packageName](const JobControl& job) {
             JobEnd end(m_device.Uninstall(package, job));
             end.summary = package + " uninstalled from the device";
             return end;
           });
}

}  // namespace Vorda
