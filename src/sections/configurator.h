#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "bridge/command_line.h"
#include "bridge/device_bridge.h"
#include "bridge/device_watcher.h"
#include "bridge/job_control.h"
#include "bridge/step_outcome.h"
#include "platform/process.h"
#include "sections/background_jobs.h"
#include "sections/file_origins.h"
#include "sections/record_file_entry.h"
#include "video/merge_engine.h"

class wxBoxSizer;
class wxButton;
class wxChoice;
class wxOwnerDrawnComboBox;
class wxCommandEvent;
class wxStaticBoxSizer;
class wxTextCtrl;
class wxWindow;

namespace Vorda {

using RecordCallback = std::function<void()>;

// Builds the reusable sections of the main window and serves their buttons; also runs the
// tools and moves files to and from the device. The controls belong to the window; the
// pointers here only observe them.
//
// A button whose work runs a tool asks its questions here, on the window's thread, then hands
// the tool calls to a job (BackgroundJobs) that runs them on a worker through the device and
// tool operations below. Those operations touch no control and read nothing that changes
// after construction, so a worker may call them; `job` carries the operator's cancel.
class vrcConfiguratorBase {
public:
  vrcConfiguratorBase(const char* appFolderName, const char* localDataFolder);
  ~vrcConfiguratorBase();
  vrcConfiguratorBase(const vrcConfiguratorBase&) = delete;
  vrcConfiguratorBase& operator=(const vrcConfiguratorBase&) = delete;

  // The device line: a chooser of the devices adb knows, kept up to date by a watcher. The
  // caller places the returned row (at the top of the application section).
  wxBoxSizer* BuildDeviceLine(wxWindow* parent);
  // Starts following the devices (again, with the adb and environment of this moment, and
  // with no device chosen); stops.
  void WatchDevices();
  void StopWatchingDevices();
  // Gives the device chooser the keyboard focus (it can always take it).
  void FocusDeviceLine();
  // Window's thread: shows what the watcher found and keeps the choice (or makes one while
  // none has been made).
  void ShowDevices(const DeviceSnapshot& snapshot);
  void OnDeviceChoice(wxCommandEvent& event);
  // The serial every job started now names, also while that device is not attached; empty
  // when no device has been chosen yet.
  const std::string& ChosenDevice() const { return m_chosenDevice; }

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

  // Tool command runner.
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
  // Asks the device for its app folder, then takes `step` there; a folder the device does not
  // tell is the outcome instead.
  StepOutcome InDeviceAppFolder(const JobControl& job,
                                const std::function<StepOutcome(const std::string&)>& step) const;

  // Background work: one job at a time. Buttons of others that start device or tool work
  // register here, so that they are disabled while a job runs.
  void StartJob(wxButton* button, const std::string& label, const std::string& name,
                JobWork work, std::function<void()> onCancel = {});
  bool JobRunning() const { return m_jobs.Busy(); }
  // Where every job's outcome is written as one line (the window's status bar).
  void SetStatusSink(std::function<void(const std::string&)> sink) {
    m_jobs.SetStatusSink(std::move(sink));
  }
  // A press on the busy button cancels its job; true when the press was taken for that.
  bool CancelIfBusy(wxButton* button);
  void RegisterWorkButton(wxButton* button);
  // Enables every work button as the current record allows, or, while a job runs, none but
  // the busy one.
  void RefreshWorkButtons();
  // Cancels the job and waits for its worker; for closing the window.
  void StopJobs();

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

  // The current record's data files. Obtaining and deleting first collect the files (the
  // video parts here, the sensor files in the application's callbacks), then one job moves
  // them all.
  void UpdateVideoPartLists();
  void ObtainVideoPartFiles();
  void DeleteVideoPartFiles();
  // Adds a data file to the obtain job: it lands in the local data folder under its own name.
  void PullToLocalDataFolder(const RecordFileEntry& entry);
  // Adds a device file to the delete job.
  void RemoveRecordFile(const std::string& devicePath);
  void OnDeleteRecord(wxCommandEvent& event);

  // Video section: merge, BMP frames, MPEG.
  void ApplyVideoDefaults();
  void OnDefaultBmpOutput(wxCommandEvent& event);
  void OnDefaultFfmpegInput(wxCommandEvent& event);
  void OnDefaultFfmpegOutput(wxCommandEvent& event);
  void OnMergeRecordData(wxCommandEvent& event);
  void OnConvertBlobToBmp(wxCommandEvent& event);
  void OnConvertBmpToMpeg(wxCommandEvent& event);
  void OnDeleteBmpDirectory(wxCommandEvent& event);

private:
  // A local file a step is about to use, and the device file it must hold.
  struct ExpectedFile {
    std::string localFile;
    std::string device;
    std::string devicePath;
  };
  // The chosen record's description as the origin book knows it: the device and path every
  // file made from the record is noted with.
  FileOrigin RecordSource(const FileOrigins& origins) const;
  // Names the files that came from another record or are not whole, for `step` ("The merge"),
  // and what makes them right; empty when every file is the record's own (or its origin is
  // unknown, or it is missing).
  std::string ForeignRecordFiles(const FileOrigins& origins, const std::vector<ExpectedFile>& files,
                                 const std::string& step, const std::string& remedy) const;
  void NotifyRecordSelected();
  void ShowChosenDevice();
  std::string LocalDataPath(const std::string& name) const;

  // Device line.
  wxBoxSizer* m_deviceRow = nullptr;
  wxChoice* m_deviceChooser = nullptr;
  std::vector<AttachedDevice> m_devices;  // as listed in the chooser, after any lead item
  // The chooser's first item is no listed device: it asks for a choice, says that none is
  // attached or names the chosen one as not attached.
  bool m_deviceLeadItem = true;
  std::string m_chosenDevice;        // kept while the device is away
  AttachedDevice m_chosenDeviceSeen;  // as last listed, to name it while it is away
  std::unique_ptr<DeviceWatcher> m_deviceWatcher;
  unsigned m_deviceWatch = 0;  // counts the watchers started; only the last one is shown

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

  // The current record.
  std::vector<std::string> m_recordFiles;
  std::string m_currentRecordFile;
  std::string m_currentRecordName;
  std::vector<std::string> m_recordLines;
  std::vector<RecordFileEntry> m_blobParts;
  std::vector<RecordFileEntry> m_suppParts;

  // What the obtain and delete jobs will move, collected on the window's thread.
  std::vector<Transfer> m_plannedPulls;
  std::vector<std::string> m_plannedRemovals;

  // The device work without windows, and the one job at a time that runs it.
  DeviceBridge m_device;
  std::vector<wxButton*> m_otherWorkButtons;
  BackgroundJobs m_jobs;
};

}  // namespace Vorda
