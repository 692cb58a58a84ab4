#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <wx/button.h>

#include "bridge/job_progress.h"
#include "bridge/output_guard.h"
#include "bridge/progress_words.h"
#include "bridge/safe_command_value.h"
#include "sections/work_desk.h"
#include "video/record_origins.h"
#include "video/video_section.h"
#include "sections/message_box.h"
#include "video/merge_engine.h"
#include "platform/path_text.h"

namespace Vorda {

namespace {

// A part is here when both its halves are: a blob without its table gives no frame.
bool PartIsHere(const VideoPartFiles& part) {
  std::error_code error;
  return std::filesystem::is_regular_file(Platform::PathFromUtf8(part.blobPath), error) &&
         std::filesystem::is_regular_file(Platform::PathFromUtf8(part.suppPath), error);
}

std::string PartLine(const VideoPartFiles& part, const char* fate) {
  if (part.suppPath.empty())
    return "\n" + ShownValue(part.blobPath) + ": the description names no table for it";
  return "\n" + ShownValue(part.blobPath) + " with " + ShownValue(part.suppPath) + fate;
}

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
    parts += PartLine(part, PartIsHere(part) ? ": no frame could be read" : ": missing");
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

struct MergeInput {
  MergeRequest request;
  FileOrigin source;
};

JobEnd MergeWork(const JobContext& context, const MergeInput& input, const JobControl& job) {
  const MergeRequest& request = input.request;
  JobEnd end;
  // Nothing to merge: an empty pair would stand in for the record's video, and would push an
  // earlier pair aside for nothing.
  if (std::none_of(request.parts.begin(), request.parts.end(), PartIsHere)) {
    std::string parts;
    for (const VideoPartFiles& part : request.parts) parts += PartLine(part, ": missing");
    end.outcome = StepOutcome::Failure(
        "None of the video parts of " + input.source.record +
        " is in the data folder, so nothing was merged (\"Obtain Current Record Data\" fetches "
        "them):" + parts);
    return end;
  }
  const std::string files = request.mergedBlobPath + " and " + request.mergedSuppPath;
  // The merged pair of an earlier merge stays until the new pair is complete. Without one,
  // what a stopped merge wrote stays: whole frames, told below.
  ReplacedFile earlierBlob(request.mergedBlobPath, ReplacedFile::WithoutEarlier::KeepNew);
  ReplacedFile earlierSupp(request.mergedSuppPath, ReplacedFile::WithoutEarlier::KeepNew);
  for (const ReplacedFile* earlier : {&earlierBlob, &earlierSupp})
    if (!earlier->Problem().empty()) {
      end.outcome = StepOutcome::Failure(earlier->Problem());
      return end;
    }
  const bool hadEarlier = earlierBlob.HadEarlier() || earlierSupp.HadEarlier();

  // Told when the words change (a whole MiB), not at every frame.
  std::string shown;
  const MergeResult result = MergeVideoParts(
      request, job.Token().Flag(), [&job, &shown](std::uint64_t written, std::uint64_t total) {
        JobProgress progress = MergeProgressOf(written, total);
        std::string words = ButtonWords(progress);
        if (words == shown) return;
        shown = std::move(words);
        job.ReportProgress(std::move(progress));
      });
  if (result.outcome == MergeOutcome::Completed) {
    earlierBlob.Keep();
    earlierSupp.Keep();
    RecordStore& store = *context.store;
    store.Note({{store.FileAt(request.mergedBlobPath), input.source},
                {store.FileAt(request.mergedSuppPath), input.source}});
    end.notice = DescribeMissingParts(request, result, input.source.record);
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
      end.outcome = StepOutcome::Failure("Cannot write the merged files " + files + ": " +
                                         std::generic_category().message(result.writeError) +
                                         "; " + held);
      break;
    case MergeOutcome::OutOfMemory:
      end.outcome = StepOutcome::Failure("Not enough memory to merge into " + files + "; " + held);
      break;
    case MergeOutcome::Cancelled:
      end.outcome = StepOutcome::Cancel();
      end.summary = "Merging was cancelled.";
      break;
    case MergeOutcome::Completed:
      break;
  }
  return end;
}

}  // namespace

// The merge is a job like the others, with two differences: it stops at its job's cancel
// after the frame it is copying (a file copy has no tool to end), and a cancel is told by the
// button alone.
void VideoSection::Merge() {
  if (!m_desk.TakesPress(m_mergeButton)) return;
  StartMerge();
}

void VideoSection::StartMerge() {
  if (m_desk.Busy()) return;
  const RecordPlan& plan = m_record.plan;
  if (plan.blobParts.empty()) return;

  // The worker gets its own copy of everything it reads: the record may change under it
  // ("Update List" stays enabled during a merge).
  const RecordStore& store = m_desk.Store();
  MergeInput input;
  input.source = store.RecordSource(m_record.file);
  MergeRequest& request = input.request;
  std::vector<ExpectedFile> expected;
  for (std::size_t i = 0; i < plan.blobParts.size(); ++i) {
    const bool paired = i < plan.suppParts.size();
    const std::string supp = paired ? plan.suppParts[i].fileName : std::string();
    const LocalDataFile blob = store.File(plan.blobParts[i].fileName);
    const LocalDataFile table = store.File(supp);
    // A blob the description names no table for is a part without frames, not the data
    // folder read as its table.
    request.parts.push_back({blob.Path(), paired ? table.Path() : std::string()});
    expected.push_back({blob, {plan.blobParts[i].devicePath}});
    if (paired) expected.push_back({table, {plan.suppParts[i].devicePath}});
  }
  // Another record's file of the same name would merge two recordings into one.
  if (const std::string foreign =
          RefusedRecordFiles(store, StoreStep::Merge, {{}, input.source.device}, m_record.file,
                             expected, "The merge", "\"Obtain Current Record Data\" fetches them.");
      !foreign.empty()) {
    ShowError(foreign);
    return;
  }
  request.mergedBlobPath = MergedFile(m_names.blobPrefix, m_names.blobExtension);
  request.mergedSuppPath = MergedFile(m_names.suppPrefix, m_names.suppExtension);

  *m_mergeState.merging = true;
  *m_mergeState.cancelMerge = false;
  JobHooks hooks;
  hooks.locksRecord = true;
  hooks.onEnd = [merging = m_mergeState.merging](const JobEnd&) { *merging = false; };
  hooks.onCancel = [cancel = m_mergeState.cancelMerge] { *cancel = true; };
  m_desk.Start(m_mergeButton, ProgressOf(JobStep::Merging, m_record.file), "", std::move(input), &MergeWork, std::move(hooks));
  // A job that could not start has already ended.
  if (!m_desk.Busy()) *m_mergeState.merging = false;
}

}  // namespace Vorda
