#include "bridge/progress_words.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "bridge/safe_command_value.h"

namespace Vorda {

namespace {

constexpr std::uint64_t kBytesPerMiB = 1024 * 1024;

std::string Number(std::uint64_t value) { return std::to_string(value); }

// " 3 / 9" with the total, " 3" without it.
std::string OfTotal(std::uint64_t done, const std::optional<std::uint64_t>& total) {
  return " " + Number(done) + (total ? " / " + Number(*total) : std::string());
}

std::optional<std::uint64_t> WholeMiB(const std::optional<std::uint64_t>& bytes) {
  if (!bytes) return std::nullopt;
  return *bytes / kBytesPerMiB;
}

// The pull names the file on its way: two have arrived, the third comes.
std::uint64_t FileOnItsWay(const JobProgress& progress) {
  const std::uint64_t next = progress.done.value_or(0) + 1;
  return progress.total ? std::min(*progress.total, next) : next;
}

// "Processed %4llu / %4llu MB", in whole MiB rounded down, as the merge has always counted.
std::string ProcessedWords(const JobProgress& progress) {
  char text[96];
  const auto mib = [](std::uint64_t bytes) {
    return static_cast<unsigned long long>(bytes / kBytesPerMiB);
  };
  if (progress.bytesTotal)
    std::snprintf(text, sizeof text, "Processed %4llu / %4llu MB", mib(*progress.bytesDone),
                  mib(*progress.bytesTotal));
  else
    std::snprintf(text, sizeof text, "Processed %4llu MB", mib(*progress.bytesDone));
  return text;
}

std::string WithSubject(std::string words, const JobProgress& progress) {
  if (!progress.subject.empty()) words += " " + ShownValue(progress.subject);
  return words;
}

// The step's own words, as the button says them.
std::string StepWords(const JobProgress& progress) {
  const std::optional<std::uint64_t>& done = progress.done;
  const std::optional<std::uint64_t>& total = progress.total;
  switch (progress.step) {
    case JobStep::Installing:
      return "Installing";
    case JobStep::Uninstalling:
      return "Uninstalling";
    case JobStep::Copying:
      return WithSubject("Copying", progress);
    case JobStep::Obtaining:
      return "Obtaining";
    case JobStep::Listing:
      return "Listing the records";
    case JobStep::CheckingOnDevice:
      return "Checking";
    case JobStep::Pulling: {
      std::string words = "Pulling";
      if (total)
        words += " " + Number(FileOnItsWay(progress)) + " / " + Number(*total) + " files";
      else if (done)
        words += " file " + Number(FileOnItsWay(progress));
      if (progress.bytesDone) words += ", " + FormatTransferSize(*progress.bytesDone);
      return words;
    }
    case JobStep::DeletingOnDevice:
    case JobStep::DeletingFolder:
      return WithSubject("Deleting", progress) +
             (done ? ", " + Number(*done) + " files deleted" : std::string());
    case JobStep::LookingThrough:
      return "Looking through the folder" +
             (done ? ", " + Number(*done) + " files seen" : std::string());
    case JobStep::Merging:
      return progress.bytesDone ? ProcessedWords(progress) : std::string("Merging");
    case JobStep::WritingFrames:
      if (!done) return "Writing frames";
      return (total ? "Writing frames" : "Writing frame") + OfTotal(*done, total);
    case JobStep::Encoding:
      if (!done) return "Encoding";
      return total ? "Encoding" + OfTotal(*done, total) + " frames"
                   : "Encoding frame " + Number(*done);
    case JobStep::CheckingFilm:
      return "Checking the film" +
             (done ? "," + OfTotal(*done, total) + " frames" : std::string());
    case JobStep::MakingFilm:
      return "Making the film";
    case JobStep::MakingFilms:
      return "Making the films";
  }
  return {};
}

// What a batch calls each of its steps: "Film 3 of 12".
const char* BatchNoun(const JobProgress& progress) {
  const JobStep whole = progress.job.value_or(progress.step);
  return whole == JobStep::MakingFilm || whole == JobStep::MakingFilms ? "Film" : "Recording";
}

// The short words of a step for the list's State column, in the list's lower case.
std::string RowStepWords(const JobProgress& progress) {
  const std::optional<std::uint64_t>& done = progress.done;
  const std::optional<std::uint64_t>& total = progress.total;
  switch (progress.step) {
    case JobStep::Installing:
      return "installing";
    case JobStep::Uninstalling:
      return "uninstalling";
    case JobStep::Copying:
      return "copying";
    case JobStep::Obtaining:
      return "obtaining";
    case JobStep::Listing:
      return "listing";
    case JobStep::CheckingOnDevice:
      return "checking on the device";
    case JobStep::Pulling:
      if (total) return "fetching " + Number(FileOnItsWay(progress)) + " / " + Number(*total) + " files";
      return done ? "fetching file " + Number(FileOnItsWay(progress)) : std::string("fetching");
    case JobStep::DeletingOnDevice:
      return "deleting on the device";
    case JobStep::LookingThrough:
      return "looking through the frames";
    case JobStep::DeletingFolder:
      return "deleting the frames";
    case JobStep::Merging:
      if (!progress.bytesDone) return "merging";
      return "merging" + OfTotal(*progress.bytesDone / kBytesPerMiB, WholeMiB(progress.bytesTotal)) +
             " MB";
    case JobStep::WritingFrames:
      return done ? "writing frames" + OfTotal(*done, total) : std::string("writing frames");
    // The Frames column beside says they are frames: the words stay short enough for the State
    // column of a list on a small screen.
    case JobStep::Encoding:
      if (!done) return "encoding";
      return total ? "encoding" + OfTotal(*done, total) : "encoding frame " + Number(*done);
    case JobStep::CheckingFilm:
      return done ? (total ? "checking" + OfTotal(*done, total) : "checking frame " + Number(*done))
                  : std::string("checking the film");
    case JobStep::MakingFilm:
    case JobStep::MakingFilms:
      return "filming";
  }
  return {};
}

}  // namespace

std::string FormatTransferSize(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  if (bytes < kBytesPerMiB) return Number(bytes / kKiB) + " KB";
  return Number(bytes / kBytesPerMiB) + " MB";
}

std::string StatusWords(const JobProgress& progress) {
  std::string words = StepWords(progress);
  if (progress.place)
    words = std::string(BatchNoun(progress)) + " " + Number(progress.place->number) + " of " +
            Number(progress.place->count) + ", " + ShownValue(progress.recording) + ": " + words;
  return words;
}

// The merge's first words name the step alone, as they always have; its cancel is told once
// it counts.
std::string ButtonWords(const JobProgress& progress) {
  const bool merging = progress.step == JobStep::Merging && !progress.bytesDone;
  return StatusWords(progress) + (merging ? "" : ", press to cancel");
}

std::string RowWords(const JobProgress& progress) {
  const std::string words = RowStepWords(progress);
  if (!progress.job) return words;
  // A stage of a longer job says which ("filming: fetching 1 / 2 files"), unless the stage is
  // one only that job has: encoding and checking are always a film's.
  if (progress.step == JobStep::Encoding || progress.step == JobStep::CheckingFilm) return words;
  const std::string job = RowStepWords(ProgressOf(*progress.job));
  return job == words ? words : job + ": " + words;
}

}  // namespace Vorda
