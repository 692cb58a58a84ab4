#include "sections/configurator.h"

#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/sizer.h>

#include "bridge/adb_commands.h"
#include "bridge/local_tools.h"
#include "sections/configurator_sections.h"
#include "store/data_paths.h"

namespace Vorda {

// Members are initialised in the order the class declares them, not the order written here, so
// m_sections has to be declared after the two names it is built from.
vrcConfiguratorBase::vrcConfiguratorBase(const char* appFolderName, const char* localDataFolder)
    : m_appFolderName(appFolderName),
      m_localDataFolder(localDataFolder),
      m_sections(std::make_unique<ConfiguratorSections>(m_appFolderName, m_localDataFolder)) {}

// Defined here, where ConfiguratorSections is a complete type; the unique_ptr cannot delete it
// from a place that knows only its forward declaration.
vrcConfiguratorBase::~vrcConfiguratorBase() = default;

wxStaticBoxSizer* vrcConfiguratorBase::BuildApplicationSection(wxWindow* parent,
                                                               const char* packageFileName,
                                                               const char* packageName) {
  m_packageFileName = packageFileName;
  m_packageName = packageName;
  ApplicationSection& section = m_sections->application;
  // The section creates the controls, so its accessors are read only after Build has returned;
  // before that the buttons are still null and Bind would be called on a null pointer.
  m_applicationBox = section.Build(parent, m_packageFileName, m_packageName);
  m_applicationRow = section.Row();
  m_installButton = section.InstallButton();
  m_installButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnInstall, this);
  m_uninstallButton = section.UninstallButton();
  m_uninstallButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnUninstall, this);
  return m_applicationBox;
}

wxStaticBoxSizer* vrcConfiguratorBase::BuildSettingsFileSection(wxWindow* parent,
                                                                const char* documentFileName,
                                                                const char* defaultText) {
  m_documentFileName = documentFileName;
  m_documentDefaultText = defaultText;
  DocumentSection& section = m_sections->settings;
  // DocumentSection is told here which document it handles; the buttons fetched below belong to
  // that choice, and their handlers all go to m_sections->settings.
  m_settingsBox = section.Build(parent, DocumentSection::kSettings, m_documentFileName,
                                m_documentDefaultText);
  m_createDefaultButton = section.CreateDefaultButton();
  m_createDefaultButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnCreateDefaultFile, this);
  m_editButton = section.EditButton();
  m_editButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnEditFile, this);
  m_copyToDeviceButton = section.CopyButton();
  m_copyToDeviceButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnCopyFileToDevice, this);
  return m_settingsBox;
}

wxStaticBoxSizer* vrcConfiguratorBase::BuildRecordsSection(
    wxWindow* parent, const char* recordFilePrefix, const char* recordFileExtension,
    const RecordCallback& onRecordSelected, const RecordCallback& onObtainRecordData,
    const RecordCallback& onDeleteRecordData) {
  m_recordFilePrefix = recordFilePrefix;
  m_recordFileExtension = recordFileExtension;
  m_onRecordSelected = onRecordSelected;
  m_onObtainRecordData = onObtainRecordData;
  m_onDeleteRecordData = onDeleteRecordData;
  RecordsSection& section = m_sections->records;
  // The chosen record's own fields here follow the desk's holder, which tells them last.
  m_sections->desk.Chosen().Listen(RecordListener::Configurator, [this](const RecordChange& change) {
    m_currentRecordFile = change.record.file;
    m_currentRecordName = change.record.name;
    m_recordLines = change.lines;
  });
  RecordsSection::Notices notices;
  // The records section chose a record: what it holds is shown here before the application
  // hears of it.
  notices.recordSelected = [this] {
    m_recordFiles = m_sections->records.RecordFiles();
    if (m_onRecordSelected) m_onRecordSelected();
  };
  notices.obtaining = [this] {
    if (m_onObtainRecordData) m_onObtainRecordData();
  };
  notices.deleting = [this] {
    if (m_onDeleteRecordData) m_onDeleteRecordData();
  };
  m_recordsBox =
      section.Build(parent, m_recordFilePrefix, m_recordFileExtension, std::move(notices));
  m_getAllRecordsButton = section.GetAllButton();
  m_getAllRecordsButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnGetAllRecords, this);
  m_recordRow = section.Row();
  m_recordChooser = section.Chooser();
  m_recordChooser->Bind(wxEVT_COMBOBOX, &vrcConfiguratorBase::OnRecordChoice, this);
  m_updateListButton = section.UpdateListButton();
  m_updateListButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnUpdateList, this);
  m_obtainRecordButton = section.ObtainButton();
  m_obtainRecordButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnObtainRecordData, this);
  m_deleteRecordButton = section.DeleteButton();
  m_deleteRecordButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnDeleteRecord, this);
  return m_recordsBox;
}

wxStaticBoxSizer* vrcConfiguratorBase::BuildVideoSection(wxWindow* parent, const char* blobKey,
                                                         const char* blobPrefix,
                                                         const char* blobExtension,
                                                         const char* suppKey,
                                                         const char* suppPrefix,
                                                         const char* suppExtension) {
  m_blobKey = blobKey;
  m_blobPrefix = blobPrefix;
  m_blobExtension = blobExtension;
  m_suppKey = suppKey;
  m_suppPrefix = suppPrefix;
  m_suppExtension = suppExtension;
  // Both flags are put back to rest before their addresses go to the section, so it does not start
  // out seeing a merge under way or a cancel asked for.
  m_merging = false;
  m_cancelMerge = false;
  VideoSection& section = m_sections->video;
  // The section receives pointers to the two flags, not their values, so a change on either side
  // is seen by the other. The flags therefore have to stay in place for as long as the section may
  // use them.
  m_videoBoxSizer = section.Build(
      parent, {m_blobKey, m_blobPrefix, m_blobExtension, m_suppKey, m_suppPrefix, m_suppExtension},
      {&m_merging, &m_cancelMerge});
  // The records section gets the same keys and names as the video section. A change to the
  // arguments of one has to be made for the other too, or the two will look for different files.
  m_sections->records.SetVideoKeys({m_blobKey, m_suppKey});
  m_sections->records.SetMergedNames({m_blobPrefix, m_blobExtension, m_suppPrefix, m_suppExtension});
  m_mergeButton = section.MergeButton();
  // Read straight after Build, before a press can change the text, so it is the button's resting
  // label.
  m_mergeButtonLabel = m_mergeButton->GetLabel();
  m_mergeButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnMergeRecordData, this);
  // Row, field and button come in as references to pointers, so the lambda fills the members named
  // in each call. The three calls must come before the Bind calls on the default buttons, which
  // use the pointers set here.
  const auto take = [](const FieldRow& from, wxBoxSizer*& row, wxTextCtrl*& field,
                       wxButton*& defaultButton) {
    row = from.row;
    field = from.field;
    defaultButton = from.defaultButton;
  };
  take(section.BmpOutput(), m_bmpOutputRowSizer, m_bmpOutputText, m_bmpOutputDefaultButton);
  take(section.FfmpegInput(), m_ffmpegInputRowSizer, m_ffmpegInputText,
       m_ffmpegInputDefaultButton);
  take(section.FfmpegOutput(), m_ffmpegOutputRowSizer, m_ffmpegOutputText,
       m_ffmpegOutputDefaultButton);
  m_bmpOutputDefaultButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnDefaultBmpOutput, this);
  m_ffmpegInputDefaultButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnDefaultFfmpegInput,
                                   this);
  m_ffmpegOutputDefaultButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnDefaultFfmpegOutput,
                                    this);
  m_convertBlobButton = section.ConvertBlobButton();
  m_convertBlobButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnConvertBlobToBmp, this);
  m_convertBmpButton = section.ConvertBmpButton();
  m_convertBmpButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnConvertBmpToMpeg, this);
  m_deleteBmpDirButton = section.DeleteBmpDirButton();
  m_deleteBmpDirButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnDeleteBmpDirectory, this);
  return m_videoBoxSizer;
}

// Only adb's commands go to the device bridge; the other tools work on this computer.
Platform::ToolResult vrcConfiguratorBase::RunCommand(const CommandLine& command,
                                                     const JobControl& job) const {
  if (command.tool != Tool::Adb) return LocalTools::Run(command, job);
  // The bridge is a temporary that lives for this one call and is made from the folder name alone,
  // so nothing set on one bridge carries over to the next command.
  return DeviceBridge(m_appFolderName).Run(command, job);
}

CapturedOutput vrcConfiguratorBase::CaptureCommandOutput(const CommandLine& command,
                                                         const JobControl& job,
                                                         Platform::ToolResult* result) const {
  // The same split as in RunCommand; a tool added to one has to be routed in the other as well.
  // `result` is passed through untouched, as the second way for the caller to learn how the run
  // went.
  if (command.tool != Tool::Adb) return LocalTools::Capture(command, job, result);
  return DeviceBridge(m_appFolderName).Capture(command, job, result);
}

Platform::ToolResult vrcConfiguratorBase::AdbShell(const std::string& shellCommand,
                                                   const JobControl& job) const {
  // Goes through RunCommand rather than to the bridge directly, so shell commands follow the same
  // routing as the rest; Adb::Shell is what wraps the text as a command for adb.
  return RunCommand(Adb::Shell(shellCommand), job);
}

CapturedOutput vrcConfiguratorBase::AdbShellCapture(const std::string& shellCommand,
                                                    const JobControl& job,
                                                    Platform::ToolResult* result) const {
  return CaptureCommandOutput(Adb::Shell(shellCommand), job, result);
}

std::string vrcConfiguratorBase::GetDeviceAppFolder(StepOutcome& outcome,
                                                    const JobControl& job) const {
  // Two results come back: the folder as the return value and the course of the query in
  // `outcome`. Callers should check the outcome before they build a path from the folder.
  return DeviceBridge(m_appFolderName).AppFolder(job, outcome);
}

StepOutcome vrcConfiguratorBase::PushToDevice(const std::string& localPath,
                                              const std::string& devicePath,
                                              const JobControl& job) const {
  return DeviceBridge(m_appFolderName).Push(localPath, devicePath, job);
}

StepOutcome vrcConfiguratorBase::PushFileToDeviceFolder(const std::string& fileName,
                                                        const std::string& deviceFolder,
                                                        const JobControl& job) const {
  return PushToDevice(fileName, DevicePath::In(deviceFolder, fileName).text, job);
}

StepOutcome vrcConfiguratorBase::PullFromDevice(const std::string& devicePath,
                                                const std::string& localPath,
                                                const JobControl& job,
                                                PullCounter* counter) const {
  return DeviceBridge(m_appFolderName).Pull(devicePath, localPath, job, counter);
}

StepOutcome vrcConfiguratorBase::RemoveDeviceFile(const std::string& devicePath,
                                                  const JobControl& job) const {
  return DeviceBridge(m_appFolderName).RemoveFile(devicePath, job);
}

StepOutcome vrcConfiguratorBase::RemoveDeviceFolder(const std::string& devicePath,
                                                    const JobControl& job) const {
  return DeviceBridge(m_appFolderName).RemoveFolder(devicePath, job);
}

// The handlers from here on leave their event unread: what to act on is kept by the section, so a
// press carries no data of its own.
void vrcConfiguratorBase::OnInstall(wxCommandEvent&) { m_sections->application.Install(); }
void vrcConfiguratorBase::OnUninstall(wxCommandEvent&) { m_sections->application.Uninstall(); }

void vrcConfiguratorBase::OnCreateDefaultFile(wxCommandEvent&) {
  m_sections->settings.CreateDefault();
}
void vrcConfiguratorBase::OnEditFile(wxCommandEvent&) { m_sections->settings.Edit(); }
void vrcConfiguratorBase::OnCopyFileToDevice(wxCommandEvent&) {
  m_sections->settings.CopyToDevice();
}

void vrcConfiguratorBase::UpdateRecordsList() { m_sections->records.UpdateList(); }
void vrcConfiguratorBase::LoadSelectedRecord() { m_sections->records.LoadSelectedRecord(); }
// The qualifier is needed: inside the class the plain name finds this member first, which takes no
// argument, and the call would not compile.
void vrcConfiguratorBase::EnsureLocalDataFolder() { Vorda::EnsureLocalDataFolder(m_localDataFolder); }
void vrcConfiguratorBase::OnGetAllRecords(wxCommandEvent&) { m_sections->records.GetAllRecords(); }
// Goes through the public-facing method instead of the section, so a press and a call from code
// take one path.
void vrcConfiguratorBase::OnUpdateList(wxCommandEvent&) { UpdateRecordsList(); }
void vrcConfiguratorBase::OnRecordChoice(wxCommandEvent&) { LoadSelectedRecord(); }
void vrcConfiguratorBase::OnObtainRecordData(wxCommandEvent&) {
  m_sections->records.ObtainRecordData();
}

void vrcConfiguratorBase::UpdateVideoPartLists() {
  const ChosenRecord& record = m_sections->desk.Chosen().Record();
  m_blobParts = record.plan.blobParts;
  m_suppParts = record.plan.suppParts;
  m_sections->video.ShowRecord();
}

void vrcConfiguratorBase::ObtainVideoPartFiles() { m_sections->records.ObtainVideoParts(); }
void vrcConfiguratorBase::DeleteVideoPartFiles() { m_sections->records.DeleteVideoParts(); }
void vrcConfiguratorBase::OnDeleteRecord(wxCommandEvent&) { m_sections->records.DeleteRecord(); }

void vrcConfiguratorBase::ApplyVideoDefaults() { m_sections->video.ApplyDefaults(); }
void vrcConfiguratorBase::OnDefaultBmpOutput(wxCommandEvent&) {
  m_sections->video.DefaultBmpOutput();
}
void vrcConfiguratorBase::OnDefaultFfmpegInput(wxCommandEvent&) {
  m_sections->video.DefaultFfmpegInput();
}
void vrcConfiguratorBase::OnDefaultFfmpegOutput(wxCommandEvent&) {
  m_sections->video.DefaultFfmpegOutput();
}
void vrcConfiguratorBase::OnMergeRecordData(wxCommandEvent&) { m_sections->video.Merge(); }
// Enters at StartMerge, while the button's handler enters at Merge, so the two are separate ways
// in and not interchangeable.
void vrcConfiguratorBase::MergeRecordVideo() { m_sections->video.StartMerge(); }
void vrcConfiguratorBase::OnConvertBlobToBmp(wxCommandEvent&) {
  m_sections->video.ConvertBlobToBmp();
}
void vrcConfiguratorBase::OnConvertBmpToMpeg(wxCommandEvent&) {
  m_sections->video.ConvertBmpToMpeg();
}
void vrcConfiguratorBase::OnDeleteBmpDirectory(wxCommandEvent&) {
  m_sections->video.DeleteBmpDirectory();
}

}  // namespace Vorda
