#include "video/record_film.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "bridge/ffmpeg_frames.h"
#include "bridge/local_tools.h"
#include "bridge/output_guard.h"
#include "bridge/progress_lines.h"
#include "sections/background_jobs.h"
#include "video/film_summary.h"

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

}  // namespace

JobEnd RecordFilmWork(const JobContext& context, const RecordFilmInput& input,
                      const JobControl& job) {
  if (StepOutcome fetched = FetchParts(context, input, job); !fetched.Done())
    return JobEnd(fetched);

  // The streamer says how many frames it will send; with the two rates that makes the number
  // ffmpeg counts to (options it does not understand leave the total out).
  std::optional<EncodePlan> plan;
  bool planned = false;
  std::uint64_t encoded = 0;
  Platform::RunOptions streamerOptions;
  streamerOptions.onLine = [&](Platform::OutputStream, std::string_view line) {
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
    encoded = *frame;
    job.ReportProgress(EncodingProgress(*frame, plan));
  };
  job.ReportProgress("Encoding, press to cancel");

  // A film that ends in the middle must not take the place of a whole earlier one.
  ReplacedFile earlierFilm(input.film);
  if (!earlierFilm.Problem().empty()) return JobEnd(StepOutcome::Failure(earlierFilm.Problem()));
  const StepOutcome outcome = LocalTools::RunJoinedSteps(
      "Reading the frames of " + input.recordFile, input.streamer, std::move(streamerOptions),
      "Encoding " + input.film, input.encoder, std::move(encoderOptions), job);
  if (outcome.Done())
    earlierFilm.Keep();
  else
    earlierFilm.Restore();
  JobEnd end(outcome);
  if (!outcome.Done()) return end;
  // The rate alone is wanted here; PlanFfmpegEncode needs some count to give it.
  const std::optional<EncodePlan> rates =
      plan ? plan : PlanFfmpegEncode(input.inputOptions, input.outputOptions, 1);
  end.summary = DescribeFilm(input.film, encoded, rates ? &rates->outputRate : nullptr);
  return end;
}

}  // namespace Vorda
