#include <string>
#include <system_error>

#include <wx/button.h>

#include "sections/configurator.h"
#include "video/merge_engine.h"

namespace Vorda {

// The merge is a job like the others, with two differences: it stops at its own flag after
// the frame it is copying (a file copy has no tool to end), and a cancel is told by the
// button alone.
void vrcConfiguratorBase::OnMergeRecordData(wxCommandEvent&) {
  if (CancelIfBusy(m_mergeButton)) return;
  if (m_blobParts.empty()) return;

  // The worker gets its own copy of everything it reads: the record may change under it
  // ("Update List" stays enabled during a merge).
  MergeRequest request;
  for (std::size_t i = 0; i < m_blobParts.size(); ++i) {
    const std::string supp = i < m_suppParts.size() ? m_suppParts[i].fileName : std::string();
    request.parts.push_back({LocalDataPath(m_blobParts[i].fileName), LocalDataPath(supp)});
  }
  request.mergedBlobPath =
      LocalDataPath(m_blobPrefix + m_currentRecordName + "." + m_blobExtension);
  request.mergedSuppPath =
      LocalDataPath(m_suppPrefix + m_currentRecordName + "." + m_suppExtension);

  m_merging = true;
  m_cancelMerge = false;
  StartJob(
      m_mergeButton, "Merging", "",
      [this, request](const JobControl& job) {
        std::string shown;
        const MergeResult result = MergeVideoParts(
            request, m_cancelMerge, [&job, &shown](std::uint64_t written, std::uint64_t total) {
              std::string text = FormatMergeProgress(written, total);
              if (text == shown) return;
              shown = text;
              job.ReportProgress(text);
            });
        JobEnd end;
        end.then = [this] { m_merging = false; RefreshWorkButtons(); };
        const std::string files = request.mergedBlobPath + " and " + request.mergedSuppPath;
        switch (result.outcome) {
          case MergeOutcome::CannotCreateOutput:
            end.outcome = StepOutcome::Failure("Cannot create the merged files " + files);
            break;
          case MergeOutcome::WriteFailed:
            // strerror is not safe on a worker thread; the category's words are the same.
            end.outcome = StepOutcome::Failure(
                "Cannot write the merged files " + files + ": " +
                std::generic_category().message(result.writeError) + "; they hold " +
                DescribeMergedFrames(result.frames));
            break;
          case MergeOutcome::OutOfMemory:
            end.outcome = StepOutcome::Failure("Not enough memory to merge into " + files +
                                               "; they hold " +
                                               DescribeMergedFrames(result.frames));
            break;
          case MergeOutcome::Cancelled:
            end.outcome = StepOutcome::Cancel();
            end.summary = "Merging was cancelled.";
            break;
          case MergeOutcome::Completed:
            end.summary = "Merged " + CountedText(result.frames, "frame") + " into " + files;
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
