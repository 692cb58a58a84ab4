#include "app/configurator_app.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "platform/tool_paths.h"
#include "sections/configurator.h"
#include "sections/section_layout.h"

namespace Vorda {

VordaARAppConfiguratorApp::VordaARAppConfiguratorApp()
    : m_configurator(new vrcConfiguratorBase("VordaARApp", Platform::kLocalDataFolder)) {}

VordaARAppConfiguratorApp::~VordaARAppConfiguratorApp() {
  delete m_configurator;
  m_configurator = nullptr;
}

// Command-line arguments are deliberately not parsed: the program has no options.
bool VordaARAppConfiguratorApp::OnInit() {
  m_frame = new wxFrame(nullptr, wxID_ANY, "Vorda AR App Configurator", wxDefaultPosition,
                        wxDefaultSize, wxDEFAULT_FRAME_STYLE);
  m_panel = new wxPanel(m_frame);
  m_mainSizer = new wxBoxSizer(wxVERTICAL);

  // Created before the application section's own buttons, so they come first in keyboard
  // order although they are shown below them.
  m_copyAppDataButton = CreateButton(m_panel, "Copy App Data to Device");
  m_copyAppDataButton->Bind(wxEVT_BUTTON, &VordaARAppConfiguratorApp::OnCopyAppDataToDevice, this);
  m_deleteAppDataButton = CreateButton(m_panel, "Delete App Data from Device");
  m_deleteAppDataButton->Bind(wxEVT_BUTTON, &VordaARAppConfiguratorApp::OnDeleteAppDataFromDevice,
                              this);

  wxStaticBoxSizer* applicationSection =
      m_configurator->BuildApplicationSection(m_panel, "VordaARApp.apk", "com.VordaARApp");
  applicationSection->Add(m_copyAppDataButton, BoxItemFlags());
  applicationSection->Add(m_deleteAppDataButton, BoxItemFlags());
  m_mainSizer->Add(applicationSection, BoxItemFlags());

  m_frame->SetMinSize(wxSize(400, -1));
  m_panel->SetSizer(m_mainSizer);
  m_panel->Layout();
  m_mainSizer->Fit(m_frame);

  m_frame->Show();
  return true;
}

}  // namespace Vorda
