#include "sections/records_section.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/odcombo.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "bridge/adb_failure.h"
#include "bridge/device_file_sizes.h"
#include "bridge/job_progress.h"
#include "bridge/listed_lines.h"
#include "bridge/safe_command_value.h"
#include "platform/chooser_accessibility.h"
#include "sections/record_details_worker.h"
#include "sections/record_device_check.h"
#include "sections/record_summary.h"
#include "sections/message_box.h"
#include "sections/record_description.h"
#include "sections/section_layout.h"
#include "sections/work_desk.h"
#include "sections/wx_text.h"
#include "platform/path_text.h"
#include "store/data_paths.h"
#include "store/kept_descriptions.h"

namespace Vorda {

// What one obtain or delete job moves: the whole record, or its video parts alone.
struct RecordFilesWork {
  std::vector<Transfer> pulls;
  std::vector<std::string> removals;
  bool wholeRecord = true;  // the description goes too, when deleting
};

namespace {

JobEnd GetAllRecordsWork(const JobContext& context, const std::string& extension,
                         const JobControl& job) {
  const std::string& dataFolder = context.localDataFolder;
  StepOutcome outcome = StepOutcome::Success();
  const std::string deviceFolder = context.device.AppFolder(job, outcome);
  if (deviceFolder.empty()) return JobEnd(outcome);

  std::vector<std::string> names;
  outcome = context.device.ListFiles(deviceFolder, extension, job, names);
  // A listing cut short still brings what it named, and then says so.
  const StepOutcome listing = outcome;
  if (!outcome.Done() && names.empty()) return JobEnd(outcome);

  EnsureLocalDataFolder(dataFolder);
  RecordStore& store = *context.store;
  std::vector<Transfer> pulls;
  // The listed name becomes the local file's name: a line the device's listing should never
  // hold ("..", "a/b") must not put a file outside the data folder. A name without the
  // extension is the front of one the listing gave in pieces: the file it seems to name is
  // another one.
  for (const std::string& name : names) {
    std::string refusal = LocalFileNameRefusal(name);
    if (refusal.empty() && !name.ends_with("." + extension))
      refusal = "not fetched: the device did not list its whole name";
    pulls.push_back({DevicePath::In(deviceFolder, name).text,
                     LocalDataFile::Below(dataFolder, name).Path(), refusal, dataFolder});
  }
  // A description that is not this device file's as it arrived (another device's, another
  // folder's, one changed or put here by hand) is kept where the chooser still lists it, and
  // the operator is told where.
  const DeviceIdentity device = JobDevice(job);
  KeptDescriptions kept(store);
  for (Transfer& pull : pulls)
    if (pull.refusal.empty())
      pull.refusal = kept.SetAsideIfNeeded(store.FileAt(pull.localPath), device, {pull.devicePath});
  MissedFiles missed;
  std::vector<PulledFile> pulled;
  outcome = context.device.PullAll(pulls, job, missed, &pulled);
  std::vector<RecordStore::Arrival> arrivals;
  for (const PulledFile& file : pulled) {
    const LocalDataFile description = store.FileAt(file.localFile);
    arrivals.push_back({description, {device.BookName(), file.devicePath, description.Name(), {}}});
  }
  store.Note(arrivals);
  const std::vector<std::string> replaced = kept.Settle();
  outcome = missed.Outcome("These descriptions were not obtained:", outcome);
  if (outcome.Done() && listing.Failed()) outcome = listing;
  std::string notice;
  if (!replaced.empty()) {
    notice = "These descriptions replaced ones fetched earlier from elsewhere, which are kept "
             "beside them in the record chooser:" +
             ListedLines(replaced);
    if (outcome.Failed())
      outcome = StepOutcome::Failure(outcome.Message() + "\n\n" + notice, outcome.Cause());
  }
  JobEnd end(outcome, notice);
  end.summary = CountedText(pulled.size(), "description") + " fetched";
  end.touchedFiles = true;
  return end;
}

RecordFilesWork VideoPartsOf(const RecordPlan& plan) {
  RecordFilesWork work;
  work.pulls.assign(plan.pulls.begin(),
                    plan.pulls.begin() + static_cast<std::ptrdiff_t>(plan.videoPartPulls));
  work.removals.assign(plan.removals.begin(),
                       plan.removals.begin() + static_cast<std::ptrdiff_t>(plan.videoPartRemovals));
  work.wholeRecord = false;
  return work;
}

JobEnd ObtainWork(const JobContext& context, const RecordFilesWork& files,
                  const JobControl& job) {
  MissedFiles missed;
  std::vector<PulledFile> pulled;
  StepOutcome outcome =
      PullRecordFiles(context, files.pulls, context.record.file, job, missed, pulled);
  outcome = missed.Outcome("These record files were not obtained:", outcome);
  // Said only when every file came: a cancel's box must not say so.
  const char* const all =
      files.wholeRecord ? "All record data obtained" : "All video parts obtained";
  JobEnd end(outcome, outcome.Done() ? all : "");
  end.summary = CountedText(pulled.size(), "file") + " fetched";
  return end;
}

// The data files go first and the description last, so a description always names files
// that may still be there. What the device deleted is known here: the line under the chooser
// tells what is left of the record without asking the device again.
JobEnd DeleteWork(const JobContext& context, const RecordFilesWork& files,
                  const JobControl& job) {
  const std::vector<std::string>& removals = files.removals;
  std::vector<std::string> asked = removals;
  std::vector<std::string> removed;
  const auto ended = [&](StepOutcome outcome, bool finished) {
    JobEnd end(std::move(outcome));
    if (files.wholeRecord)
      end.deviceLine = DeviceTextAfterDelete(context.record.file, asked, removed, finished);
    return end;
  };
  MissedFiles missed;
  StepOutcome outcome = context.device.RemoveAll(removals, job, missed, &removed);
  if (!outcome.Done()) return ended(outcome, false);
  StepOutcome folderFailure = StepOutcome::Success();
  if (files.wholeRecord) {
    const std::string deviceFolder = context.device.AppFolder(job, outcome);
    // Without the folder the description stays where it is.
    asked.push_back(deviceFolder.empty() ? context.record.file
                                         : DevicePath::In(deviceFolder, context.record.file).text);
    if (outcome.Cancelled()) return ended(outcome, false);
    folderFailure = outcome;
    if (!deviceFolder.empty()) {
      outcome = context.device.RemoveAll({asked.back()}, job, missed, &removed);
      if (!outcome.Done()) return ended(outcome, false);
    }
  }
  outcome = missed.Outcome("These record files could not be deleted from the device:");
  // Both are told: the files that stayed, then why the description could not go.
  if (folderFailure.Failed())
    outcome = StepOutcome::Failure(outcome.Failed()
                                       ? outcome.Message() + "\n\n" + folderFailure.Message()
                                       : folderFailure.Message(),
                                   folderFailure.Cause());
  JobEnd end = ended(outcome, true);
  end.summary = CountedText(removals.size() + (files.wholeRecord ? 1 : 0), "file") +
                " deleted from the device";
  return end;
}

}  // namespace

void EnsureLocalDataFolder(const std::string& localDataFolder) {
  std::error_code ignored;
  const std::filesystem::path folder = Platform::PathFromUtf8(localDataFolder);
  if (std::filesystem::is_directory(folder, ignored)) return;
  std::filesystem::create_directory(folder, ignored);
}

RecordsSection::RecordsSection(WorkDesk& desk, const std::string& localDataFolder)
    : m_desk(desk),
      m_localDataFolder(localDataFolder),
      m_details(std::make_unique<RecordDetailsWorker>(
          [this](const RecordSummary& summary) { ShowDetails(summary); })) {}

RecordsSection::~RecordsSection() {
  StopDetails();
  m_desk.Chosen().Listen(RecordListener::Records, nullptr);
}

wxStaticBoxSizer* RecordsSection::Build(wxWindow* parent, const std::string& recordFilePrefix,
                                        const std::string& recordFileExtension,
                                        Notices notices) {
  m_recordFilePrefix = recordFilePrefix;
  m_recordFileExtension = recordFileExtension;
  m_notices = std::move(notices);

  m_getAllButton = CreateButton(parent, "Get All Records From Device");
  m_desk.AddWorkButton(m_getAllButton);
  // Generic rather than the toolkit's own: thousands of records fill it and open it at once.
  // Read-only: it offers records, and a name typed into it would be shown as if chosen.
  m_chooser = new wxOwnerDrawnComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                       wxSize(200, -1), 0, nullptr, wxCB_READONLY);
  Platform::DescribeAsComboBox(m_chooser, "Choose Record");
  WheelScrollsWindow(m_chooser);
  // A merge reads the chosen record's parts; the chooser waits for it to end.
  m_desk.AddRecordControl(m_chooser);
  m_updateListButton = CreateButton(parent, "Update List");

  m_row = new wxBoxSizer(wxHORIZONTAL);
  auto* caption =
      new wxStaticText(parent, wxID_ANY, "Choose Record", wxDefaultPosition, wxDefaultSize, 0);
  m_row->Add(caption, RowItemFlags());
  // The chooser takes the row's free width: record names are long.
  m_row->AddSpacer(20);
  m_row->Add(m_chooser, wxSizerFlags(1).Align(wxALIGN_CENTER));
  m_row->Add(m_updateListButton, RowItemFlags());

  m_obtainButton = CreateButton(parent, "Obtain Current Record Data");
  m_desk.AddWorkButton(m_obtainButton, WorkNeeds::Record);
  m_deleteButton = CreateButton(parent, "Delete Current Record And Data From Device");
  m_desk.AddWorkButton(m_deleteButton, WorkNeeds::Record);

  // The chosen record's details, and its files on the device; created last, so the keyboard
  // reaches the check after the section's other controls.
  // The lines take the section's width and never widen it: a long list of missing files is
  // cut at the end (the tooltip holds it). Two lines' room from the start, so nothing below
  // moves when the details arrive.
  const long clipped = wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END;
  m_detailsText =
      new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, clipped);
  m_detailsText->SetMinSize(wxSize(0, 2 * m_detailsText->GetCharHeight()));
  m_checkButton = CreateButton(parent, "Check on device");
  m_desk.AddWorkButton(m_checkButton, WorkNeeds::Record);
  m_checkButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CheckOnDevice(false); });
  m_deviceText =
      new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, clipped);
  m_deviceText->SetMinSize(wxSize(0, m_deviceText->GetCharHeight()));
  auto* deviceRow = new wxBoxSizer(wxHORIZONTAL);
  deviceRow->Add(m_checkButton, RowItemFlags());
  deviceRow->Add(m_deviceText, wxSizerFlags(1).CenterVertical().Border(wxLEFT));

  m_box = new wxStaticBoxSizer(wxVERTICAL, parent, "Records");
  m_box->Add(m_getAllButton, BoxItemFlags());
  m_box->Add(m_row, BoxItemFlags());
  m_box->Add(m_obtainButton, BoxItemFlags());
  m_box->Add(m_deleteButton, BoxItemFlags());
  m_box->Add(m_detailsText, BoxItemFlags());
  m_box->Add(deviceRow, BoxItemFlags());
  m_desk.Chosen().Listen(RecordListener::Records, [this](const RecordChange& change) {
    if (change.otherRecord) OtherRecordChosen();
  });
  // Any job may have changed the record's files: a fetch, a merge, a delete.
  if (wxTheApp != nullptr) {
    wxTheApp->Bind(EVT_JOB_WORK_DONE, &RecordsSection::OnJobWorkDone, this);
    m_followingJobs = true;
  }
  return m_box;
}

void RecordsSection::SetVideoKeys(const VideoKeys& keys) {
  m_videoKeys = keys;
  ChosenRecordHolder& chosen = m_desk.Chosen();
  if (chosen.Empty()) return;
  chosen.Replan(PlanRecord(chosen.Lines(), m_videoKeys, m_localDataFolder));
  RefreshDetails();
}

void RecordsSection::UpdateList() {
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

  m_chooser->Clear();
  if (!m_recordFiles.empty()) {
    wxArrayString items;
    items.reserve(m_recordFiles.size());
    for (const std::string& file : m_recordFiles) items.push_back(ToDisplayText(file));
    m_chooser->Append(items);
  }
  LoadSelectedRecord();
  if (m_listed) m_listed();
}

void RecordsSection::LoadSelectedRecord() {
  const int selection = m_chooser->GetSelection();
  if (selection < 0 || static_cast<std::size_t>(selection) >= m_recordFiles.size()) {
    m_chooser->SetSelection(wxNOT_FOUND);
    Choose({}, {});
    return;
  }

  const std::string& file = m_recordFiles[static_cast<std::size_t>(selection)];
  const std::string path = LocalDataFile::Below(m_localDataFolder, file).Path();
  std::vector<std::string> lines;
  const DescriptionRead read = ReadDescriptionLines(path, lines);
  if (!read) {
    // One the device could not have meant as a description is named; one that has gone since
    // the list was made is not.
    if (read.fault == DescriptionFault::TooLarge) ShowError(DescriptionReadRefusal(read, path));
    Choose({}, {});
    return;
  }
  ChosenRecord record{
      file, RecordIdentifier(file, m_recordFilePrefix.size(), m_recordFileExtension.size()),
      PlanRecord(lines, m_videoKeys, m_localDataFolder)};
  Choose(std::move(record), std::move(lines));
}

const ChosenRecord& RecordsSection::Record() const { return m_desk.Chosen().Record(); }

// The desk's holder tells everyone that follows the record; the details are worked out anew
// and the application hears of the choice even when it chose the record held already.
void RecordsSection::Choose(ChosenRecord record, std::vector<std::string> lines) {
  m_desk.Chosen().Choose(std::move(record), std::move(lines));
  RefreshDetails();
  if (m_notices.recordSelected) m_notices.recordSelected();
}

void RecordsSection::OtherRecordChosen() {
  ++m_choice;
  m_deviceText->SetLabel(wxEmptyString);
  // After the handler that chose it: a job ending may be what chose it.
  if (!Record().file.empty()) m_chooser->CallAfter([this] { CheckByItself(); });
}

void RecordsSection::StopDetails() {
  if (m_followingJobs && wxTheApp != nullptr)
    wxTheApp->Unbind(EVT_JOB_WORK_DONE, &RecordsSection::OnJobWorkDone, this);
  m_followingJobs = false;
  m_details->Stop();
}

void RecordsSection::OnJobWorkDone(wxCommandEvent& event) {
  event.Skip();
  RefreshDetails();
}

void RecordsSection::RefreshDetails() {
  if (Record().file.empty()) {
    m_details->Forget();
    m_detailsText->SetLabel(wxEmptyString);
    m_detailsText->UnsetToolTip();
    return;
  }
  const auto merged = [this](const std::string& prefix, const std::string& extension) {
    return prefix.empty() ? std::string()
                          : LocalDataFile::Below(m_localDataFolder,
                                                 prefix + Record().name + "." + extension)
                                .Path();
  };
  m_details->Request({Record().plan, m_localDataFolder,
                      merged(m_mergedNames.blobPrefix, m_mergedNames.blobExtension),
                      merged(m_mergedNames.suppPrefix, m_mergedNames.suppExtension),
                      m_desk.SharedStore()});
}

void RecordsSection::ShowDetails(const RecordSummary& summary) {
  const wxString text = ToDisplayText(SummaryText(summary));
  if (m_detailsText->GetLabelText() != text) {
    // Label text: a "&" in a file name is shown, not taken for a mnemonic.
    m_detailsText->SetLabelText(text);
    if (wxWindow* parent = m_detailsText->GetParent()) parent->Layout();
  }
  const std::string details = SummaryDetails(summary);
  if (details.empty())
    m_detailsText->UnsetToolTip();
  else
    m_detailsText->SetToolTip(ToDisplayText(details));
}

// Only when nothing else runs and the device can answer: a check the operator did not ask for
// never waits in line, and never speaks up in a box. One still asking about the record chosen
// before gives way to this one.
void RecordsSection::CheckByItself() {
  if (Record().file.empty() || !m_deviceReady || !m_deviceReady()) return;
  if (m_desk.AfterQuietJob([this] { m_chooser->CallAfter([this] { CheckByItself(); }); })) return;
  CheckOnDevice(true);
}

void RecordsSection::CheckOnDevice(bool byItself) {
  if (byItself ? m_desk.Busy() : !m_desk.TakesPress(m_checkButton)) return;
  if (Record().file.empty()) return;
  JobHooks hooks;
  hooks.quiet = byItself;
  hooks.onEnd = [this, choice = m_choice, byItself](const JobEnd& end) {
    if (choice != m_choice) return;
    std::string line = end.summary;
    // adb's cause in its plain words when it gave one: the step's own first line says less.
    if (end.outcome.Failed())
      line = "not checked on the device: " + (end.outcome.Cause() != AdbCause::None
                                                  ? DescribeAdbCause(end.outcome.Cause())
                                                  : StatusLine(end, {}));
    else if (end.outcome.Cancelled())
      line = byItself ? std::string() : "the check on the device was cancelled";
    m_deviceText->SetLabelText(ToDisplayText(line));
    m_deviceText->SetToolTip(ToDisplayText(line));
    if (wxWindow* parent = m_deviceText->GetParent()) parent->Layout();
  };
  m_desk.Start(m_checkButton, ProgressOf(JobStep::CheckingOnDevice, Record().file),
               byItself ? std::string() : "Checking the record on the device",
               DeviceCheckOf(Record()), &CheckOnDeviceWork, std::move(hooks));
}

void RecordsSection::GetAllRecords() {
  if (!m_desk.TakesPress(m_getAllButton)) return;
  JobHooks hooks;
  // Whatever arrived is listed, even after a failure or a cancel.
  hooks.onEnd = [this](const JobEnd& end) {
    if (end.touchedFiles) UpdateList();
  };
  m_desk.Start(m_getAllButton, ProgressOf(JobStep::Listing),
               "Getting the records from the device", m_recordFileExtension, &GetAllRecordsWork,
               std::move(hooks));
}

// One job pulls every file of the plan. The notice comes only when every file arrived.
void RecordsSection::ObtainRecordData() {
  if (!m_desk.TakesPress(m_obtainButton)) return;
  if (m_notices.obtaining) m_notices.obtaining();
  RecordFilesWork files;
  files.pulls = Record().plan.pulls;
  Obtain(std::move(files));
}

void RecordsSection::ObtainVideoParts() {
  if (m_desk.Busy() || Record().file.empty()) return;
  Obtain(VideoPartsOf(Record().plan));
}

void RecordsSection::Obtain(RecordFilesWork files) {
  // Records fetch into one folder under the files' own names: a file of another record that
  // this one would replace is named first, and stays unless the operator says so.
  const RecordStore& store = m_desk.Store();
  const DeviceIdentity device = m_desk.ChosenDevice();
  std::vector<std::string> othersFiles;
  std::vector<std::string> changedFiles;
  for (const Transfer& pull : files.pulls) {
    if (!pull.refusal.empty() || pull.localPath.empty()) continue;
    const FileJudgement judgement =
        store.Judge(StoreStep::Obtain, store.FileAt(pull.localPath), device, {pull.devicePath});
    if (judgement.action != FileAction::Ask) continue;
    (judgement.state == FileState::Changed ? changedFiles : othersFiles)
        .push_back(judgement.reason);
  }
  // Files of other records first, as they were always asked about; then the record's own
  // that changed since they arrived, which would otherwise be lost without a word.
  std::string question;
  if (!othersFiles.empty())
    question = "Obtaining " + Record().file +
               " replaces files of other records in the data folder:" + ListedLines(othersFiles);
  if (!changedFiles.empty())
    question += (question.empty() ? "Obtaining " + Record().file + " replaces" : "\n\nIt also replaces") +
                std::string(" files of its own that changed since they arrived:") +
                ListedLines(changedFiles);
  if (!question.empty() && !AskYesNo(question + "\n\nReplace them?")) return;
  m_desk.Start(m_obtainButton, ProgressOf(JobStep::Pulling, Record().file),
               "Obtaining the record data",
               std::move(files), &ObtainWork);
}

void RecordsSection::DeleteRecord() {
  if (!m_desk.TakesPress(m_deleteButton)) return;
  if (!AskYesNo(DeleteQuestion())) return;
  if (m_notices.deleting) m_notices.deleting();
  RecordFilesWork files;
  files.removals = Record().plan.removals;
  m_desk.Start(m_deleteButton, ProgressOf(JobStep::DeletingOnDevice, Record().file),
               "Deleting the record",
               std::move(files), &DeleteWork, AfterDelete());
}

std::string RecordsSection::DeleteQuestion() const {
  const RecordStore& store = m_desk.Store();
  const DeviceIdentity device = m_desk.ChosenDevice();
  std::vector<std::string> nowhere;
  for (const Transfer& pull : Record().plan.pulls) {
    // A path the delete itself refuses stays on the device: nothing is lost by it.
    if (!IsDevicePath(pull.devicePath)) continue;
    if (pull.localPath.empty()) {
      nowhere.push_back(ShownValue(DevicePath{pull.devicePath}.Name()) +
                        " cannot be kept on this computer under its name");
      continue;
    }
    const FileJudgement judgement = store.Judge(StoreStep::DeleteOnDevice,
                                                store.FileAt(pull.localPath), device,
                                                {pull.devicePath});
    if (judgement.action == FileAction::Ask) nowhere.push_back(judgement.reason);
  }
  if (nowhere.empty()) return "Are you sure to delete current record files from device?";
  return "Deleting " + Record().file +
         " from the device leaves these of its files nowhere, as this computer does not hold "
         "them whole:" + ListedLines(nowhere) + "\n\nDelete them from the device all the same?";
}

JobHooks RecordsSection::AfterDelete() {
  JobHooks hooks;
  hooks.onEnd = [this](const JobEnd& end) {
    m_deviceText->SetLabelText(ToDisplayText(end.deviceLine));
    if (end.deviceLine.empty())
      m_deviceText->UnsetToolTip();
    else
      m_deviceText->SetToolTip(ToDisplayText(end.deviceLine));
    if (wxWindow* parent = m_deviceText->GetParent()) parent->Layout();
  };
  return hooks;
}

void RecordsSection::DeleteVideoParts() {
  if (m_desk.Busy() || Record().file.empty()) return;
  m_desk.Start(m_deleteButton, ProgressOf(JobStep::DeletingOnDevice, Record().file),
               "Deleting the video parts",
               VideoPartsOf(Record().plan), &DeleteWork, AfterDelete());
}

}  // namespace Vorda
