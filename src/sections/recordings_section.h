#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/event.h>

#include "bridge/job_progress.h"
#include "sections/background_jobs.h"
#include "sections/recording_catalogue.h"
#include "sections/selected_recordings.h"
#include "video/record_film.h"

class wxButton;
class wxListEvent;
class wxKeyEvent;
class wxStaticBoxSizer;
class wxWindow;

namespace Vorda {

class LatestTaskWorker;
class RecordingsList;
class RecordsSection;
class WorkDesk;

// The box "Recordings": every recording the data folder holds a description of, with its
// device, frames, length and state, all from the record store. The rows are worked out on a
// worker of the box's own whenever the records are listed anew or a job has ended; choosing
// one row is choosing that record in the record chooser, and a record chosen there is the
// row selected here. While a job works on one recording, its row says how far it is.
class RecordingsSection {
public:
  using Models = std::map<std::string, std::string>;

  RecordingsSection(WorkDesk& desk, RecordsSection& records);
  ~RecordingsSection();
  RecordingsSection(const RecordingsSection&) = delete;
  RecordingsSection& operator=(const RecordingsSection&) = delete;

  wxStaticBoxSizer* Build(wxWindow* parent);
  // The models of the devices seen so far, by serial number, for the device column.
  void SetModelsSource(std::function<Models()> models) { m_models = std::move(models); }
  // The one-press film of a recording as the video section makes it, with the reasons of the
  // files its fetch would replace.
  using FilmMaker =
      std::function<RecordFilmInput(const ChosenRecord&, std::vector<std::string>& replaced)>;
  void SetFilmMaker(FilmMaker maker) { m_filmMaker = std::move(maker); }
  // Why no film can be made with the video section's fields as they are now; empty when one can.
  void SetFilmRefusal(std::function<std::string()> refusal) { m_filmRefusal = std::move(refusal); }
  // The rows anew, from the data folder and the store as they are now.
  void Refresh();
  // Closing the window: nothing is worked out or shown afterwards.
  void Stop();

  RecordingsList* List() const { return m_list; }
  // How many times rows arrived: a test waits for the next.
  std::uint64_t RowsShown() const { return m_rowsShown; }

private:
  void ShowRows(std::vector<RecordingRow> rows);
  void ShowChosen();
  void OnSelected(wxListEvent& event);
  void OnKey(wxKeyEvent& event);
  void OnJobWorkDone(wxCommandEvent& event);
  std::vector<SelectedRecording> Selection() const;
  void ObtainSelected();
  void FreeSelected();
  void FilmSelected();
  void GiveRowTo(wxButton* busy);
  void ShowWork(const JobProgress* progress);
  JobHooks RowBackHooks();

  WorkDesk& m_desk;
  RecordsSection& m_records;
  std::function<Models()> m_models;
  FilmMaker m_filmMaker;
  std::function<std::string()> m_filmRefusal;
  RecordingsList* m_list = nullptr;
  wxButton* m_obtainButton = nullptr;
  wxButton* m_freeButton = nullptr;
  wxButton* m_filmButton = nullptr;
  bool m_followingJobs = false;
  std::uint64_t m_latestRequest = 0;  // window's thread only
  std::size_t m_batchPlace = 0;       // where in its batch the last progress shown stood
  std::uint64_t m_rowsShown = 0;
  // Carries the rows to the window's thread; its queued calls go with it.
  wxEvtHandler m_handoff;
  // Last, so that it ends before what its tasks use.
  std::unique_ptr<LatestTaskWorker> m_worker;
};

}  // namespace Vorda
