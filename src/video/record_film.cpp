#include "video/record_film.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/captured_output.h"
#include "bridge/ffmpeg_frames.h"
#include "bridge/job_progress.h"
#include "bridge/local_tools.h"
#include "bridge/output_guard.h"
#include "bridge/progress_lines.h"
#include "sections/background_jobs.h"
#include "store/record_store.h"
#include "video/film_check.h"
#include "video/film_summary.h"
#include "video/raw_film_command.h"

namespace Vorda {

namespace {

// The video parts that were not here whole arrive first; a part that does not arrive would
// make a film with a hole, so the job stops there.
StepOutcome FetchParts(const JobContext& context, const RecordFilmInput& input,
                       const JobControl& job) {
  if (input.pulls.empty()) return StepOutcome::Success();
  MissedFiles missed;
  std::vector<PulledFile> pulled;
  StepOutcome outcome =
      PullRecordFiles(context, input.pulls, input.recordFile, job, missed, pulled);
  return missed.Outcome("The film was not made: these video parts were not obtained:", outcome);
}

std::string StepOfReading(const RecordFilmInput& input) {
  return "Reading the frames of " + input.recordFile;
}

struct SizeAnswer {
  StepOutcome outcome;
  PictureDimensions size;
};

// Raw pictures carry no size, so blob2bmp is asked the first kept frame's before ffmpeg is
// started; a recording with no frame to keep ends here in blob2bmp's words.
SizeAnswer AskPictureSize(const RecordFilmInput& input, const JobControl& job) {
  Platform::ToolResult result;
  const CapturedOutput answer = LocalTools::Capture(input.sizer, job, &result);
  SizeAnswer asked{JudgeToolRun(StepOfReading(input), input.sizer, result), {}};
  if (!asked.outcome.Done()) return asked;
  const std::optional<PictureDimensions> size =
      answer.size() == 1 ? ParseBlob2BmpSize(answer.front()) : std::nullopt;
  if (size) {
    asked.size = *size;
    return asked;
  }
  std::string said;
  for (const std::string& line : answer) said += "\n" + line;
  asked.outcome = StepOutcome::Failure(StepOfReading(input) + " failed: " +
                                       ToolName(input.sizer.tool) +
                                       " told no size of its pictures." +
                                       (said.empty() ? "" : "\n\nIt said:" + said));
  return asked;
}

// The film ffmpeg has written, counted by a decode and compared with what it was meant to hold;
// the verdict is noted in the store. A cancel of the check leaves the film, not checked.
JobEnd CheckedFilm(const JobContext& context, const RecordFilmInput& input, const JobControl& job,
                   std::vector<FilmSource> sources, std::optional<std::uint64_t> streamed,
                   std::optional<std::uint64_t> encoded) {
  job.ReportProgress(ProgressOf(JobStep::CheckingFilm));
  const FilmFrameCount count = CountFilmFrames(input.film, job, [&](std::uint64_t frame) {
    JobProgress progress = ProgressOf(JobStep::CheckingFilm);
    progress.done = frame;
    progress.total = encoded;
    job.ReportProgress(std::move(progress));
  });
  FilmCounts counts;
  counts.streamed = streamed;
  counts.encoded = encoded;
  counts.counted = count.frames;
  if (streamed)
    if (const std::optional<EncodePlan> atRate =
            PlanFfmpegEncode(input.inputOptions, input.outputOptions, *streamed))
      counts.atFilmRate = atRate->frames;
  const FilmVerdict verdict = JudgeFilm(counts);
  const bool noted =
      context.store->NoteFilm(input.recordFile, {input.film, streamed.value_or(0), encoded.value_or(0),
                                                 count.frames.value_or(0), verdict.checked, {},
                                                 std::move(sources)});

  JobEnd end;
  end.touchedFiles = true;
  if (count.outcome.Cancelled()) {
    end.outcome = StepOutcome::Cancel();
    end.notice = "The film " + input.film + " was written, but its check was cancelled: it is "
                 "not checked.";
    return end;
  }
  // A check that could not run leaves the film as it is; ffmpeg's words go in a box.
  if (count.outcome.Failed()) end.notice = count.outcome.Message();
  // The rate alone is wanted here; PlanFfmpegEncode needs some count to give it.
  const std::optional<EncodePlan> rates =
      PlanFfmpegEncode(input.inputOptions, input.outputOptions, 1);
  end.summary = DescribeFilm(input.film, encoded.value_or(0), rates ? &rates->outputRate : nullptr) +
                ", " + verdict.words;
  if (!noted) end.summary += " (not noted in the data folder's book)";
  return end;
}

}  // namespace

JobEnd RecordFilmWork(const JobContext& context, const RecordFilmInput& input,
                      const JobControl& job) {
  if (StepOutcome fetched = FetchParts(context, input, job); !fetched.Done())
    return JobEnd(fetched);
  // Taken before the frames are read, so a file that changes while they are is a change.
  std::vector<FilmSource> sources = RecordStore::SourcesAsTheyAre(input.sources);

  const SizeAnswer size = AskPictureSize(input, job);
  if (!size.outcome.Done()) return JobEnd(size.outcome);
  CommandLine encoder = input.ffmpeg;
  for (std::string& word :
       RawFilmArguments(size.size, input.inputOptions, input.outputOptions, input.film))
    encoder.argv.push_back(std::move(word));

  // The streamer says how many frames it will send; with the two rates that makes the number
  // ffmpeg counts to (options it does not understand leave the total out).
  std::optional<EncodePlan> plan;
  bool planned = false;
  std::optional<std::uint64_t> encoded;
  std::optional<std::uint64_t> streamed;
  Platform::RunOptions streamerOptions;
  streamerOptions.onLine = [&](Platform::OutputStream, std::string_view line) {
    if (const std::optional<std::uint64_t> sent = ParseBlob2BmpStreamed(line)) streamed = sent;
    if (planned) return;
    if (const std::optional<FrameProgress> progress = ParseBlob2BmpProgress(line)) {
      planned = true;
      plan = PlanFfmpegEncode(input.inputOptions, input.outputOptions, progress->total);
    }
  };
  Platform::RunOptions encoderOptions;
  encoderOptions.onLine = [&](Platform::OutputStream, std::string_view line) {
    const std::optional<std::uint64_t> frame = ParseFfmpegFrame(line);
    if (!frame) return;
    encoded = frame;
    job.ReportProgress(EncodingProgress(*frame, plan));
  };
  job.ReportProgress(ProgressOf(JobStep::Encoding));

  // A film that ends in the middle must not take the place of a whole earlier one.
  ReplacedFile earlierFilm(input.film);
  if (!earlierFilm.Problem().empty()) return JobEnd(StepOutcome::Failure(earlierFilm.Problem()));
  const StepOutcome outcome = LocalTools::RunJoinedSteps(
      StepOfReading(input), input.streamer, std::move(streamerOptions),
      "Encoding " + input.film, encoder, std::move(encoderOptions), job);
  if (outcome.Done())
    earlierFilm.Keep();
  else
    earlierFilm.Restore();
  if (!outcome.Done()) return JobEnd(outcome);
  return CheckedFilm(context, input, job, std::move(sources), streamed, encoded);
}

}  // namespace Vorda
