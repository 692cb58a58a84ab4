#include "sections/recordings_section.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/odcombo.h>
#include <wx/sizer.h>

#include "bridge/job_progress.h"
#include "bridge/listed_lines.h"
#include "bridge/progress_words.h"
#include "bridge/safe_command_value.h"
#include "platform/list_accessibility.h"
#include "sections/background_jobs.h"
#include "sections/latest_task_worker.h"
#include "sections/message_box.h"
#include "sections/record_description.h"
#include "sections/recordings_list.h"
#include "sections/records_section.h"
#include "sections/section_layout.h"
#include "sections/work_desk.h"
#include "store/record_store.h"
#include "video/selected_films.h"

namespace Vorda {

namespace {

// Room for a few rows however little the column leaves, so the box never shrinks to a header.
constexpr int kLeastListHeight = 150;

}  // namespace

RecordingsSection::RecordingsSection(WorkDesk& desk, RecordsSection& records)
    : m_desk(desk), m_records(records), m_worker(std::make_unique<LatestTaskWorker>()) {}

RecordingsSection::~RecordingsSection() {
  Stop();
  m_desk.Chosen().Listen(RecordListener::Recordings, nullptr);
}

wxStaticBoxSizer* RecordingsSection::Build(wxWindow* parent) {
  auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, "Recordings");
  m_list = new RecordingsList(parent);
  m_list->SetMinSize(wxSize(-1, parent->FromDIP(kLeastListHeight)));
  Platform::DescribeList(m_list, "Recordings");
  box->Add(m_list, wxSizerFlags(1).Expand().Border(wxALL));
  // Created after the list, so the keyboard comes to them from it.
  m_obtainButton = CreateButton(parent, "Obtain Selected");
  m_freeButton = CreateButton(parent, "Free Selected on Device");
  m_filmButton = CreateButton(parent, "Film Selected");
  RecordingsList* list = m_list;
  const auto selection = [list] { return list->GetSelectedItemCount() > 0; };
  m_desk.AddWorkButton(m_obtainButton, selection);
  m_desk.AddWorkButton(m_freeButton, selection);
  m_desk.AddWorkButton(m_filmButton, selection);
  m_obtainButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ObtainSelected(); });
  m_freeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FreeSelected(); });
  m_filmButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FilmSelected(); });
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  for (wxButton* button : {m_obtainButton, m_freeButton, m_filmButton})
    buttons->Add(button, RowItemFlags().Proportion(1));
  box->Add(buttons, BoxItemFlags());

  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &RecordingsSection::OnSelected, this);
  m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, &RecordingsSection::OnSelected, this);
  m_list->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) {
    if (event.GetColumn() >= 0 && static_cast<std::size_t>(event.GetColumn()) < kRecordingColumnCount)
      m_list->SortBy(static_cast<RecordingColumn>(event.GetColumn()));
  });
  m_list->Bind(wxEVT_KEY_DOWN, &RecordingsSection::OnKey, this);
  m_desk.Chosen().Listen(RecordListener::Recordings, [this](const RecordChange& change) {
    if (change.otherRecord) ShowChosen();
  });
  m_desk.SetProgressWatcher([this](const JobProgress* progress) { ShowWork(progress); });
  // A job may have fetched, merged, encoded or deleted any recording's files.
  if (wxTheApp != nullptr) {
    wxTheApp->Bind(EVT_JOB_WORK_DONE, &RecordingsSection::OnJobWorkDone, this);
    m_followingJobs = true;
  }
  return box;
}

void RecordingsSection::OnJobWorkDone(wxCommandEvent& event) {
  event.Skip();
  Refresh();
}

std::vector<SelectedRecording> RecordingsSection::Selection() const {
  std::vector<SelectedRecording> selected;
  const VideoKeys keys = m_records.VideoKeysOfRecords();
  for (const std::string& description : m_list->SelectedDescriptions())
    selected.push_back(ReadSelectedRecording(description, keys, m_desk.Store().Folder()));
  return selected;
}

// Files of another record, another device or changed since they came are replaced only after
// one question, as "Obtain Current Record Data" asks.
void RecordingsSection::ObtainSelected() {
  if (!m_desk.TakesPress(m_obtainButton)) return;
  const std::vector<SelectedRecording> selected = Selection();
  if (selected.empty()) return;
  const DeviceIdentity device = m_desk.ChosenDevice();
  SelectedPulls pulls = PullsOfSelected(selected, m_desk.Store(), device);
  const std::string question = ObtainSelectedQuestion(pulls, m_desk.Store(), device);
  if (!question.empty() && !AskYesNo(question)) return;
  GiveRowTo(m_obtainButton);
  m_desk.Start(m_obtainButton, ProgressOf(JobStep::Pulling), "Obtaining the selected recordings",
               std::move(pulls), &ObtainSelectedWork, RowBackHooks());
  if (!m_desk.Busy()) GiveRowTo(nullptr);
}

// Only recordings whose film is checked and whose every file is here whole go; the question
// names the others and why they stay.
void RecordingsSection::FreeSelected() {
  if (!m_desk.TakesPress(m_freeButton)) return;
  const std::vector<SelectedRecording> selected = Selection();
  if (selected.empty()) return;
  FreePlan plan = PlanFree(selected, m_desk.Store(), m_desk.ChosenDevice());
  if (plan.freed.empty()) {
    ShowError(NothingToFreeText(plan));
    return;
  }
  if (!AskYesNo(FreeQuestion(plan))) return;
  GiveRowTo(m_freeButton);
  m_desk.Start(m_freeButton, ProgressOf(JobStep::DeletingOnDevice),
               "Deleting the selected recordings on the device", std::move(plan.freed),
               &FreeSelectedWork, RowBackHooks());
  if (!m_desk.Busy()) GiveRowTo(nullptr);
}

// A recording whose film is checked and unchanged since is left as it is, so a press after an
// interrupted run takes up where it ended.
void RecordingsSection::FilmSelected() {
  if (!m_desk.TakesPress(m_filmButton) || !m_filmMaker) return;
  if (const std::string refusal = m_filmRefusal ? m_filmRefusal() : std::string();
      !refusal.empty()) {
    ShowError(refusal);
    return;
  }
  const std::vector<SelectedRecording> selected = Selection();
  if (selected.empty()) return;
  SelectedFilms films;
  std::vector<std::string> replaced;
  std::size_t checkedAlready = 0;
  for (const SelectedRecording& recording : selected) {
    const std::string shown = ShownValue(recording.description);
    if (!recording.readable) {
      films.refused.push_back(shown + ": its description cannot be read");
      continue;
    }
    if (recording.plan.blobParts.empty()) {
      films.refused.push_back(shown + ": it holds no video");
      continue;
    }
    const ChosenRecord record{
        recording.description,
        RecordIdentifier(recording.description, m_records.RecordFilePrefix().size(),
                         m_records.RecordFileExtension().size()),
        recording.plan};
    if (!IsSafeCommandValue(record.name)) {
      films.refused.push_back(shown + ": its name cannot be given to the tools");
      continue;
    }
    if (const std::optional<FilmStanding> film = m_desk.Store().FilmOf(record.file);
        film && film->Checked()) {
      ++checkedAlready;
      continue;
    }
    std::vector<std::string> reasons;
    films.films.push_back(m_filmMaker(record, reasons));
    for (const std::string& reason : reasons) replaced.push_back(shown + ": " + reason);
  }
  if (films.films.empty() && films.refused.empty()) {
    ShowInformation("The film of every selected recording is checked already");
    return;
  }
  if (films.films.empty()) {
    ShowError("None of the selected recordings can be filmed:" + ListedLines(films.refused));
    return;
  }
  if (!replaced.empty() &&
      !AskYesNo("The films of the selected recordings fetch video parts anew, which replaces "
                "files in the data folder that are not their own as they arrived:" +
                ListedLines(replaced) + "\n\nReplace them?"))
    return;
  JobHooks hooks = RowBackHooks();
  hooks.locksRecord = true;
  GiveRowTo(m_filmButton);
  m_desk.Start(m_filmButton, ProgressOf(JobStep::MakingFilms),
               "Making the films of the selected recordings", std::move(films), &FilmSelectedWork,
               std::move(hooks));
  if (!m_desk.Busy()) GiveRowTo(nullptr);
}

// A batch tells where it is in a long line ("Film 3 of 12, log7.log: Encoding 120 / 600
// frames, press to cancel"): while one runs, its button takes the whole row, and the other
// two, which cannot be pressed meanwhile, step aside until it ends.
void RecordingsSection::GiveRowTo(wxButton* busy) {
  for (wxButton* button : {m_obtainButton, m_freeButton, m_filmButton})
    button->Show(busy == nullptr || button == busy);
  m_obtainButton->GetContainingSizer()->Layout();
}

// The row keeps the job's words until the job ends; the rows that come from the store after
// it say what the job made.
// A batch that moves on to its next recording has ended the one before: the rows are read from
// the store anew, so that recording says what it has become while the others are still worked on.
void RecordingsSection::ShowWork(const JobProgress* progress) {
  if (m_list == nullptr) return;
  const std::string recording = progress != nullptr ? progress->recording : std::string();
  // Only the latest progress reaches the window: the recordings before may have gone unseen.
  const std::size_t place = progress != nullptr && progress->place ? progress->place->number : 0;
  const bool movedOn = place > 1 && place != m_batchPlace;
  m_batchPlace = place;
  if (recording.empty())
    m_list->ShowWork({}, {});
  else
    m_list->ShowWork(recording, RowWords(*progress));
  if (movedOn) Refresh();
}

JobHooks RecordingsSection::RowBackHooks() {
  JobHooks hooks;
  hooks.onEnd = [this](const JobEnd&) { GiveRowTo(nullptr); };
  return hooks;
}

void RecordingsSection::Refresh() {
  if (!m_worker || m_list == nullptr) return;
  CatalogueInput input;
  input.descriptions = m_records.RecordFiles();
  input.dataFolder = m_desk.Store().Folder();
  input.recordPrefixLength = m_records.RecordFilePrefix().size();
  input.recordExtensionLength = m_records.RecordFileExtension().size();
  input.videoKeys = m_records.VideoKeysOfRecords();
  input.mergedNames = m_records.MergedNamesOfRecords();
  if (m_models) input.models = m_models();
  input.store = m_desk.SharedStore();
  const std::uint64_t request = ++m_latestRequest;
  m_worker->Post([this, request, input = std::move(input)] {
    std::vector<RecordingRow> rows;
    try {
      rows = CatalogueRecordings(input);
    } catch (const std::exception&) {
      // Out of memory for the rows: the list stays as it was rather than showing half.
      return;
    }
    m_handoff.CallAfter([this, request, rows = std::move(rows)]() mutable {
      if (request == m_latestRequest) ShowRows(std::move(rows));
    });
  });
}

void RecordingsSection::Stop() {
  m_desk.SetProgressWatcher(nullptr);
  if (m_followingJobs && wxTheApp != nullptr)
    wxTheApp->Unbind(EVT_JOB_WORK_DONE, &RecordingsSection::OnJobWorkDone, this);
  m_followingJobs = false;
  m_worker.reset();
  ++m_latestRequest;
}

void RecordingsSection::ShowRows(std::vector<RecordingRow> rows) {
  m_list->SetRows(std::move(rows));
  // A list shown for the first time, or one whose selection went with its rows, shows the
  // chosen record.
  if (m_list->GetSelectedItemCount() == 0) ShowChosen();
  ++m_rowsShown;
}

void RecordingsSection::ShowChosen() {
  if (m_list == nullptr) return;
  const std::string& chosen = m_desk.Chosen().Record().file;
  m_list->SelectOnly(chosen.empty() ? std::vector<std::string>{}
                                    : std::vector<std::string>{chosen});
}

// One row selected by the operator chooses its record exactly as the chooser does: the
// chooser is set to it and hears the same event as from a pick of its own.
// A row left alone when the others are deselected (an arrow after Ctrl+A) is chosen too.
void RecordingsSection::OnSelected(wxListEvent& event) {
  event.Skip();
  if (m_list->Settling() || m_list->GetSelectedItemCount() != 1) return;
  const RecordingRow* row =
      m_list->RowAt(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
  if (row == nullptr) return;
  wxOwnerDrawnComboBox* chooser = m_records.Chooser();
  const std::vector<std::string>& files = m_records.RecordFiles();
  int index = wxNOT_FOUND;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files[i] == row->description) index = static_cast<int>(i);
  // While a merge reads the chosen record the chooser waits, and so does the list.
  if (index == wxNOT_FOUND || !chooser->IsEnabled()) {
    m_list->CallAfter([this] { ShowChosen(); });
    return;
  }
  if (index == chooser->GetSelection() && row->description == m_desk.Chosen().Record().file)
    return;
  chooser->SetSelection(index);
  wxCommandEvent pick(wxEVT_COMBOBOX, chooser->GetId());
  pick.SetEventObject(chooser);
  pick.SetInt(index);
  pick.SetString(chooser->GetString(static_cast<unsigned>(index)));
  chooser->GetEventHandler()->ProcessEvent(pick);
}

void RecordingsSection::OnKey(wxKeyEvent& event) {
  if (event.GetModifiers() == wxMOD_CONTROL && event.GetKeyCode() == 'A') {
    m_list->SelectAll();
    return;
  }
  // With no row selected the first arrow takes the first row, as the chooser's first Down takes
  // its first record; wx's list would step past it from the row it keeps as current.
  const bool arrow = event.GetKeyCode() == WXK_DOWN || event.GetKeyCode() == WXK_UP;
  if (arrow && event.GetModifiers() == wxMOD_NONE && m_list->GetSelectedItemCount() == 0 &&
      m_list->GetItemCount() > 0) {
    m_list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_list->EnsureVisible(0);
    return;
  }
  event.Skip();
}

}  // namespace Vorda
