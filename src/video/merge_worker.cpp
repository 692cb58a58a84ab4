#include <filesystem>
#include <string>
#include <system_error>

#include <wx/button.h>

#include "bridge/output_guard.h"
#include "bridge/safe_command_value.h"
#include "sections/configurator.h"
#include "sections/file_origins.h"
#include "sections/message_box.h"
#include "video/merge_engine.h"
#include "platform/path_text.h"

namespace Vorda {

namespace {

// What the operator is told when a merge used less than the record names; empty when every
// part gave frames.
std::string DescribeMissingParts(const MergeRequest& request, const MergeResult& result,
                                 const std::string& record) {
  std::string parts;
  std::size_t used = 0;
  for (std::size_t i = 0; i < request.parts.size(); ++i) {
    if (i < result.partFrames.size() && result.partFrames[i] > 0) {
      ++used;
      continue;
    }
    const VideoPartFiles& part = request.parts[i];
    std::error_code error;
    const bool present =
        std::filesystem::is_regular_file(Platform::PathFromUtf8(part.blobPath), error) &&
        std::filesystem::is_regular_file(Platform::PathFromUtf8(part.suppPath), error);
    parts += "\n" + ShownValue(part.blobPath) + " with " + ShownValue(part.suppPath) +
             (present ? ": no frame could be read" : ": missing");
  }
  if (parts.empty()) return {};
  const std::string counts = std::to_string(used) + " of " + std::to_string(request.parts.size()) +
                             " video parts";
  if (result.frames == 0)
    return "The merge found no frames in the video parts of " + record + " (" + counts +
           " gave frames):" + parts;
  return "The merge of " + record + " used " + counts + ": " + std::to_string(result.frames) +
         (result.frames == 1 ? " frame is" : " frames are") + " in " +
         ShownValue(request.mergedBlobPath) + ". These parts gave no frame:" + parts;
}

}  // namespace

// The merge is a job like the others, with two differences: it stops at its own flag after
// the frame it is copying (a file copy has no tool to end), and a cancel is told by the
// button alone.
void vrcConfiguratorBase::OnMergeRecordData(wxCommandEvent&) {
  if (CancelIfBusy(m_mergeButton)) return;
  if (m_blobParts.empty()) return;

  // The worker gets its own copy of everything it reads: the record may change under it
  // ("Update List" stays enabled during a merge).
  const FileOrigins origins(m_localDataFolder);
  const FileOrigin source = RecordSource(origins);
  MergeRequest request;
  std::vector<ExpectedFile> expected;
  for (std::size_t i = 0; i < m_blobParts.size(); ++i) {
    const std::string supp = i < m_suppParts.size() ? m_suppParts[i].fileName : std::string();
    request.parts.push_back({LocalDataPath(m_blobParts[i].fileName), LocalDataPath(supp)});
    expected.push_back({request.parts.back().blobPath, source.device, m_blobParts[i].devicePath});
    if (i < m_suppParts.size())
      expected.push_back({request.parts.back().suppPath, source.device, m_suppParts[i].devicePath});
  }
  // Another record's file of the same name would merge two recordings into one.
  if (const std::string foreign = ForeignRecordFiles(origins, expected, "The merge",
                                                     "\"Obtain Current Record Data\" fetches them.");
      !foreign.empty()) {
    ShowError(foreign);
    return;
  }
  request.mergedBlobPath =
      LocalDataPath(m_blobPrefix + m_currentRecordName + "." + m_blobExtension);
  request.mergedSuppPath =
      LocalDataPath(m_suppPrefix + m_currentRecordName + "." + m_suppExtension);

  m_merging = true;
  m_cancelMerge = false;
  StartJob(
      m_mergeButton, "Merging", "",
      [this, request, source](const JobControl& job) {
        JobEnd end;
        end.then = [this] { m_merging = false; RefreshWorkButtons(); };
        const std::string files = request.mergedBlobPath + " and " + request.mergedSuppPath;
        // The merged pair of an earlier merge stays until the new pair is complete. Without
        // one, what a stopped merge wrote stays: whole frames, told below.
        ReplacedFile earlierBlob(request.mergedBlobPath, ReplacedFile::WithoutEarlier::KeepNew);
        ReplacedFile earlierSupp(request.mergedSuppPath, ReplacedFile::WithoutEarlier::KeepNew);
        for (const ReplacedFile* earlier : {&earlierBlob, &earlierSupp})
          if (!earlier->Problem().empty()) {
            end.outcome = StepOutcome::Failure(earlier->Problem());
            return end;
          }
        const bool hadEarlier = earlierBlob.HadEarlier() || earlierSupp.HadEarlier();

        std::string shown;
        const MergeResult result = MergeVideoParts(
            request, m_cancelMerge, [&job, &shown](std::uint64_t written, std::uint64_t total) {
              std::string text = FormatMergeProgress(written, total);
              if (text == shown) return;
              shown = text;
              job.ReportProgress(text);
            });
        if (result.outcome == MergeOutcome::Completed) {
          earlierBlob.Keep();
          earlierSupp.Keep();
          FileOrigins origins(m_localDataFolder);
          origins.Note(request.mergedBlobPath, source);
          origins.Note(request.mergedSuppPath, source);
          origins.Save();
          end.notice = DescribeMissingParts(request, result, source.record);
          end.summary = "Merged " + CountedText(result.frames, "frame") + " into " + files;
          if (!end.notice.empty()) end.summary += "; some video parts gave no frame";
          return end;
        }
        earlierBlob.Restore();
        earlierSupp.Restore();
        // What the files hold now: the earlier pair, or the whole frames this merge wrote.
        const std::string held = hadEarlier ? "the earlier merged files were kept"
                                            : "they hold " + DescribeMergedFrames(result.frames);
        switch (result.outcome) {
          case MergeOutcome::CannotCreateOutput:
            end.outcome = StepOutcome::Failure("Cannot create the merged files " + files +
                                               (hadEarlier ? "; " + held : std::string()));
            break;
          case MergeOutcome::WriteFailed:
            // strerror is not safe on a worker thread; the category's words are the same.
            end.outcome = StepOutcome::Failure(
                "Cannot write the merged files " + files + ": " +
                std::generic_category().message(result.writeError) + "; " + held);
            break;
          case MergeOutcome::OutOfMemory:
            end.outcome =
                StepOutcome::Failure("Not enough memory to merge into " + files + "; " + held);
            break;
          case MergeOutcome::Cancelled:
            end.outcome = StepOutcome::Cancel();
            end.summary = "Merging was cancelled.";
            break;
          case MergeOutcome::Completed:
            break;
        }
        return end;
      },
      [this] { m_cancelMerge = true; });
  // A job that could not start has already ended.
  if (!JobRunning()) m_merging = false;
  RefreshWorkButtons();
}

}  // namespace Vorda
