#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "bridge/adb_commands.h"
#include "sections/configurator.h"
#include "sections/message_box.h"
#include "sections/section_layout.h"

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
  if (!wxFileExists(ToDisplayText(m_packageFileName))) {
    ShowError("Cannot find " + m_packageFileName);
    return;
  }
  RunCommand(Adb::Install(m_packageFileName));
}

// adb's uninstall, unlike its other commands, waits for a device to appear when none is ready
// ("- waiting for device -"), which would freeze the window until one is plugged in. So it runs
// only when adb reports one device ready; otherwise nothing happens, as when it fails.
void vrcConfiguratorBase::OnUninstall(wxCommandEvent&) {
  const CapturedOutput state = CaptureCommandOutput(Adb::GetState());
  if (state != CapturedOutput{Adb::kReadyState}) return;
  RunCommand(Adb::Uninstall(m_packageName));
}

}  // namespace Vorda
