#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "bridge/captured_output.h"
#include "bridge/command_line.h"
#include "bridge/device_bridge.h"
#include "bridge/job_control.h"
#include "bridge/step_outcome.h"
#include "platform/process.h"
#include "sections/record_file_entry.h"

class wxBoxSizer;
class wxButton;
class wxOwnerDrawnComboBox;
class wxCommandEvent;
class wxStaticBoxSizer;
class wxTextCtrl;
class wxWindow;

namespace Vorda {

struct ConfiguratorSections;

using RecordCallback = std::function<void()>;

// The face of the main window's reusable sections: builds them, binds their buttons to its
// handlers and forwards each press to the section that does the work. The sections live in
// one owner (`Sections()`); the members here show what they built and hold, for those who
// look at the window from outside. Every member is the window's thread's.
class vrcConfiguratorBase {
public:
  vrcConfiguratorBase(const char* appFolderName, const char* localDataFolder);
  ~vrcConfiguratorBase();
  vrcConfiguratorBase(const vrcConfiguratorBase&) = delete;
  vrcConfiguratorBase& operator=(const vrcConfiguratorBase&) = delete;

  // Section builders: each returns its section's box for the caller to place.
  wxStaticBoxSizer* BuildApplicationSection(wxWindow* parent, const char* packageFileName,
                                            const char* packageName);
  wxStaticBoxSizer* BuildSettingsFileSection(wxWindow* parent, const char* documentFileName,
                                             const char* defaultText);
  wxStaticBoxSizer* BuildRecordsSection(wxWindow* parent, const char* recordFilePrefix,
                                        const char* recordFileExtension,
                                        const RecordCallback& onRecordSelected,
                                        const RecordCallback& onObtainRecordData,
                                        const RecordCallback& onDeleteRecordData);
  wxStaticBoxSizer* BuildVideoSection(wxWindow* parent, const char* blobKey,
                                      const char* blobPrefix, const char* blobExtension,
                                      const char* suppKey, const char* suppPrefix,
                                      const char* suppExtension);

  // Tool command runner, for work done at once (a job's worker has its own bridge).
  Platform::ToolResult RunCommand(const CommandLine& command,
                                  const JobControl& job = JobControl::Unattended()) const;
  CapturedOutput CaptureCommandOutput(const CommandLine& command,
                                      const JobControl& job = JobControl::Unattended(),
                                      Platform::ToolResult* result = nullptr) const;
  Platform::ToolResult AdbShell(const std::string& shellCommand,
                                const JobControl& job = JobControl::Unattended()) const;
  CapturedOutput AdbShellCapture(const std::string& shellCommand,
                                 const JobControl& job = JobControl::Unattended(),
                                 Platform::ToolResult* result = nullptr) const;

  // Device storage. Each device action asks the device for its folder anew; an empty folder
  // comes with the failure to tell.
  std::string GetDeviceAppFolder(StepOutcome& outcome,
                                 const JobControl& job = JobControl::Unattended()) const;
  StepOutcome PushToDevice(const std::string& localPath, const std::string& devicePath,
                           const JobControl& job = JobControl::Unattended()) const;
  StepOutcome PushFileToDeviceFolder(const std::string& fileName, const std::string& deviceFolder,
                                     const JobControl& job = JobControl::Unattended()) const;
  StepOutcome PullFromDevice(const std::string& devicePath, const std::string& localPath,
                             const JobControl& job = JobControl::Unattended(),
                             PullCounter* counter = nullptr) const;
  StepOutcome RemoveDeviceFile(const std::string& devicePath,
                               const JobControl& job = JobControl::Unattended()) const;
  StepOutcome RemoveDeviceFolder(const std::string& devicePath,
                                 const JobControl& job = JobControl::Unattended()) const;

  // Application section.
  void OnInstall(wxCommandEvent& event);
  void OnUninstall(wxCommandEvent& event);

  // Settings document section.
  void OnCreateDefaultFile(wxCommandEvent& event);
  void OnEditFile(wxCommandEvent& event);
  void OnCopyFileToDevice(wxCommandEvent& event);

  // Records section: the local description files and the current record.
  void UpdateRecordsList();
  void LoadSelectedRecord();
  void EnsureLocalDataFolder();
  void OnGetAllRecords(wxCommandEvent& event);
  void OnUpdateList(wxCommandEvent& event);
  void OnRecordChoice(wxCommandEvent& event);
  void OnObtainRecordData(wxCommandEvent& event);
  const std::vector<std::string>& RecordLines() const { return m_recordLines; }
  const std::string& CurrentRecordFile() const { return m_currentRecordFile; }
  const std::string& CurrentRecordName() const { return m_currentRecordName; }

  // The current record's data files, as its plan names them: the part lists are taken anew
  // and the video section is told the record.
  void UpdateVideoPartLists();
  // The record's video parts alone, fetched or deleted by the same jobs as the whole record.
  void ObtainVideoPartFiles();
  void DeleteVideoPartFiles();
  void OnDeleteRecord(wxCommandEvent& event);

  // Video section: merge, BMP frames, MPEG.
  void ApplyVideoDefaults();
  void OnDefaultBmpOutput(wxCommandEvent& event);
  void OnDefaultFfmpegInput(wxCommandEvent& event);
  void OnDefaultFfmpegOutput(wxCommandEvent& event);
  void OnMergeRecordData(wxCommandEvent& event);
  // Starts the merge of the chosen record as a job (its body runs on the job's worker).
  void MergeRecordVideo();
  void OnConvertBlobToBmp(wxCommandEvent& event);
  void OnConvertBmpToMpeg(wxCommandEvent& event);
  void OnDeleteBmpDirectory(wxCommandEvent& event);

  // The sections themselves: the device line, the job desk, the calibration box the
  // application object builds.
  ConfiguratorSections& Sections() { return *m_sections; }

private:
  // Application section.
  wxStaticBoxSizer* m_applicationBox = nullptr;
  wxBoxSizer* m_applicationRow = nullptr;
  wxButton* m_installButton = nullptr;
  wxButton* m_uninstallButton = nullptr;
  std::string m_packageFileName;
  std::string m_packageName;

  // Settings document section.
  wxStaticBoxSizer* m_settingsBox = nullptr;
  wxButton* m_createDefaultButton = nullptr;
  wxButton* m_editButton = nullptr;
  wxButton* m_copyToDeviceButton = nullptr;
  std::string m_documentFileName;
  std::string m_documentDefaultText;

  // Records section.
  wxStaticBoxSizer* m_recordsBox = nullptr;
  wxButton* m_getAllRecordsButton = nullptr;
  wxBoxSizer* m_recordRow = nullptr;
  wxOwnerDrawnComboBox* m_recordChooser = nullptr;  // generic: fills in linear time
  wxButton* m_updateListButton = nullptr;
  wxButton* m_obtainRecordButton = nullptr;
  wxButton* m_deleteRecordButton = nullptr;
  std::string m_recordFilePrefix;
  std::string m_recordFileExtension;
  RecordCallback m_onRecordSelected;
  RecordCallback m_onObtainRecordData;
  RecordCallback m_onDeleteRecordData;

  // Video section.
  wxStaticBoxSizer* m_videoBoxSizer = nullptr;
  wxButton* m_mergeButton = nullptr;
  wxBoxSizer* m_bmpOutputRowSizer = nullptr;
  wxTextCtrl* m_bmpOutputText = nullptr;
  wxButton* m_bmpOutputDefaultButton = nullptr;
  wxBoxSizer* m_ffmpegInputRowSizer = nullptr;
  wxTextCtrl* m_ffmpegInputText = nullptr;
  wxButton* m_ffmpegInputDefaultButton = nullptr;
  wxBoxSizer* m_ffmpegOutputRowSizer = nullptr;
  wxTextCtrl* m_ffmpegOutputText = nullptr;
  wxButton* m_ffmpegOutputDefaultButton = nullptr;
  wxButton* m_convertBlobButton = nullptr;
  wxButton* m_convertBmpButton = nullptr;
  wxButton* m_deleteBmpDirButton = nullptr;
  // What the video section shows of a merge; the merge itself stops at its job's cancel.
  std::atomic<bool> m_merging{false};
  std::atomic<bool> m_cancelMerge{false};
  wxString m_mergeButtonLabel;
  std::string m_blobKey;
  std::string m_blobPrefix;
  std::string m_blobExtension;
  std::string m_suppKey;
  std::string m_suppPrefix;
  std::string m_suppExtension;

  // Device and local folders.
  std::string m_appFolderName;
  std::string m_localDataFolder;

  // The list of records, as the records section made it, and the current record, as the
  // desk's holder tells it.
  std::vector<std::string> m_recordFiles;
  std::string m_currentRecordFile;
  std::string m_currentRecordName;
  std::vector<std::string> m_recordLines;
  std::vector<RecordFileEntry> m_blobParts;
  std::vector<RecordFileEntry> m_suppParts;

  std::unique_ptr<ConfiguratorSections> m_sections;
};

}  // namespace Vorda
