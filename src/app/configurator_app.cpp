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

#include "platform/status_accessibility.h"
#include "platform/tool_paths.h"
#include "resources/default_documents.h"
#include "sections/configurator.h"
#include "sections/background_jobs.h"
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
  // Any job may have fetched, merged or deleted the chosen record's files.
  Bind(EVT_JOB_WORK_DONE, [this](wxCommandEvent& event) {
    event.Skip();
    ShowRecordPreview();
  });
  OpenMainWindow();
  return true;
}

void VordaARAppConfiguratorApp::OpenMainWindow() {
  wxCHECK_RET(wxTopLevelWindows.IsEmpty(), "the main window before is still open");
  // The sections of a window closed before served its controls, which are gone: the new
  // window gets sections of its own, which know the working folder only from its files.
  if (m_frame != nullptr) {
    delete m_configurator;
    m_configurator = new vrcConfiguratorBase("VordaARApp", Platform::kLocalDataFolder);
  }
  m_previewPanel = nullptr;
  m_frame = new wxFrame(nullptr, wxID_ANY, "Vorda AR App Configurator", wxDefaultPosition,
                        wxDefaultSize, wxDEFAULT_FRAME_STYLE);
  // A panel that scrolls: on a screen shorter than the window the sections scroll inside it.
  m_panel = new wxScrolled<wxPanel>(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxTAB_TRAVERSAL | wxNO_BORDER | wxVSCROLL);
  LeaveClickedControlsInPlace(m_panel);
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

  PlaceSectionsAndPreview();

  // Closing during a job cancels it and waits for its tool to end, so neither the worker nor
  // a tool outlives the window.
  m_frame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    m_configurator->Sections().Stop();
    event.Skip();
  });

  // Every job's outcome, a success too, stays written at the bottom until the next job starts.
  wxStatusBar* statusBar = m_frame->CreateStatusBar(1);
  Platform::DescribeStatusBar(statusBar);
  sections.desk.SetStatusSink([statusBar](const std::string& line) {
    statusBar->SetStatusText(ToDisplayText(line));
    Platform::SetStatusBarLine(statusBar, statusBar->GetStatusText().utf8_string());
  });

  m_frame->SetMinSize(wxSize(400, -1));
  m_panel->SetSizer(m_panelSizer);
  m_panel->Layout();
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
}

namespace {

// Below this width of the screen's work area the preview goes under the sections instead of
// beside them: there would be no room for a picture worth looking at.
constexpr int kLeastWidthForPreviewBeside = 1280;

// The picture's least size: as wide as there is room for, between these, in the shape of the
// device's 16:9 frames.
constexpr int kLeastPictureWidth = 320;
constexpr int kLargestPictureWidth = 640;

wxRect WorkArea(const wxWindow* window) {
  const int display = wxDisplay::GetFromWindow(window);
  return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}

wxSize LeastPictureSize(int width) {
  width = std::clamp(width, kLeastPictureWidth, kLargestPictureWidth);
  return wxSize(width, width * 9 / 16);
}

}  // namespace

// The sections stay one column as they always were. On a wide screen the preview, and the list
// of recordings under it, stand beside them in a panel of their own that does not scroll with them, so the picture stays in sight
// while the operator works in any section; on a narrow one it is one more box below them in
// their scrolled panel. Extra width goes to the sections, whose rows and fields follow the
// window.
void VordaARAppConfiguratorApp::PlaceSectionsAndPreview() {
  const wxRect area = WorkArea(m_frame);
  const int sectionsWidth = m_mainSizer->CalcMin().x;
  const bool beside = area.width <= 0 || area.width >= kLeastWidthForPreviewBeside;
  // Borders of the box and of the frame, and a scroll bar that may be needed.
  constexpr int kAround = 80;
  const wxSize picture =
      LeastPictureSize(beside ? area.width - sectionsWidth - kAround : sectionsWidth - kAround / 2);
  m_panelSizer = new wxBoxSizer(wxVERTICAL);
  m_panelSizer->Add(m_mainSizer, wxSizerFlags(0).Expand());
  auto* frameSizer = new wxBoxSizer(wxHORIZONTAL);
  frameSizer->Add(m_panel, wxSizerFlags(1).Expand());
  if (beside) {
    m_previewPanel = new wxPanel(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* previewSizer = new wxBoxSizer(wxVERTICAL);
    // The box keeps the picture's own shape rather than the window's height.
    previewSizer->Add(m_configurator->Sections().preview.Build(m_previewPanel, picture),
                      wxSizerFlags(0).Border(wxALL));
    // The list takes whatever height the column has left below the picture.
    previewSizer->Add(m_configurator->Sections().recordings.Build(m_previewPanel),
                      wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM));
    m_previewPanel->SetSizer(previewSizer);
    frameSizer->Add(m_previewPanel, wxSizerFlags(0).Expand());
  } else {
    m_panelSizer->Add(m_configurator->Sections().preview.Build(m_panel, picture),
                      BoxItemFlags());
    m_panelSizer->Add(m_configurator->Sections().recordings.Build(m_panel), BoxItemFlags());
  }
  m_frame->SetSizer(frameSizer);
}

// The window opens at the size its contents need, unless the screen's work area is shorter:
// then it takes the work area's height, and the contents scroll vertically (never sideways: the
// window is widened by the scroll bar instead, so the bar stands beside the controls and never
// over them). The sizes are worked out from the contents, not read back from the frame: a
// system may have cut the frame to the screen already.
void VordaARAppConfiguratorApp::FitFrameToScreen() {
  auto* scrolled = static_cast<wxScrolled<wxPanel>*>(m_panel);
  scrolled->SetScrollRate(0, 10);
  const wxRect area = WorkArea(m_frame);
  const wxSize sections = m_panelSizer->GetMinSize();
  const wxSize preview = m_previewPanel != nullptr ? m_previewPanel->GetBestSize() : wxSize();
  const wxSize content(sections.x + preview.x, std::max(sections.y, preview.y));
  wxSize wanted = m_frame->ClientToWindowSize(content);
  wanted.x = std::max(wanted.x, m_frame->GetMinSize().x);
  if (area.height <= 0 || wanted.y <= area.height) {
    m_frame->SetSize(wanted);
    m_frame->Layout();
    scrolled->FitInside();
    return;
  }
  const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_frame);
  m_frame->SetSize(wxSize(wanted.x + std::max(scrollBar, 0), area.height));
  m_frame->Move(m_frame->GetPosition().x, area.y);
  // Where the bar takes more room than the system's metric says (seen under Wine), the
  // window grows by what is missing.
  m_frame->SendSizeEvent();
  const int shortfall = sections.x - m_panel->GetClientSize().x;
  if (shortfall > 0) m_frame->SetSize(wxSize(m_frame->GetSize().x + shortfall, area.height));
  m_frame->Layout();
  scrolled->FitInside();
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
