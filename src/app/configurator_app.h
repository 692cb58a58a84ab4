#pragma once

#include <string>

#include <wx/app.h>

#include "sections/record_file_entry.h"

class wxBoxSizer;
class wxButton;
class wxCommandEvent;
class wxFrame;
class wxPanel;
class wxStaticBoxSizer;

namespace Vorda {

class vrcConfiguratorBase;

// The program: builds the one main window at start-up and serves the buttons that are its
// own (the app-data folder and the calibration document).
class VordaARAppConfiguratorApp : public wxApp {
public:
  VordaARAppConfiguratorApp();
  ~VordaARAppConfiguratorApp() override;
  VordaARAppConfiguratorApp(const VordaARAppConfiguratorApp&) = delete;
  VordaARAppConfiguratorApp& operator=(const VordaARAppConfiguratorApp&) = delete;

  bool OnInit() override;
  // Builds the main window over the working folder as its files are now. Start-up opens the
  // first; after that one was closed and destroyed, another may be opened (the tests do, to
  // see what a closed window left for the next start of the program).
  void OpenMainWindow();

  void OnCopyAppDataToDevice(wxCommandEvent& event);
  void OnDeleteAppDataFromDevice(wxCommandEvent& event);
  void OnCreateDefaultCalibration(wxCommandEvent& event);
  void OnEditCalibration(wxCommandEvent& event);
  void OnCopyCalibrationToDevice(wxCommandEvent& event);
  void OnObtainCalibrationFromDevice(wxCommandEvent& event);

  // The configurator of the window, for those who drive the window from outside (tests).
  vrcConfiguratorBase& Configurator() { return *m_configurator; }

  // Called by the records section.
  void RecordSelected();
  void ObtainRecordData();
  void DeleteRecordData();

private:
  void BuildCalibrationBox();
  void PlaceSectionsAndPreview();
  void FitFrameToScreen();
  // The preview follows the chosen record and its files.
  void ShowRecordPreview();

  vrcConfiguratorBase* m_configurator = nullptr;
  wxFrame* m_frame = nullptr;
  wxPanel* m_panel = nullptr;
  wxBoxSizer* m_mainSizer = nullptr;   // the five sections, one column
  wxBoxSizer* m_panelSizer = nullptr;  // the sections, and the preview when it is below them
  wxPanel* m_previewPanel = nullptr;   // the preview's own, when it stands beside them
  RecordFileEntry m_accelerometerFile;
  RecordFileEntry m_magneticFieldFile;
  RecordFileEntry m_gyroscopeFile;
  RecordFileEntry m_cameraFile;
  wxButton* m_copyAppDataButton = nullptr;
  wxButton* m_deleteAppDataButton = nullptr;
  wxStaticBoxSizer* m_calibrationBoxSizer = nullptr;
  wxBoxSizer* m_calibrationRowSizer = nullptr;
  wxButton* m_createDefaultCalibrationButton = nullptr;
  wxButton* m_editCalibrationButton = nullptr;
  wxButton* m_copyCalibrationButton = nullptr;
  wxButton* m_obtainCalibrationButton = nullptr;
  std::string m_calibrationFileName;
  std::string m_calibrationDefaultText;
};

}  // namespace Vorda

wxDECLARE_APP(Vorda::VordaARAppConfiguratorApp);
