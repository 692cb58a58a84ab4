// What a job adds to the progress its work reports: the recording, the job's own step, and in
// a batch the place of each step; and that a step is cancelled with its whole.

#include "bridge/job_control.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/device_identity.h"
#include "bridge/job_progress.h"
#include "bridge/progress_words.h"

namespace Vorda {
namespace {

JobProgress Encoding(std::uint64_t frame, std::uint64_t frames) {
  JobProgress progress = ProgressOf(JobStep::Encoding);
  progress.done = frame;
  progress.total = frames;
  return progress;
}

TEST(JobControlTest, TheJobAddsWhatItWorksOnToEveryValue) {
  const struct {
    const char* what;
    JobProgress start;
    JobProgress reported;
    std::string button;
    std::string row;
    std::string recording;
  } cases[] = {
      {"a stage of the job's own work", ProgressOf(JobStep::MakingFilm, "log17.log"),
       Encoding(120, 600), "Encoding 120 / 600 frames, press to cancel",
       "encoding 120 / 600", "log17.log"},
      {"the job's own step", ProgressOf(JobStep::Encoding, "log1.log"), Encoding(5, 12),
       "Encoding 5 / 12 frames, press to cancel", "encoding 5 / 12", "log1.log"},
      {"a value that names its recording keeps it", ProgressOf(JobStep::Encoding, "log1.log"),
       ProgressOf(JobStep::Encoding, "log2.log"), "Encoding, press to cancel", "encoding",
       "log2.log"},
      {"a job on no one recording", ProgressOf(JobStep::Listing), ProgressOf(JobStep::Pulling),
       "Pulling, press to cancel", "listing: fetching", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<JobProgress> told;
    const JobControl job([&told](const JobProgress& progress) { told.push_back(progress); }, {},
                         c.start);
    job.ReportProgress(c.reported);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(ButtonWords(told[0]), c.button);
    EXPECT_EQ(RowWords(told[0]), c.row);
    EXPECT_EQ(told[0].recording, c.recording);
    EXPECT_FALSE(told[0].place);
  }
}

// "Film 3 of 12, log7.log: …": the step's place and recording, the whole's own step, told
// through the whole; the step stops when the whole is cancelled.
TEST(JobControlTest, AStepOfABatchTellsItsPlaceThroughTheWhole) {
  std::vector<JobProgress> told;
  JobControl whole([&told](const JobProgress& progress) { told.push_back(progress); },
                   DeviceIdentity{"SN1", "R58M12345"}, ProgressOf(JobStep::MakingFilms));
  const JobControl step(whole, BatchPlace{3, 12}, "log7.log");
  step.ReportProgress(Encoding(120, 600));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].recording, "log7.log");
  EXPECT_EQ(told[0].place, (BatchPlace{3, 12}));
  EXPECT_EQ(told[0].job, JobStep::MakingFilms);
  EXPECT_EQ(StatusWords(told[0]), "Film 3 of 12, log7.log: Encoding 120 / 600 frames");
  EXPECT_EQ(step.Device(), "R58M12345");

  EXPECT_FALSE(step.Cancelled());
  whole.Cancel();
  EXPECT_TRUE(step.Cancelled());
}

}  // namespace
}  // namespace Vorda
