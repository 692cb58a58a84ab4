#include <cstdint>
#include <cstdio>
#include <filesystem>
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
#include "bridge/local_tools.h"
#include "bridge/output_guard.h"
#include "bridge/progress_lines.h"
#include "bridge/safe_command_value.h"
#include "platform/tool_paths.h"
#include "sections/configurator.h"
#include "sections/file_origins.h"
#include "sections/message_box.h"
#include "sections/section_layout.h"
#include "video/frame_files.h"
#include "video/frame_folder.h"
#include "video/option_words.h"
#include "sections/wx_text.h"
#include "platform/path_text.h"

namespace Vorda {

namespace {

const char kDefaultFfmpegInput[] = "-framerate 30";
const char kDefaultFfmpegOutput[] =
    "-c:v libx264 -force_key_frames expr:gte(t,n_forced) -r 30 -pix_fmt yuv420p";

std::string FieldText(const wxTextCtrl* field) { return FromWx(field->GetValue()); }

void AppendWords(std::vector<std::string>& command, const wxTextCtrl* field) {
  for (std::string& word : SplitOptionWords(FieldText(field))) command.push_back(std::move(word));
}

// A row: the caption at the left, free space, then the field and its "Default" button.
wxBoxSizer* FillFieldRow(wxWindow* parent, const char* caption, wxTextCtrl* field,
                         wxButton* defaultButton) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* text = new wxStaticText(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, 0);
  row->Add(text, RowItemFlags());
  AddStretchSpacer(row);
  row->Add(field, RowItemFlags());
  row->Add(defaultButton, RowItemFlags());
  return row;
}

// "Film written: ./data/mpeg17.mpeg, 600 frames, 20.0 s"; the length only when the film's
// rate is known.
std::string DescribeFilm(const std::string& film, std::uint64_t frames, const FrameRate* rate) {
  std::string text = "Film written: " + film + ", " + CountedText(frames, "frame");
  if (rate != nullptr && rate->num > 0) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, ", %.1f s",
                  static_cast<double>(frames) / rate->Value());
    text += seconds;
  }
  return text;
}

std::string ShortFramesNotice(const std::string& pattern, std::uint64_t images,
                              const std::string& blob, std::uint64_t recorded) {
  const std::string folder = PatternFolder(pattern).value_or(pattern);
  return "The film was made from " + CountedText(images, "BMP frame") + " in " + folder +
         ", but the merged video " + blob + " holds " + CountedText(recorded, "frame") +
         ".\n\nThe other frames were not written (writing stopped early, on a full disk for "
         "example, or they were damaged). Press \"Convert Blob "
         "to BMP\" and then \"Convert BMP to MPEG\" again for the whole record.";
}

wxTextCtrl* CreateField(wxWindow* parent) {
  return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, -1), 0);
}

}  // namespace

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
  m_merging = false;
  m_cancelMerge = false;
  m_mergeButtonLabel = "Merge Current Record Data";

  m_mergeButton = new wxButton(parent, wxID_ANY, m_mergeButtonLabel, wxDefaultPosition,
                               wxDefaultSize, 0);
  m_mergeButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnMergeRecordData, this);

  m_bmpOutputText = CreateField(parent);
  m_bmpOutputDefaultButton = CreateButton(parent, "Default");
  m_bmpOutputDefaultButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnDefaultBmpOutput, this);
  m_bmpOutputRowSizer =
      FillFieldRow(parent, "BMP Output", m_bmpOutputText, m_bmpOutputDefaultButton);

  m_ffmpegInputText = CreateField(parent);
  m_ffmpegInputDefaultButton = CreateButton(parent, "Default");
  m_ffmpegInputDefaultButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnDefaultFfmpegInput,
                                   this);
  m_ffmpegInputRowSizer =
      FillFieldRow(parent, "ffmpeg input params", m_ffmpegInputText, m_ffmpegInputDefaultButton);

  m_ffmpegOutputText = CreateField(parent);
  m_ffmpegOutputDefaultButton = CreateButton(parent, "Default");
  m_ffmpegOutputDefaultButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnDefaultFfmpegOutput,
                                    this);
  m_ffmpegOutputRowSizer = FillFieldRow(parent, "ffmpeg output params", m_ffmpegOutputText,
                                        m_ffmpegOutputDefaultButton);

  m_convertBlobButton = CreateButton(parent, "Convert Blob to BMP");
  m_convertBlobButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnConvertBlobToBmp, this);
  m_convertBmpButton = CreateButton(parent, "Convert BMP to MPEG");
  m_convertBmpButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnConvertBmpToMpeg, this);
  m_deleteBmpDirButton = CreateButton(parent, "Delete directory with BMPs");
  m_deleteBmpDirButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnDeleteBmpDirectory, this);

  m_videoBoxSizer = new wxStaticBoxSizer(wxVERTICAL, parent, "Blob -> BMP -> MPEG");
  m_videoBoxSizer->Add(m_mergeButton, BoxItemFlags());
  m_videoBoxSizer->Add(m_bmpOutputRowSizer, BoxItemFlags());
  m_videoBoxSizer->Add(m_ffmpegInputRowSizer, BoxItemFlags());
  m_videoBoxSizer->Add(m_ffmpegOutputRowSizer, BoxItemFlags());
  m_videoBoxSizer->Add(m_convertBlobButton, BoxItemFlags());
  m_videoBoxSizer->Add(m_convertBmpButton, BoxItemFlags());
  m_videoBoxSizer->Add(m_deleteBmpDirButton, BoxItemFlags());
  return m_videoBoxSizer;
}

void vrcConfiguratorBase::ApplyVideoDefaults() {
  wxCommandEvent event;
  OnDefaultBmpOutput(event);
  OnDefaultFfmpegInput(event);
  OnDefaultFfmpegOutput(event);
}

void vrcConfiguratorBase::OnDefaultBmpOutput(wxCommandEvent&) {
  const std::string separator(1, Platform::kFolderSeparator);
  m_bmpOutputText->SetValue(ToWx("." + separator + "imgs" + separator + "imgs" +
                                 m_currentRecordName + separator + "img_%05d.bmp"));
}

void vrcConfiguratorBase::OnDefaultFfmpegInput(wxCommandEvent&) {
  m_ffmpegInputText->SetValue(ToWx(kDefaultFfmpegInput));
}

void vrcConfiguratorBase::OnDefaultFfmpegOutput(wxCommandEvent&) {
  m_ffmpegOutputText->SetValue(ToWx(kDefaultFfmpegOutput));
}

std::string vrcConfiguratorBase::LocalDataPath(const std::string& name) const {
  return m_localDataFolder + Platform::kFolderSeparator + name;
}


void vrcConfiguratorBase::OnConvertBmpToMpeg(wxCommandEvent&) {
  if (CancelIfBusy(m_convertBmpButton)) return;
  if (m_blobParts.empty()) {
    ShowError("No record selected");
    return;
  }
  if (!IsSafeCommandValue(m_currentRecordName)) return;

  const std::string pattern = FieldText(m_bmpOutputText);
  // Frames written from another record's merged blob under the same pattern would make its
  // film under this record's name.
  const FileOrigins origins(m_localDataFolder);
  const FileOrigin source = RecordSource(origins);
  if (const FileOrigin* frames = origins.Find(pattern);
      frames != nullptr && !frames->SameSource(source.device, source.devicePath)) {
    ShowError("The film needs the frames of " + m_currentRecordFile + ", but the frames of " +
              ShownValue(pattern) + " were written for " + DescribeSource(*frames) +
              ".\n\n\"Convert Blob to BMP\" writes them for this record.");
    return;
  }
  const std::string film = LocalDataPath("mpeg" + m_currentRecordName + ".mpeg");
  const std::string blob =
      LocalDataPath(m_blobPrefix + m_currentRecordName + "." + m_blobExtension);
  std::vector<std::string> inputOptions;
  std::vector<std::string> outputOptions;
  AppendWords(inputOptions, m_ffmpegInputText);
  AppendWords(outputOptions, m_ffmpegOutputText);
  std::vector<std::string> arguments = inputOptions;
  arguments.push_back("-i");
  arguments.push_back(pattern);
  arguments.insert(arguments.end(), outputOptions.begin(), outputOptions.end());
  arguments.push_back("-y");
  arguments.push_back(film);
  const CommandLine command = ToolCommand(Tool::Ffmpeg, std::move(arguments));

  StartJob(m_convertBmpButton, "Encoding, press to cancel", "Encoding the video",
           [this, command, inputOptions, outputOptions, pattern, film,
            blob](const JobControl& job) {
             const std::uint64_t images = CountSequenceFrames(pattern);
             // ffmpeg counts the frames it encodes, which the two rates may make more or fewer
             // than the images; options that are not understood leave the total unknown.
             const std::optional<EncodePlan> plan =
                 images > 0 ? PlanFfmpegEncode(inputOptions, outputOptions, images)
                            : std::nullopt;
             std::uint64_t encoded = 0;
             Platform::RunOptions options;
             options.onLine = [&job, &plan, &encoded](Platform::OutputStream,
                                                      std::string_view line) {
               const std::optional<std::uint64_t> frame = ParseFfmpegFrame(line);
               if (!frame) return;
               encoded = *frame;
               job.ReportProgress(plan ? "Encoding " + std::to_string(*frame) + " / " +
                                             std::to_string(plan->frames) +
                                             " frames, press to cancel"
                                       : "Encoding frame " + std::to_string(*frame) +
                                             ", press to cancel");
             };
             // A failed or cancelled encode would leave a film that ends in the middle; the
             // film of an earlier encode stays until the new one is whole.
             ReplacedFile earlierFilm(film);
             if (!earlierFilm.Problem().empty())
               return JobEnd(StepOutcome::Failure(earlierFilm.Problem()));
             const StepOutcome outcome =
                 LocalTools::RunStep("Encoding " + film, command, job, options);
             if (outcome.Done())
               earlierFilm.Keep();
             else
               earlierFilm.Restore();
             JobEnd end(outcome);
             if (!outcome.Done()) return end;
             end.summary = DescribeFilm(film, encoded, plan ? &plan->outputRate : nullptr);
             // A frame folder that a stopped "Convert Blob to BMP" left short makes a short
             // film; the film stays, the operator is told how much of the record it holds.
             if (const std::optional<std::uint64_t> recorded = CountBlobFrames(blob);
                 recorded && images < *recorded) {
               end.notice = ShortFramesNotice(pattern, images, blob, *recorded);
               end.summary += "; only " + std::to_string(images) + " of " +
                              std::to_string(*recorded) + " frames";
             }
             return end;
           });
}

void vrcConfiguratorBase::OnConvertBlobToBmp(wxCommandEvent&) {
  if (CancelIfBusy(m_convertBlobButton)) return;
  if (m_blobParts.empty()) {
    ShowError("No record selected");
    return;
  }
  if (!IsSafeCommandValue(m_currentRecordName)) return;

  const std::string blob =
      LocalDataPath(m_blobPrefix + m_currentRecordName + "." + m_blobExtension);
  const std::string pattern = FieldText(m_bmpOutputText);
  const FileOrigins origins(m_localDataFolder);
  const FileOrigin source = RecordSource(origins);
  if (const std::string foreign = ForeignRecordFiles(
          origins, {{blob, source.device, source.devicePath}}, "Writing the frames",
          "\"Merge Current Record Data\" makes it anew.");
      !foreign.empty()) {
    ShowError(foreign);
    return;
  }
  StartJob(m_convertBlobButton, "Writing frames, press to cancel", "Writing the BMP frames",
           [this, blob, pattern, source](const JobControl& job) {
             // The root, named by the pattern's first separator alone, is there already.
             if (const std::optional<std::string> folder = PatternFolder(pattern);
                 folder && !folder->empty()) {
               std::error_code error;
               std::filesystem::create_directories(Platform::PathFromUtf8(*folder), error);
               if (error)
                 return JobEnd(StepOutcome::Failure("Cannot create the folder " + *folder + ": " +
                                                    error.message()));
             }
             std::uint64_t total = 0;
             Platform::RunOptions options;
             options.onLine = [&job, &total](Platform::OutputStream stream, std::string_view line) {
               if (stream != Platform::OutputStream::Output) return;
               if (const std::optional<FrameProgress> progress = ParseBlob2BmpProgress(line)) {
                 total = progress->total;
                 job.ReportProgress("Writing frames " + std::to_string(progress->written) + " / " +
                                    std::to_string(progress->total) + ", press to cancel");
               }
             };
             const StepOutcome outcome =
                 LocalTools::RunStep("Writing the frames of " + blob,
                                     ToolCommand(Tool::Blob2Bmp, {blob, pattern}), job, options);
             // Whole frames stay; a frame the stopped tool was still writing would only
             // mislead the encoder.
             if (outcome.Cancelled()) RemoveIncompleteFrames(pattern, total);
             if (outcome.Done()) {
               FileOrigins origins(m_localDataFolder);
               origins.Note(pattern, source);
               origins.Save();
             }
             JobEnd end(outcome);
             end.summary = "Frames written: " + PatternFolder(pattern).value_or(".") + " holds " +
                           CountedText(CountSequenceFrames(pattern), "frame");
             return end;
           });
}

void vrcConfiguratorBase::OnDeleteBmpDirectory(wxCommandEvent&) {
  if (CancelIfBusy(m_deleteBmpDirButton)) return;
  const std::string pattern = FieldText(m_bmpOutputText);
  const std::optional<std::string> folder = PatternFolder(pattern);
  if (!folder) return;
  std::error_code error;
  const std::filesystem::path workingFolder = std::filesystem::current_path(error);
  if (error || !IsDeletableFrameFolder(Platform::PathFromUtf8(*folder), workingFolder,
                                         Platform::PathFromUtf8(m_localDataFolder))) {
    // A pattern such as "/img_%05d.bmp" names the root by its separator alone.
    const std::string named = folder->empty() ? pattern.substr(0, 1) : *folder;
    ShowError("The folder " + named +
              " holds the working folder or the data folder and was not deleted");
    return;
  }
  StartJob(m_deleteBmpDirButton, "Deleting, press to cancel", "Deleting the BMP folder",
           [folder = *folder](const JobControl& job) {
             std::error_code missing;
             const bool there = std::filesystem::exists(
                 std::filesystem::symlink_status(Platform::PathFromUtf8(folder), missing));
             JobEnd end(RemoveFrameFolder(folder, job));
             end.summary = there ? folder + " deleted" : folder + " was not there";
             return end;
           });
}

}  // namespace Vorda
