// A job's progress in words: one value, worded for the pressed button, the status bar and the
// row of the recording it works on.

#include "bridge/progress_words.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "bridge/job_progress.h"

namespace Vorda {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// The value a case starts from, with what it counts set by the case.
struct Counts {
  std::optional<std::uint64_t> done;
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> bytesDone;
  std::optional<std::uint64_t> bytesTotal;
};

JobProgress Value(JobStep step, Counts counts, std::optional<JobStep> job = std::nullopt,
                  std::string recording = {}, std::optional<BatchPlace> place = std::nullopt,
                  std::string subject = {}) {
  JobProgress progress = ProgressOf(step, std::move(recording));
  progress.done = counts.done;
  progress.total = counts.total;
  progress.bytesDone = counts.bytesDone;
  progress.bytesTotal = counts.bytesTotal;
  progress.job = job;
  progress.place = place;
  progress.subject = std::move(subject);
  return progress;
}

TEST(ProgressWordsTest, OneValueIsWordedForTheButtonTheStatusBarAndTheRow) {
  const struct {
    const char* what;
    JobProgress progress;
    std::string button;
    std::string status;
    std::string row;
  } cases[] = {
      {"a pull names the file on its way and the bytes so far",
       Value(JobStep::Pulling, {2, 9, 412 * kMiB + kMiB - 1, {}}),
       "Pulling 3 / 9 files, 412 MB, press to cancel", "Pulling 3 / 9 files, 412 MB",
       "fetching 3 / 9 files"},
      {"below a MiB the bytes are counted in KiB",
       Value(JobStep::Pulling, {0, 1, 5000, {}}), "Pulling 1 / 1 files, 4 KB, press to cancel",
       "Pulling 1 / 1 files, 4 KB", "fetching 1 / 1 files"},
      {"the last file that arrived is not counted past the total",
       Value(JobStep::Pulling, {9, 9, 0, {}}), "Pulling 9 / 9 files, 0 KB, press to cancel",
       "Pulling 9 / 9 files, 0 KB", "fetching 9 / 9 files"},
      {"a pull of files not counted beforehand",
       Value(JobStep::Pulling, {2, {}, 3 * kMiB, {}}), "Pulling file 3, 3 MB, press to cancel",
       "Pulling file 3, 3 MB", "fetching file 3"},
      {"the merge counts whole MiB, rounded down, four wide",
       Value(JobStep::Merging, {{}, {}, 120 * kMiB + kMiB - 1, 1830 * kMiB}),
       "Processed  120 / 1830 MB, press to cancel", "Processed  120 / 1830 MB",
       "merging 120 / 1830 MB"},
      {"a merge of a size not known", Value(JobStep::Merging, {{}, {}, 5 * kMiB, {}}),
       "Processed    5 MB, press to cancel", "Processed    5 MB", "merging 5 MB"},
      {"the merge's first words say no cancel", Value(JobStep::Merging, {}), "Merging", "Merging",
       "merging"},
      {"frames written of the blob's", Value(JobStep::WritingFrames, {3, 12, {}, {}}),
       "Writing frames 3 / 12, press to cancel", "Writing frames 3 / 12", "writing frames 3 / 12"},
      {"an encode of a known total", Value(JobStep::Encoding, {120, 600, {}, {}}),
       "Encoding 120 / 600 frames, press to cancel", "Encoding 120 / 600 frames",
       "encoding 120 / 600"},
      {"an encode whose total the options leave unknown",
       Value(JobStep::Encoding, {98, {}, {}, {}}), "Encoding frame 98, press to cancel",
       "Encoding frame 98", "encoding frame 98"},
      {"a film's encode before ffmpeg counts", Value(JobStep::Encoding, {}, JobStep::MakingFilm),
       "Encoding, press to cancel", "Encoding", "encoding"},
      {"a film's check of the frames ffmpeg wrote",
       Value(JobStep::CheckingFilm, {12, 30, {}, {}}, JobStep::MakingFilm),
       "Checking the film, 12 / 30 frames, press to cancel", "Checking the film, 12 / 30 frames",
       "checking 12 / 30"},
      {"a check when ffmpeg told no count", Value(JobStep::CheckingFilm, {12, {}, {}, {}}),
       "Checking the film, 12 frames, press to cancel", "Checking the film, 12 frames",
       "checking frame 12"},
      {"a check before its first count", Value(JobStep::CheckingFilm, {}),
       "Checking the film, press to cancel", "Checking the film", "checking the film"},
      {"a film's parts fetched first", Value(JobStep::Pulling, {1, 4, 0, {}}, JobStep::MakingFilm),
       "Pulling 2 / 4 files, 0 KB, press to cancel", "Pulling 2 / 4 files, 0 KB",
       "filming: fetching 2 / 4 files"},
      {"a step of a batch says where it stands and on which recording",
       Value(JobStep::Encoding, {120, 600, {}, {}}, JobStep::MakingFilms, "log7.log",
             BatchPlace{3, 12}),
       "Film 3 of 12, log7.log: Encoding 120 / 600 frames, press to cancel",
       "Film 3 of 12, log7.log: Encoding 120 / 600 frames", "encoding 120 / 600"},
      {"a recording's name that holds a line break is spelled out",
       Value(JobStep::CheckingFilm, {}, JobStep::MakingFilms, "a\nb.log", BatchPlace{1, 2}),
       "Film 1 of 2, a\\nb.log: Checking the film, press to cancel",
       "Film 1 of 2, a\\nb.log: Checking the film", "checking the film"},
      {"the batch's own first words", Value(JobStep::MakingFilms, {}), "Making the films, press to cancel",
       "Making the films", "filming"},
      {"a stage that says what its job says is told once",
       Value(JobStep::MakingFilm, {}, JobStep::MakingFilms), "Making the film, press to cancel",
       "Making the film", "filming"},
      {"a frame folder looked through", Value(JobStep::LookingThrough, {1000, {}, {}, {}}),
       "Looking through the folder, 1000 files seen, press to cancel",
       "Looking through the folder, 1000 files seen", "looking through the frames"},
      {"a frame folder deleted", Value(JobStep::DeletingFolder, {100, {}, {}, {}}),
       "Deleting, 100 files deleted, press to cancel", "Deleting, 100 files deleted",
       "deleting the frames"},
      {"a record deleted on the device", Value(JobStep::DeletingOnDevice, {}),
       "Deleting, press to cancel", "Deleting", "deleting on the device"},
      {"the step names what it works on",
       Value(JobStep::DeletingOnDevice, {}, std::nullopt, {}, std::nullopt, "app_data"),
       "Deleting app_data, press to cancel", "Deleting app_data", "deleting on the device"},
      {"descriptions fetched after the listing", Value(JobStep::Pulling, {0, 2, 0, {}}, JobStep::Listing),
       "Pulling 1 / 2 files, 0 KB, press to cancel", "Pulling 1 / 2 files, 0 KB",
       "listing: fetching 1 / 2 files"},
      {"the listing", Value(JobStep::Listing, {}), "Listing the records, press to cancel",
       "Listing the records", "listing"},
      {"the check on the device", Value(JobStep::CheckingOnDevice, {}), "Checking, press to cancel",
       "Checking", "checking on the device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ButtonWords(c.progress), c.button);
    EXPECT_EQ(StatusWords(c.progress), c.status);
    EXPECT_EQ(RowWords(c.progress), c.row);
  }
}

}  // namespace
}  // namespace Vorda
