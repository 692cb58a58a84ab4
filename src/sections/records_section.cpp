#include <algorithm>
#include <map>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/chooser_accessibility.h"
#include "bridge/safe_command_value.h"
#include "sections/configurator.h"
#include "sections/file_origins.h"
#include "sections/message_box.h"
#include "sections/record_description.h"
#include "sections/section_layout.h"
#include "sections/wx_text.h"
#include "platform/path_text.h"

namespace Vorda {

namespace {

// What follows a path's last "/": a device file's own name, or a local file's.
std::string LastPathPart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

wxStaticBoxSizer* vrcConfiguratorBase::BuildRecordsSection(
    wxWindow* parent, const char* recordFilePrefix, const char* recordFileExtension,
    const RecordCallback& onRecordSelected, const RecordCallback& onObtainRecordData,
    const RecordCallback& onDeleteRecordData) {
  m_recordFilePrefix = recordFilePrefix;
  m_recordFileExtension = recordFileExtension;
  m_onRecordSelected = onRecordSelected;
  m_onObtainRecordData = onObtainRecordData;
  m_onDeleteRecordData = onDeleteRecordData;

  m_getAllRecordsButton = CreateButton(parent, "Get All Records From Device");
  m_getAllRecordsButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnGetAllRecords, this);
  // Generic rather than the toolkit's own: thousands of records fill it and open it at once.
  m_recordChooser = new wxOwnerDrawnComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                   wxSize(200, -1), 0, nullptr, 0);
  Platform::DescribeAsComboBox(m_recordChooser, "Choose Record");
  m_recordChooser->Bind(wxEVT_COMBOBOX, &vrcConfiguratorBase::OnRecordChoice, this);
  WheelScrollsWindow(m_recordChooser);
  m_updateListButton = CreateButton(parent, "Update List");
  m_updateListButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnUpdateList, this);

  m_recordRow = new wxBoxSizer(wxHORIZONTAL);
  auto* caption =
      new wxStaticText(parent, wxID_ANY, "Choose Record", wxDefaultPosition, wxDefaultSize, 0);
  m_recordRow->Add(caption, RowItemFlags());
  AddStretchSpacer(m_recordRow);
  m_recordRow->Add(m_recordChooser, RowItemFlags());
  m_recordRow->Add(m_updateListButton, RowItemFlags());

  m_obtainRecordButton = CreateButton(parent, "Obtain Current Record Data");
  m_obtainRecordButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnObtainRecordData, this);
  m_deleteRecordButton = CreateButton(parent, "Delete Current Record And Data From Device");
  m_deleteRecordButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnDeleteRecord, this);

  m_recordsBox = new wxStaticBoxSizer(wxVERTICAL, parent, "Records");
  m_recordsBox->Add(m_getAllRecordsButton, BoxItemFlags());
  m_recordsBox->Add(m_recordRow, BoxItemFlags());
  m_recordsBox->Add(m_obtainRecordButton, BoxItemFlags());
  m_recordsBox->Add(m_deleteRecordButton, BoxItemFlags());
  return m_recordsBox;
}

void vrcConfiguratorBase::UpdateRecordsList() {
  wxArrayString paths;
  const wxString folder = ToWx(m_localDataFolder);
  if (wxDirExists(folder)) {
    // An unreadable sub-folder is passed over rather than reported in a box of its own.
    wxLogNull quiet;
    wxDir::GetAllFiles(folder, &paths, "*." + ToWx(m_recordFileExtension));
  }

  m_recordFiles.clear();
  m_recordFiles.reserve(paths.size());
  for (const wxString& path : paths) {
    const std::string narrow = FromWx(path);
    if (narrow.size() > m_localDataFolder.size())
      m_recordFiles.push_back(narrow.substr(m_localDataFolder.size() + 1));
  }
  // The folder's own order means nothing to the operator, who looks for a number.
  std::sort(m_recordFiles.begin(), m_recordFiles.end(), NaturalLess);

  m_recordChooser->Clear();
  if (!m_recordFiles.empty()) {
    wxArrayString items;
    items.reserve(m_recordFiles.size());
    for (const std::string& file : m_recordFiles) items.push_back(ToDisplayText(file));
    m_recordChooser->Append(items);
  }
  LoadSelectedRecord();
}

void vrcConfiguratorBase::LoadSelectedRecord() {
  m_currentRecordFile.clear();
  m_currentRecordName.clear();
  m_recordLines.clear();
  RefreshWorkButtons();

  const int selection = m_recordChooser->GetSelection();
  if (selection < 0 || static_cast<std::size_t>(selection) >= m_recordFiles.size()) {
    m_recordChooser->SetSelection(wxNOT_FOUND);
    NotifyRecordSelected();
    return;
  }

  m_currentRecordFile = m_recordFiles[static_cast<std::size_t>(selection)];
  const std::string path = m_localDataFolder + "/" + m_currentRecordFile;
  const DescriptionRead read = ReadDescriptionLines(path, m_recordLines);
  if (!read) {
    // One the device could not have meant as a description is named; one that has gone since
    // the list was made is not.
    if (read.fault == DescriptionFault::TooLarge) ShowError(DescriptionReadRefusal(read, path));
    m_currentRecordFile.clear();
    NotifyRecordSelected();
    return;
  }
  m_currentRecordName = RecordIdentifier(m_currentRecordFile, m_recordFilePrefix.size(),
                                         m_recordFileExtension.size());
  RefreshWorkButtons();
  NotifyRecordSelected();
}

void vrcConfiguratorBase::NotifyRecordSelected() {
  if (m_onRecordSelected) m_onRecordSelected();
}

// Runs on the worker of "Get All Records From Device", so it asks the file system directly.
void vrcConfiguratorBase::EnsureLocalDataFolder() {
  std::error_code ignored;
  const std::filesystem::path folder = Platform::PathFromUtf8(m_localDataFolder);
  if (std::filesystem::is_directory(folder, ignored)) return;
  std::filesystem::create_directory(folder, ignored);
}

void vrcConfiguratorBase::OnGetAllRecords(wxCommandEvent&) {
  if (CancelIfBusy(m_getAllRecordsButton)) return;
  StartJob(m_getAllRecordsButton, "Listing the records, press to cancel",
           "Getting the records from the device", [this](const JobControl& job) {
             StepOutcome outcome = StepOutcome::Success();
             const std::string deviceFolder = GetDeviceAppFolder(outcome, job);
             if (deviceFolder.empty()) return JobEnd(outcome);

             std::vector<std::string> names;
             outcome = m_device.ListFiles(deviceFolder, m_recordFileExtension, job, names);
             // A listing cut short still brings what it named, and then says so.
             const StepOutcome listing = outcome;
             if (!outcome.Done() && names.empty()) return JobEnd(outcome);

             EnsureLocalDataFolder();
             std::vector<Transfer> pulls;
             // The listed name becomes the local file's name: a line the device's listing
             // should never hold ("..", "a/b") must not put a file outside the data folder.
             // A name without the extension is the front of one the listing gave in pieces:
             // the file it seems to name is another one.
             for (const std::string& name : names) {
               std::string refusal = LocalFileNameRefusal(name);
               if (refusal.empty() && !name.ends_with("." + m_recordFileExtension))
                 refusal = "not fetched: the device did not list its whole name";
               pulls.push_back({deviceFolder + "/" + name, m_localDataFolder, refusal});
             }
             // A description fetched from another device or folder under the same name is
             // replaced, and the operator is told which.
             FileOrigins origins(m_localDataFolder);
             std::map<std::string, FileOrigin> earlier;
             for (const Transfer& pull : pulls) {
               const std::string local = m_localDataFolder + "/" + LastPathPart(pull.devicePath);
               const FileOrigin* origin = origins.Find(local);
               if (pull.refusal.empty() && origin != nullptr &&
                   !origin->SameSource(job.Device(), pull.devicePath))
                 earlier[FileOrigins::Key(local)] = *origin;
             }
             MissedFiles missed;
             std::vector<PulledFile> pulled;
             outcome = m_device.PullAll(pulls, job, missed, &pulled);
             std::vector<std::string> replaced;
             for (const PulledFile& file : pulled) {
               const auto before = earlier.find(FileOrigins::Key(file.localFile));
               if (before != earlier.end())
                 replaced.push_back(ShownValue(LastPathPart(file.localFile)) + " (was " +
                                    DescribeSource(before->second) + ")");
               origins.Note(file.localFile,
                            {job.Device(), file.devicePath, LastPathPart(file.localFile), {}});
             }
             if (!pulled.empty()) origins.Save();
             if (outcome.Done()) outcome = missed.Outcome("These descriptions were not obtained:");
             if (outcome.Done() && listing.Failed()) outcome = listing;
             std::string notice;
             if (!replaced.empty()) {
               notice = "These descriptions replaced ones fetched earlier from elsewhere:" +
                        ListedLines(replaced);
               if (outcome.Failed())
                 outcome = StepOutcome::Failure(outcome.Message() + "\n\n" + notice,
                                                outcome.Cause());
             }
             // Whatever arrived is listed, even after a failure or a cancel.
             JobEnd end(outcome, notice, [this] { UpdateRecordsList(); });
             end.summary = CountedText(pulled.size(), "description") + " fetched";
             return end;
           });
}

void vrcConfiguratorBase::OnUpdateList(wxCommandEvent&) { UpdateRecordsList(); }

void vrcConfiguratorBase::OnRecordChoice(wxCommandEvent&) { LoadSelectedRecord(); }

// The callback names the files (the application adds its sensor files); one job then pulls
// them all. The notice comes only when every file arrived.
void vrcConfiguratorBase::OnObtainRecordData(wxCommandEvent&) {
  if (CancelIfBusy(m_obtainRecordButton)) return;
  m_plannedPulls.clear();
  if (m_onObtainRecordData) m_onObtainRecordData();
  std::vector<Transfer> pulls = std::exchange(m_plannedPulls, {});

  // Records fetch into one folder under the files' own names: a file of another record that
  // this one would replace is named first, and stays unless the operator says so.
  const FileOrigins origins(m_localDataFolder);
  std::vector<std::string> othersFiles;
  for (const Transfer& pull : pulls) {
    if (!pull.refusal.empty() || pull.localPath.empty()) continue;
    if (origins.Check(pull.localPath, m_chosenDevice, pull.devicePath) != OriginMatch::OtherSource)
      continue;
    othersFiles.push_back(DescribeMismatch(LastPathPart(pull.localPath), OriginMatch::OtherSource,
                                           origins.Find(pull.localPath)));
  }
  if (!othersFiles.empty() &&
      !AskYesNo("Obtaining " + m_currentRecordFile +
                " replaces files of other records in the data folder:" +
                ListedLines(othersFiles) + "\n\nReplace them?"))
    return;

  StartJob(m_obtainRecordButton, "Pulling, press to cancel", "Obtaining the record data",
           [this, pulls = std::move(pulls), record = m_currentRecordFile](const JobControl& job) {
             MissedFiles missed;
             std::vector<PulledFile> pulled;
             StepOutcome outcome = m_device.PullAll(pulls, job, missed, &pulled);
             if (!pulled.empty()) {
               FileOrigins origins(m_localDataFolder);
               for (const PulledFile& file : pulled)
                 origins.Note(file.localFile, {job.Device(), file.devicePath, record, {}});
               origins.Save();
             }
             if (outcome.Done()) outcome = missed.Outcome("These record files were not obtained:");
             JobEnd end(outcome, "All record data obtained");
             end.summary = CountedText(pulled.size(), "file") + " fetched";
             return end;
           });
}

}  // namespace Vorda
