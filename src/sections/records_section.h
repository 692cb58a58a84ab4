#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sections/background_jobs.h"
#include "sections/record_plan.h"

class wxBoxSizer;
class wxButton;
class wxCommandEvent;
class wxStaticText;
class wxOwnerDrawnComboBox;
class wxStaticBoxSizer;
class wxWindow;

namespace Vorda {

class RecordDetailsWorker;
class WorkDesk;
struct RecordFilesWork;
struct RecordSummary;

// The box "Records": fetches the records' descriptions from the device, lists the local ones,
// chooses the record (held by the desk's ChosenRecordHolder) and fetches or deletes its files.
class RecordsSection {
public:
  // Told on the window's thread: after every change of the chosen record, when "Obtain Current
  // Record Data" is about to fetch the plan's files, and when the record is about to be deleted.
  struct Notices {
    std::function<void()> recordSelected;
    std::function<void()> obtaining;
    std::function<void()> deleting;
  };

  RecordsSection(WorkDesk& desk, const std::string& localDataFolder);
  ~RecordsSection();
  RecordsSection(const RecordsSection&) = delete;
  RecordsSection& operator=(const RecordsSection&) = delete;

  wxStaticBoxSizer* Build(wxWindow* parent, const std::string& recordFilePrefix,
                          const std::string& recordFileExtension, Notices notices);
  // The keys of the video parts, known once the video section is built.
  void SetVideoKeys(const VideoKeys& keys);
  void SetMergedNames(const MergedNames& names) { m_mergedNames = names; }
  // Told on the window's thread whenever the chooser's records were listed anew.
  void SetListedListener(std::function<void()> listed) { m_listed = std::move(listed); }
  const std::string& RecordFilePrefix() const { return m_recordFilePrefix; }
  const std::string& RecordFileExtension() const { return m_recordFileExtension; }
  const VideoKeys& VideoKeysOfRecords() const { return m_videoKeys; }
  const MergedNames& MergedNamesOfRecords() const { return m_mergedNames; }
  // Whether the chosen device is ready: the record's files are then looked for on it as soon
  // as the record is chosen.
  void SetDeviceReadySource(std::function<bool()> ready) { m_deviceReady = std::move(ready); }
  // Closing the window: the details are no longer worked out.
  void StopDetails();
  // The details anew, from the data folder as it is now.
  void RefreshDetails();
  // "Check on device": one adb run for all the record's files. `byItself`: the window started
  // it when the record was chosen; it then leaves the status line and asks nothing.
  void CheckOnDevice(bool byItself);

  void UpdateList();
  void LoadSelectedRecord();
  void GetAllRecords();
  // The buttons' work: every file of the chosen record's plan.
  void ObtainRecordData();
  void DeleteRecord();
  // The same jobs for the record's video parts alone, on the same buttons (a press cancels),
  // started by code rather than by a press: nothing happens while another job runs or no
  // record is chosen, and the delete does not ask (its caller has).
  void ObtainVideoParts();
  void DeleteVideoParts();

  const std::vector<std::string>& RecordFiles() const { return m_recordFiles; }

  wxStaticBoxSizer* Box() const { return m_box; }
  wxBoxSizer* Row() const { return m_row; }
  wxOwnerDrawnComboBox* Chooser() const { return m_chooser; }
  wxButton* GetAllButton() const { return m_getAllButton; }
  wxButton* UpdateListButton() const { return m_updateListButton; }
  wxButton* ObtainButton() const { return m_obtainButton; }
  wxButton* DeleteButton() const { return m_deleteButton; }
  wxStaticText* DetailsText() const { return m_detailsText; }
  wxButton* CheckOnDeviceButton() const { return m_checkButton; }
  wxStaticText* DeviceDetailsText() const { return m_deviceText; }

private:
  const ChosenRecord& Record() const;
  void Choose(ChosenRecord record, std::vector<std::string> lines);
  // Another record was chosen: the device's earlier answer was about the one before.
  void OtherRecordChosen();
  void Obtain(RecordFilesWork files);
  // The delete's question: the plain one, or one naming the files that would exist nowhere.
  std::string DeleteQuestion() const;
  // Once a delete has ended, the earlier answer of the device check no longer holds.
  JobHooks AfterDelete();
  void ShowDetails(const RecordSummary& summary);
  void OnJobWorkDone(wxCommandEvent& event);
  void CheckByItself();

  WorkDesk& m_desk;
  std::string m_localDataFolder;
  std::string m_recordFilePrefix;
  std::string m_recordFileExtension;
  VideoKeys m_videoKeys;
  Notices m_notices;

  wxStaticBoxSizer* m_box = nullptr;
  wxButton* m_getAllButton = nullptr;
  wxBoxSizer* m_row = nullptr;
  wxOwnerDrawnComboBox* m_chooser = nullptr;  // generic: fills in linear time
  wxButton* m_updateListButton = nullptr;
  wxButton* m_obtainButton = nullptr;
  wxButton* m_deleteButton = nullptr;
  wxStaticText* m_detailsText = nullptr;
  wxButton* m_checkButton = nullptr;
  wxStaticText* m_deviceText = nullptr;

  std::vector<std::string> m_recordFiles;  // in chooser order
  MergedNames m_mergedNames;
  std::function<bool()> m_deviceReady;
  std::function<void()> m_listed;
  std::unique_ptr<RecordDetailsWorker> m_details;
  bool m_followingJobs = false;
  // Counts the records chosen: a device check's answer is shown only for the record it was
  // asked for.
  unsigned m_choice = 0;
};

// Creates the local data folder when it is missing; asks the file system directly, so that a
// worker may call it.
void EnsureLocalDataFolder(const std::string& localDataFolder);

}  // namespace Vorda
