#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "sections/record_plan.h"
#include "video/record_film.h"

class wxBoxSizer;
class wxButton;
class wxStaticBoxSizer;
class wxString;
class wxTextCtrl;
class wxWindow;

namespace Vorda {

class WorkDesk;

// The names that make the video section specific: the description's keys of a video part's
// two halves, and the prefix and extension of the merged files.
struct VideoFileNames {
  std::string blobKey;
  std::string blobPrefix;
  std::string blobExtension;
  std::string suppKey;
  std::string suppPrefix;
  std::string suppExtension;
};

// Where the window's side of a merge is shown to the configurator: whether one runs, and
// whether its cancel was asked for. Written on the window's thread only; the merge itself
// stops at its job's cancel.
struct MergeState {
  std::atomic<bool>* merging = nullptr;
  std::atomic<bool>* cancelMerge = nullptr;
};

// One row of the section: a field and its "Default" button.
struct FieldRow {
  wxBoxSizer* row = nullptr;
  wxTextCtrl* field = nullptr;
  wxButton* defaultButton = nullptr;
};

// The box "Blob -> BMP -> MPEG": merges the chosen record's video parts, writes the merged
// blob's frames as BMP files, encodes them into a film, and deletes the frame folder.
class VideoSection {
public:
  VideoSection(WorkDesk& desk, const std::string& localDataFolder);

  wxStaticBoxSizer* Build(wxWindow* parent, const VideoFileNames& names, MergeState mergeState);
  // A record was chosen (the same one too): the frame pattern goes back to its default for it.
  void ShowRecord();

  void ApplyDefaults();
  void DefaultBmpOutput();
  void DefaultFfmpegInput();
  void DefaultFfmpegOutput();
  // A press of "Merge Current Record Data": starts the merge, or cancels the running one.
  void Merge();
  // Starts the merge of the chosen record's parts as a job, unless a job runs already.
  void StartMerge();
  void ConvertBlobToBmp();
  void ConvertBmpToMpeg();
  // "Convert Record to MPEG": fetches the video parts not here whole, then streams the
  // recording's frames into ffmpeg; no frame file and no merged blob are written.
  void ConvertRecordToMpeg();
  void DeleteBmpDirectory();
  // The one-press film of `record` as the section's fields make it now; `replaced` gains the
  // reason of every file in the data folder the fetch would replace. Window's thread.
  RecordFilmInput FilmInputOf(const ChosenRecord& record, std::vector<std::string>& replaced) const;
  // What the operator is told when an ffmpeg option field leaves a quote open (its words are
  // then not clear), before any step that uses the fields starts; empty when both are whole.
  std::string OptionFieldsRefusal() const;

  wxStaticBoxSizer* Box() const { return m_box; }
  wxButton* MergeButton() const { return m_mergeButton; }
  const FieldRow& BmpOutput() const { return m_bmpOutput; }
  const FieldRow& FfmpegInput() const { return m_ffmpegInput; }
  const FieldRow& FfmpegOutput() const { return m_ffmpegOutput; }
  wxButton* ConvertBlobButton() const { return m_convertBlobButton; }
  wxButton* ConvertBmpButton() const { return m_convertBmpButton; }
  wxButton* ConvertRecordButton() const { return m_convertRecordButton; }
  wxButton* DeleteBmpDirButton() const { return m_deleteBmpDirButton; }
  const VideoFileNames& Names() const { return m_names; }

private:
  bool RecordHasVideo() const;
  // False, and the refusal shown, when an option field leaves a quote open.
  bool OptionFieldsTaken() const;
  bool MayDeleteFolder(const std::string& folder, const std::string& pattern) const;
  // `everything`: the operator agreed to delete what the folder holds besides frames.
  void StartFolderDeletion(const std::string& folder, const std::string& pattern,
                           bool everything);
  std::string MergedFile(const std::string& prefix, const std::string& extension) const;
  std::string MergedFile(const std::string& prefix, const std::string& extension,
                         const std::string& recordName) const;

  WorkDesk& m_desk;
  std::string m_localDataFolder;
  VideoFileNames m_names;
  MergeState m_mergeState;
  // The desk's chosen record, read where a step starts; the steps' jobs take copies.
  const ChosenRecord& m_record;

  wxStaticBoxSizer* m_box = nullptr;
  wxButton* m_mergeButton = nullptr;
  FieldRow m_bmpOutput;
  FieldRow m_ffmpegInput;
  FieldRow m_ffmpegOutput;
  wxButton* m_convertBlobButton = nullptr;
  wxButton* m_convertBmpButton = nullptr;
  wxButton* m_convertRecordButton = nullptr;
  wxButton* m_deleteBmpDirButton = nullptr;
};

}  // namespace Vorda
