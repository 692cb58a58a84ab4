#include "app/configurator_app.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include "platform/tool_paths.h"
#include "resources/default_documents.h"
#include "sections/configurator.h"
#include "sections/configurator_sections.h"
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
  // A panel that scrolls: on a screen shorter than the window the sections scroll inside it.
  m_panel = new wxScrolled<wxPanel>(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxTAB_TRAVERSAL | wxNO_BORDER | wxVSCROLL);
  m_mainSizer = new wxBoxSizer(wxVERTICAL);

  // First in keyboard order as on the screen: the device everything else works with.
  ConfiguratorSections& sections = m_configurator->Sections();
  wxBoxSizer* deviceLine = sections.deviceLine.Build(m_panel);

  // Created before the application section's own buttons, so they come first in keyboard
  // order although they are shown below them.
  m_copyAppDataButton = CreateButton(m_panel, "Copy App Data to Device");
  m_copyAppDataButton->Bind(wxEVT_BUTTON, &VordaARAppConfiguratorApp::OnCopyAppDataToDevice, this);
  m_deleteAppDataButton = CreateButton(m_panel, "Delete App Data from Device");
  m_deleteAppDataButton->Bind(wxEVT_BUTTON, &VordaARAppConfiguratorApp::OnDeleteAppDataFromDevice,
                              this);
  // These buttons start device work too: one job at a time.
  sections.desk.AddWorkButton(m_copyAppDataButton);
  sections.desk.AddWorkButton(m_deleteAppDataButton);

  wxStaticBoxSizer* applicationSection =
      m_configurator->BuildApplicationSection(m_panel, "VordaARApp.apk", "com.VordaARApp");
  applicationSection->Insert(0, deviceLine, BoxItemFlags());
  applicationSection->Add(m_copyAppDataButton, BoxItemFlags());
  applicationSection->Add(m_deleteAppDataButton, BoxItemFlags());
  m_mainSizer->Add(applicationSection, BoxItemFlags());

  m_mainSizer->Add(
      m_configurator->BuildSettingsFileSection(m_panel, "Settings.lua", kDefaultSettingsText),
      BoxItemFlags());

  m_calibrationFileName = "Calibration.lua";
  m_calibrationDefaultText = kDefaultCalibrationText;
  BuildCalibrationBox();
  m_mainSizer->Add(m_calibrationBoxSizer, BoxItemFlags());

  m_mainSizer->Add(m_configurator->BuildRecordsSection(
                       m_panel, "log", "log", [this] { RecordSelected(); },
                       [this] { ObtainRecordData(); }, [this] { DeleteRecordData(); }),
                   BoxItemFlags());

  m_mainSizer->Add(m_configurator->BuildVideoSection(m_panel, "VideoBlobFile", "blob", "blob",
                                                     "SuppVideoDataFile", "supp", "supp"),
                   BoxItemFlags());

  // Closing during a job cancels it and waits for its tool to end, so neither the worker nor
  // a tool outlives the window.
  m_frame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    m_configurator->Sections().Stop();
    event.Skip();
  });

  // Every job's outcome, a success too, stays written at the bottom until the next job starts.
  wxStatusBar* statusBar = m_frame->CreateStatusBar(1);
  sections.desk.SetStatusSink(
      [statusBar](const std::string& line) { statusBar->SetStatusText(ToDisplayText(line)); });

  m_frame->SetMinSize(wxSize(400, -1));
  m_panel->SetSizer(m_mainSizer);
  m_panel->Layout();
  m_mainSizer->Fit(m_frame);
  FitFrameToScreen();

  m_configurator->UpdateRecordsList();
  m_configurator->ApplyVideoDefaults();

  // The display would give the focus to the control nearest the top left ("32-bit version");
  // the keyboard starts where its order does instead: on the device line, which every other
  // control's work goes to.
  sections.deviceLine.Focus();
  m_frame->Show();
  // The device list follows adb from now on; start-up itself runs no tool.
  m_frame->CallAfter([this] { m_configurator->Sections().deviceLine.Watch(); });
  return true;
}

// The window opens at the size its sections need, unless the screen's work area is shorter:
// then it takes the work area's height, and the sections scroll vertically (never sideways: the
// window is widened by the scroll bar instead).
void VordaARAppConfiguratorApp::FitFrameToScreen() {
  auto* scrolled = static_cast<wxScrolled<wxPanel>*>(m_panel);
  scrolled->SetScrollRate(0, 10);
  scrolled->FitInside();
  const int display = wxDisplay::GetFromWindow(m_frame);
  const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display))
                          .GetClientArea();
  const wxSize fitted = m_frame->GetSize();
  if (area.height <= 0 || fitted.y <= area.height) return;
  const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_frame);
  m_frame->SetSize(wxSize(fitted.x + std::max(scrollBar, 0), area.height));
  m_frame->Move(m_frame->GetPosition().x, area.y);
}

// Like the settings section, but the document can also be fetched back from the device; the
// copy and fetch buttons share one row in two equal halves.
void VordaARAppConfiguratorApp::BuildCalibrationBox() {
  DocumentSection& section = m_configurator->Sections().calibration;
  m_calibrationBoxSizer = section.Build(m_panel, DocumentSection::kCalibration,
                                        m_calibrationFileName, m_calibrationDefaultText);
  m_calibrationRowSizer = section.CopyRow();
  m_createDefaultCalibrationButton = section.CreateDefaultButton();
  m_createDefaultCalibrationButton->Bind(
      wxEVT_BUTTON, &VordaARAppConfiguratorApp::OnCreateDefaultCalibration, this);
  m_editCalibrationButton = section.EditButton();
  m_editCalibrationButton->Bind(wxEVT_BUTTON, &VordaARAppConfiguratorApp::OnEditCalibration,
                                this);
  m_copyCalibrationButton = section.CopyButton();
  m_copyCalibrationButton->Bind(wxEVT_BUTTON,
                                &VordaARAppConfiguratorApp::OnCopyCalibrationToDevice, this);
  m_obtainCalibrationButton = section.ObtainButton();
  m_obtainCalibrationButton->Bind(
      wxEVT_BUTTON, &VordaARAppConfiguratorApp::OnObtainCalibrationFromDevice, this);
}

}  // namespace Vorda
