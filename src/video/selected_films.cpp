#include "video/selected_films.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bridge/job_control.h"
#include "bridge/job_progress.h"
#include "bridge/listed_lines.h"
#include "bridge/safe_command_value.h"
#include "store/record_store.h"

namespace Vorda {

// A recording that fails is told at the end and the others go on; a cancel ends the one in
// work (its earlier film stays) and keeps those finished before it.
JobEnd FilmSelectedWork(const JobContext& context, const SelectedFilms& selected,
                        const JobControl& job) {
  std::vector<std::string> failures = selected.refused;
  std::vector<std::string> notices;
  std::size_t made = 0;
  const std::size_t total = selected.films.size();
  for (std::size_t i = 0; i < total; ++i) {
    const RecordFilmInput& input = selected.films[i];
    const JobControl step(job, BatchPlace{i + 1, total}, input.recordFile);
    JobEnd end = RecordFilmWork(context, input, step);
    if (end.outcome.Cancelled() || job.Cancelled()) {
      JobEnd cancelled(StepOutcome::Cancel(), end.notice);
      if (made > 0)
        cancelled.notice = CountedText(made, "film") + " made before the cancel." +
                           (end.notice.empty() ? "" : "\n\n" + end.notice);
      cancelled.touchedFiles = true;
      return cancelled;
    }
    if (end.outcome.Failed()) {
      failures.push_back(ShownValue(input.recordFile) + ": " + end.outcome.Message());
      continue;
    }
    ++made;
    const std::optional<FilmStanding> film = context.store->FilmOf(input.recordFile);
    if (!film || !film->Checked())
      failures.push_back(ShownValue(input.recordFile) + ": " + end.summary);
    if (!end.notice.empty()) notices.push_back(end.notice);
  }
  JobEnd end;
  end.touchedFiles = true;
  end.summary = CountedText(made, "film") + " made";
  if (!failures.empty()) {
    std::string text = "Not every selected recording was filmed:";
    for (const std::string& failure : failures) text += "\n\n" + failure;
    end.outcome = StepOutcome::Failure(text);
  } else {
    end.notice = "The films of " + CountedText(made, "recording") + " were made and checked";
  }
  for (const std::string& notice : notices) end.notice += "\n\n" + notice;
  return end;
}

}  // namespace Vorda
