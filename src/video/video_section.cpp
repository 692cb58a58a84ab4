#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "bridge/ffmpeg_frames.h"
#include "bridge/job_progress.h"
#include "bridge/listed_lines.h"
#include "bridge/local_tools.h"
#include "bridge/output_guard.h"
#include "bridge/progress_lines.h"
#include "bridge/safe_command_value.h"
#include "sections/work_desk.h"
#include "video/record_origins.h"
#include "video/video_section.h"
#include "sections/message_box.h"
#include "sections/section_layout.h"
#include "video/film_summary.h"
#include "video/record_film.h"
#include "video/frame_files.h"
#include "video/frame_folder.h"
#include "video/option_words.h"
#include "sections/wx_text.h"
#include "platform/path_text.h"
#include "platform/tool_paths.h"

namespace Vorda {

namespace {

const char kDefaultFfmpegInput[] = "-framerate 30";
// The expression forces a key frame when the time in seconds reaches the number of key frames
// forced so far: at 0 s, then 1 s, then 2 s. It holds no space, so it stays one word when the line
// is split.
const char kDefaultFfmpegOutput[] =
    "-c:v libx264 -force_key_frames expr:gte(t,n_forced) -r 30 -pix_fmt yuv420p";

std::string FieldText(const wxTextCtrl* field) { return FromWx(field->GetValue()); }

// A field's words as ffmpeg's arguments; the step has refused a field that leaves a quote open
// (OptionFieldsRefusal) before it gets here.
void AppendWords(std::vector<std::string>& command, const wxTextCtrl* field) {
  for (std::string& word : SplitOptionWords(FieldText(field)).words)
    command.push_back(std::move(word));
}

const char kFfmpegInputCaption[] = "ffmpeg input params";
const char kFfmpegOutputCaption[] = "ffmpeg output params";

constexpr int kFieldGap = 20;

// A row: the caption at the left, a gap, then the field and its "Default" button. The field
// takes the row's free width, so a long option line can be read whole in a wide window.
wxBoxSizer* FillFieldRow(wxWindow* parent, const char* caption, const FieldRow& fieldRow) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* text = new wxStaticText(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, 0);
  row->Add(text, RowItemFlags());
  row->AddSpacer(kFieldGap);
  row->Add(fieldRow.field, wxSizerFlags(1).Align(wxALIGN_CENTER));
  row->Add(fieldRow.defaultButton, RowItemFlags());
  return row;
}

// A frame folder that does not hold the merged video's frames, one for one, made another film
// than the record's: fewer frames when writing stopped early, more when an earlier, longer run
// left its frames there.
std::string FrameCountNotice(const std::string& pattern, std::uint64_t images,
                             const std::string& blob, std::uint64_t recorded) {
  const std::string folder = PatternFolder(pattern).value_or(pattern);
  const std::string counts = "The film was made from " + CountedText(images, "BMP frame") +
                             " in " + folder + ", but the merged video " + blob + " holds " +
                             CountedText(recorded, "frame") + ".\n\n";
  if (images < recorded)
    return counts +
           "The other frames were not written (writing stopped early, on a full disk for "
           "example, or they were damaged). Press \"Convert Blob to BMP\" and then \"Convert "
           "BMP to MPEG\" again for the whole record.";
  return counts +
         "The folder holds frames that are not this video's (left there by an earlier run, for "
         "example). Press \"Convert Blob to BMP\" and then \"Convert BMP to MPEG\" again for "
         "this record alone.";
}

wxTextCtrl* CreateField(wxWindow* parent) {
  return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, -1), 0);
}

}  // namespace

wxStaticBoxSizer* VideoSection::Build(wxWindow* parent, const VideoFileNames& names,
                                      MergeState mergeState) {
  m_names = names;
  m_mergeState = mergeState;

  m_mergeButton = new wxButton(parent, wxID_ANY, "Merge Current Record Data", wxDefaultPosition,
                               wxDefaultSize, 0);
  m_desk.AddWorkButton(m_mergeButton, WorkNeeds::Record);

  m_bmpOutput.field = CreateField(parent);
  m_bmpOutput.defaultButton = CreateButton(parent, "Default");
  m_bmpOutput.row = FillFieldRow(parent, "BMP Output", m_bmpOutput);

  m_ffmpegInput.field = CreateField(parent);
  m_ffmpegInput.defaultButton = CreateButton(parent, "Default");
  m_ffmpegInput.row = FillFieldRow(parent, kFfmpegInputCaption, m_ffmpegInput);

  m_ffmpegOutput.field = CreateField(parent);
  m_ffmpegOutput.defaultButton = CreateButton(parent, "Default");
  m_ffmpegOutput.row = FillFieldRow(parent, kFfmpegOutputCaption, m_ffmpegOutput);

  m_convertBlobButton = CreateButton(parent, "Convert Blob to BMP");
  m_desk.AddWorkButton(m_convertBlobButton, WorkNeeds::Record);
  m_convertBmpButton = CreateButton(parent, "Convert BMP to MPEG");
  m_desk.AddWorkButton(m_convertBmpButton);
  // Beside the three steps: the film straight from the recording, one press.
  m_convertRecordButton = CreateButton(parent, "Convert Record to MPEG");
  m_desk.AddWorkButton(m_convertRecordButton, WorkNeeds::Record);
  m_convertRecordButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ConvertRecordToMpeg(); });
  m_deleteBmpDirButton = CreateButton(parent, "Delete directory with BMPs");
  m_desk.AddWorkButton(m_deleteBmpDirButton);

  m_box = new wxStaticBoxSizer(wxVERTICAL, parent, "Blob -> BMP -> MPEG");
  m_box->Add(m_mergeButton, BoxItemFlags());
  m_box->Add(m_bmpOutput.row, BoxItemFlags());
  m_box->Add(m_ffmpegInput.row, BoxItemFlags());
  m_box->Add(m_ffmpegOutput.row, BoxItemFlags());
  m_box->Add(m_convertBlobButton, BoxItemFlags());
  m_box->Add(m_convertBmpButton, BoxItemFlags());
  m_box->Add(m_convertRecordButton, BoxItemFlags());
  m_box->Add(m_deleteBmpDirButton, BoxItemFlags());
  return m_box;
}

VideoSection::VideoSection(WorkDesk& desk, const std::string& localDataFolder)
    : m_desk(desk), m_localDataFolder(localDataFolder), m_record(desk.Chosen().Record()) {}

void VideoSection::ShowRecord() {
  if (m_box != nullptr) DefaultBmpOutput();
}

void VideoSection::ApplyDefaults() {
  DefaultBmpOutput();
  DefaultFfmpegInput();
  DefaultFfmpegOutput();
}

// With "/" as the separator, a record named "_7" gives "./imgs/imgs_7/img_%05d.bmp", where frame
// 12 is img_00012.bmp. The path is relative to the working folder, not to the data folder, and
// each record name gets its own folder.
void VideoSection::DefaultBmpOutput() {
  const std::string separator(1, Platform::kFolderSeparator);
  m_bmpOutput.field->SetValue(ToWx("." + separator + "imgs" + separator + "imgs" +
                                   m_record.name + separator + "img_%05d.bmp"));
}

void VideoSection::DefaultFfmpegInput() { m_ffmpegInput.field->SetValue(ToWx(kDefaultFfmpegInput)); }

void VideoSection::DefaultFfmpegOutput() {
  m_ffmpegOutput.field->SetValue(ToWx(kDefaultFfmpegOutput));
}

// Without a chosen record there is no merged blob to start from; a record whose name cannot be
// part of a file name in a command is passed over without a word, as it always was.
bool VideoSection::RecordHasVideo() const {
  if (m_record.plan.blobParts.empty()) {
    ShowError("No record selected");
    return false;
  }
  return IsSafeCommandValue(m_record.name);
}

std::string VideoSection::MergedFile(const std::string& prefix,
                                     const std::string& extension) const {
  return MergedFile(prefix, extension, m_record.name);
}

std::string VideoSection::MergedFile(const std::string& prefix, const std::string& extension,
                                     const std::string& recordName) const {
  return m_desk.Store().File(prefix + recordName + "." + extension).Path();
}

namespace {

// Everything the encode job reads, taken from the fields before it starts. The command already
// contains both option lists; they are kept apart as well because PlanFfmpegEncode works out the
// expected frame count from them.
struct EncodeInput {
  CommandLine command;
  std::vector<std::string> inputOptions;
  std::vector<std::string> outputOptions;
  std::string pattern;
  std::string film;
  std::string blob;
};

JobEnd EncodeWork(const EncodeInput& input, const JobControl& job) {
  const std::uint64_t images = CountSequenceFrames(input.pattern);
  // ffmpeg counts the frames it encodes, which the two rates may make more or fewer than the
  // images; options that are not understood leave the total unknown.
  const std::optional<EncodePlan> plan =
      images > 0 ? PlanFfmpegEncode(input.inputOptions, input.outputOptions, images)
                 : std::nullopt;
  std::uint64_t encoded = 0;
  Platform::RunOptions options;
  options.onLine = [&job, &plan, &encoded](Platform::OutputStream, std::string_view line) {
    const std::optional<std::uint64_t> frame = ParseFfmpegFrame(line);
    if (!frame) return;
    encoded = *frame;
    job.ReportProgress(EncodingProgress(*frame, plan));
  };
  // A failed or cancelled encode would leave a film that ends in the middle; the film of an
  // earlier encode stays until the new one is whole.
  ReplacedFile earlierFilm(input.film);
  if (!earlierFilm.Problem().empty()) return JobEnd(StepOutcome::Failure(earlierFilm.Problem()));
  const StepOutcome outcome =
      LocalTools::RunStep("Encoding " + input.film, input.command, job, options);
  if (outcome.Done())
    earlierFilm.Keep();
  else
    earlierFilm.Restore();
  JobEnd end(outcome);
  if (!outcome.Done()) return end;
  end.summary = DescribeFilm(input.film, encoded, plan ? &plan->outputRate : nullptr);
  // The film stays; the operator is told how it differs from the record.
  if (const std::optional<std::uint64_t> recorded = CountBlobFrames(input.blob);
      recorded && images != *recorded) {
    end.notice = FrameCountNotice(input.pattern, images, input.blob, *recorded);
    end.summary += images < *recorded ? "; only " + std::to_string(images) + " of " +
                                            std::to_string(*recorded) + " frames"
                                      : "; " + std::to_string(images) + " frames for a record of " +
                                            std::to_string(*recorded);
  }
  return end;
}

// What the frame writing job reads: the merged blob, the pattern the images are named by, and the
// source the frames are noted under once they are complete.
struct FramesInput {
  std::string blob;
  std::string pattern;
  FileOrigin source;
};

JobEnd FramesWork(const JobContext& context, const FramesInput& input, const JobControl& job) {
  const std::string& pattern = input.pattern;
  // The root, named by the pattern's first separator alone, is there already.
  if (const std::optional<std::string> folder = PatternFolder(pattern);
      folder && !folder->empty()) {
    std::error_code error;
    std::filesystem::create_directories(Platform::PathFromUtf8(*folder), error);
    if (error)
      return JobEnd(StepOutcome::Failure("Cannot create the folder " + *folder + ": " +
                                         error.message()));
  }
  // Frames of an earlier run wait aside until this run has written its own.
  EarlierFrames earlier(pattern);
  if (!earlier.Problem().empty()) return JobEnd(StepOutcome::Failure(earlier.Problem()));
  std::uint64_t total = 0;
  Platform::RunOptions options;
  options.onLine = [&job, &total](Platform::OutputStream stream, std::string_view line) {
    if (stream != Platform::OutputStream::Output) return;
    if (const std::optional<FrameProgress> progress = ParseBlob2BmpProgress(line)) {
      total = progress->total;
      JobProgress writing = ProgressOf(JobStep::WritingFrames);
      writing.done = progress->written;
      writing.total = progress->total;
      job.ReportProgress(std::move(writing));
    }
  };
  const StepOutcome outcome =
      LocalTools::RunStep("Writing the frames of " + input.blob,
                          ToolCommand(Tool::Blob2Bmp, {input.blob, pattern}), job, options);
  // Whole frames stay; a frame the stopped tool was still writing would only mislead the
  // encoder.
  if (outcome.Cancelled()) RemoveIncompleteFrames(pattern, total);
  // A film must not take this run's frames and an earlier run's beyond them: once this run has
  // written any, the earlier ones go, whether it ran to its end or not.
  const std::uint64_t dropped = earlier.Settle();
  if (outcome.Done()) {
    context.store->Note({{context.store->FileAt(pattern), input.source}});
  }
  const std::string droppedText =
      CountedText(dropped, "earlier frame") + " of " + pattern +
      " that this run did not write again " + (dropped == 1 ? "was" : "were") +
      " removed, so that the folder holds this run's frames alone.";
  JobEnd end(outcome.Failed() && dropped > 0
                 ? StepOutcome::Failure(outcome.Message() + "\n\n" + droppedText)
                 : outcome);
  if (outcome.Cancelled() && dropped > 0) end.notice = droppedText;
  end.summary = "Frames written: " + PatternFolder(pattern).value_or(".") + " holds " +
                CountedText(CountSequenceFrames(pattern), "frame");
  if (dropped > 0) end.summary += "; " + CountedText(dropped, "earlier frame") + " removed";
  return end;
}

struct DeleteFolderInput {
  std::string folder;
  std::string fileNamePattern;
  // The operator said Yes to deleting everything the folder holds.
  bool everything = false;
  // What the survey found besides frames, for the question; filled on the worker and read on
  // the window's thread once the job has ended.
  std::shared_ptr<FrameFolderSurvey> found = std::make_shared<FrameFolderSurvey>();
};

JobEnd DeleteFolderWork(const JobContext&, const DeleteFolderInput& input, const JobControl& job) {
  const std::string& folder = input.folder;
  std::error_code missing;
  const std::filesystem::file_status status =
      std::filesystem::symlink_status(Platform::PathFromUtf8(folder), missing);
  if (!std::filesystem::exists(status)) {
    JobEnd end;
    end.summary = folder + " was not there";
    return end;
  }
  if (std::filesystem::is_regular_file(status))
    return JobEnd(StepOutcome::Failure("The BMP folder " + folder +
                                       " is a file, not a folder, and was not deleted"));
  // A folder of frames goes as it is; anything else in it may be the operator's own.
  if (!input.everything) {
    FrameFolderSurvey survey;
    const StepOutcome looked = SurveyFrameFolder(folder, input.fileNamePattern, job, survey);
    if (!looked.Done()) return JobEnd(looked);
    if (survey.others > 0) {
      *input.found = survey;
      JobEnd end;
      end.summary = folder + " was not deleted: it holds " + CountedText(survey.others, "file") +
                    (survey.others == 1 ? " that is not a frame" : " that are not frames");
      return end;
    }
  }
  JobEnd end(RemoveFrameFolder(folder, job));
  end.summary = folder + " deleted";
  return end;
}

// "notes.txt, a.txt and 3 more"
std::string ListedNames(const FrameFolderSurvey& survey) {
  std::string names;
  for (const std::string& name : survey.shownOthers) {
    if (!names.empty()) names += ", ";
    names += ShownValue(name);
  }
  if (survey.others > survey.shownOthers.size())
    names += " and " + std::to_string(survey.others - survey.shownOthers.size()) + " more";
  return names;
}

std::string DeleteEverythingQuestion(const std::string& folder, const std::string& fileNamePattern,
                                     const FrameFolderSurvey& survey) {
  const bool one = survey.others == 1;
  return folder + " holds " + CountedText(survey.others, "file") +
         (one ? " that is not a frame of " : " that are not frames of ") + fileNamePattern +
         ": " + ListedNames(survey) + ".\n\nDelete the folder with everything in it?";
}

}  // namespace

std::string VideoSection::OptionFieldsRefusal() const {
  std::string refusal = OpenQuoteRefusal(kFfmpegInputCaption, FieldText(m_ffmpegInput.field));
  if (refusal.empty())
    refusal = OpenQuoteRefusal(kFfmpegOutputCaption, FieldText(m_ffmpegOutput.field));
  return refusal;
}

bool VideoSection::OptionFieldsTaken() const {
  const std::string refusal = OptionFieldsRefusal();
  if (!refusal.empty()) ShowError(refusal);
  return refusal.empty();
}

void VideoSection::ConvertBmpToMpeg() {
  if (!m_desk.TakesPress(m_convertBmpButton) || !RecordHasVideo() || !OptionFieldsTaken()) return;

  EncodeInput input;
  input.pattern = FieldText(m_bmpOutput.field);
  // Frames written from another record's merged blob under the same pattern would make its
  // film under this record's name.
  const RecordStore& store = m_desk.Store();
  const FileOrigin source = store.RecordSource(m_record.file);
  const LocalDataFile frames = store.FileAt(input.pattern);
  if (ActionFor(StoreStep::BmpToMpeg,
                store.StateOfMade(frames, {{}, source.device}, {source.devicePath})) ==
      FileAction::Refuse) {
    ShowError("The film needs the frames of " + m_record.file + ", but the frames of " +
              ShownValue(input.pattern) + " were written for " +
              DescribeSource(*store.Find(frames)) +
              ".\n\n\"Convert Blob to BMP\" writes them for this record.");
    return;
  }
  input.film = store.File("mpeg" + m_record.name + ".mpeg").Path();
  input.blob = MergedFile(m_names.blobPrefix, m_names.blobExtension);
  AppendWords(input.inputOptions, m_ffmpegInput.field);
  AppendWords(input.outputOptions, m_ffmpegOutput.field);
  std::vector<std::string> arguments = input.inputOptions;
  arguments.push_back("-i");
  arguments.push_back(input.pattern);
  arguments.insert(arguments.end(), input.outputOptions.begin(), input.outputOptions.end());
  arguments.push_back("-y");
  arguments.push_back(input.film);
  input.command = ToolCommand(Tool::Ffmpeg, std::move(arguments));
  m_desk.Start(m_convertBmpButton, ProgressOf(JobStep::Encoding, m_record.file), "Encoding the video",
               std::move(input), &EncodeWork);
}

void VideoSection::ConvertRecordToMpeg() {
  if (!m_desk.TakesPress(m_convertRecordButton) || !RecordHasVideo() || !OptionFieldsTaken())
    return;
  std::vector<std::string> replaced;
  RecordFilmInput input = FilmInputOf(m_record, replaced);
  if (!replaced.empty() &&
      !AskYesNo("The film of " + m_record.file +
                " fetches its video parts anew, which replaces files in the data folder "
                "that are not its own as they arrived:" + ListedLines(replaced) +
                "\n\nReplace them?"))
    return;
  JobHooks hooks;
  hooks.locksRecord = true;
  m_desk.Start(m_convertRecordButton, ProgressOf(JobStep::MakingFilm, m_record.file),
               "Making the film",
               std::move(input), &RecordFilmWork, std::move(hooks));
}

RecordFilmInput VideoSection::FilmInputOf(const ChosenRecord& record,
                                          std::vector<std::string>& replaced) const {
  const RecordPlan& plan = record.plan;
  const RecordStore& store = m_desk.Store();
  const FileOrigin source = store.RecordSource(record.file);
  const DeviceIdentity recordDevice{{}, source.device};

  RecordFilmInput input;
  input.recordFile = record.file;
  input.film = store.File("mpeg" + record.name + ".mpeg").Path();
  std::vector<std::string> stream;
  // A merge that ran to its end left the frames in order already; otherwise the parts are
  // read in the merge's order as they are.
  const std::string mergedBlob = MergedFile(m_names.blobPrefix, m_names.blobExtension, record.name);
  const std::string mergedSupp = MergedFile(m_names.suppPrefix, m_names.suppExtension, record.name);
  const bool merged =
      store.StateOf(store.FileAt(mergedBlob), recordDevice, {source.devicePath}) ==
          FileState::Own &&
      store.StateOf(store.FileAt(mergedSupp), recordDevice, {source.devicePath}) ==
          FileState::Own;
  if (merged) {
    stream.push_back(mergedBlob);
    input.sources = {mergedBlob, mergedSupp};
  } else {
    stream.push_back("--parts");
    for (std::size_t i = 0; i < plan.blobParts.size(); ++i) {
      stream.push_back(store.File(plan.blobParts[i].fileName).Path());
      stream.push_back(
          store.File(i < plan.suppParts.size() ? plan.suppParts[i].fileName : "").Path());
      input.sources.push_back(stream[stream.size() - 2]);
      if (i < plan.suppParts.size()) input.sources.push_back(stream.back());
    }
    // What is here whole (or put here by hand) is taken as it is; the rest is fetched, and a
    // file that is not the record's own as it arrived is replaced only when the operator says
    // so.
    const DeviceIdentity device = m_desk.ChosenDevice();
    for (std::size_t i = 0; i < plan.videoPartPulls; ++i) {
      const Transfer& pull = plan.pulls[i];
      if (!pull.refusal.empty() || pull.localPath.empty()) continue;
      const FileJudgement judgement =
          store.Judge(StoreStep::RecordFilm, store.FileAt(pull.localPath), device, {pull.devicePath});
      if (judgement.action == FileAction::Take) continue;
      if (judgement.action == FileAction::Ask) replaced.push_back(judgement.reason);
      input.pulls.push_back(pull);
    }
  }
  // Both read the same files the same way: the size asked is the first streamed picture's.
  stream.insert(stream.begin(), "--yuv-size");
  input.sizer = ToolCommand(Tool::Blob2Bmp, stream);
  stream.front() = "--yuv-stream";
  input.streamer = ToolCommand(Tool::Blob2Bmp, std::move(stream));

  AppendWords(input.inputOptions, m_ffmpegInput.field);
  AppendWords(input.outputOptions, m_ffmpegOutput.field);
  input.ffmpeg = ToolCommand(Tool::Ffmpeg, {});
  return input;
}

void VideoSection::ConvertBlobToBmp() {
  if (!m_desk.TakesPress(m_convertBlobButton) || !RecordHasVideo()) return;

  FramesInput input;
  input.blob = MergedFile(m_names.blobPrefix, m_names.blobExtension);
  input.pattern = FieldText(m_bmpOutput.field);
  const RecordStore& store = m_desk.Store();
  input.source = store.RecordSource(m_record.file);
  if (const std::string foreign = RefusedRecordFiles(
          store, StoreStep::BlobToBmp, {{}, input.source.device}, m_record.file,
          {{store.FileAt(input.blob), {input.source.devicePath}}}, "Writing the frames",
          "\"Merge Current Record Data\" makes it anew.");
      !foreign.empty()) {
    ShowError(foreign);
    return;
  }
  m_desk.Start(m_convertBlobButton, ProgressOf(JobStep::WritingFrames, m_record.file),
               "Writing the BMP frames",
               std::move(input), &FramesWork);
}

// Never a root, the working folder or the data folder, nor a folder that holds either: told in
// a box, and false.
bool VideoSection::MayDeleteFolder(const std::string& folder, const std::string& pattern) const {
  std::error_code error;
  const std::filesystem::path workingFolder = std::filesystem::current_path(error);
  if (!error && IsDeletableFrameFolder(Platform::PathFromUtf8(folder), workingFolder,
                                       Platform::PathFromUtf8(m_localDataFolder)))
    return true;
  // A pattern such as "/img_%05d.bmp" names the root by its separator alone.
  const std::string named = folder.empty() ? pattern.substr(0, 1) : folder;
  ShowError("The folder " + named +
            " holds the working folder or the data folder and was not deleted");
  return false;
}

void VideoSection::DeleteBmpDirectory() {
  if (!m_desk.TakesPress(m_deleteBmpDirButton)) return;
  const std::string pattern = FieldText(m_bmpOutput.field);
  const std::optional<std::string> folder = PatternFolder(pattern);
  if (!folder || !MayDeleteFolder(*folder, pattern)) return;
  StartFolderDeletion(*folder, pattern, false);
}

// The folder is looked through on the worker, a big one too; only when it holds more than
// frames is the operator asked, once that job has ended, and a Yes deletes it in another.
void VideoSection::StartFolderDeletion(const std::string& folder, const std::string& pattern,
                                       bool everything) {
  DeleteFolderInput input;
  input.folder = folder;
  input.fileNamePattern = PatternFileName(pattern);
  input.everything = everything;
  JobHooks hooks;
  hooks.onEnd = [this, folder, pattern, found = input.found](const JobEnd& end) {
    if (!end.outcome.Done() || found->others == 0) return;
    const std::string question = DeleteEverythingQuestion(folder, PatternFileName(pattern), *found);
    // Asked once the survey's end has been told, not in the middle of it.
    m_deleteBmpDirButton->CallAfter([this, folder, pattern, question] {
      if (m_desk.Busy() || !AskYesNo(question) || !MayDeleteFolder(folder, pattern)) return;
      // A check the window started by itself meanwhile gives way first.
      if (m_desk.AfterQuietJob([this, folder, pattern] {
            m_deleteBmpDirButton->CallAfter(
                [this, folder, pattern] { StartFolderDeletion(folder, pattern, true); });
          }))
        return;
      StartFolderDeletion(folder, pattern, true);
    });
  };
  m_desk.Start(m_deleteBmpDirButton, ProgressOf(JobStep::DeletingFolder), "Deleting the BMP folder",
               std::move(input), &DeleteFolderWork, std::move(hooks));
}

}  // namespace Vorda
