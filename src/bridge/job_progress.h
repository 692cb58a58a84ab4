#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// How far a job is, as a value: the worker says what it is doing and how much of it is done,
// and the window words it (bridge/progress_words) for the pressed button, the status bar and
// the row of the recording it works on. The worker never words it itself.

namespace Vorda {

// What a job is doing. A job's first words name its own step; the steps its work goes through
// may be others (a film is fetched, encoded and checked).
enum class JobStep {
  Installing,        // the field application onto the device
  Uninstalling,      // the field application from the device
  Copying,           // a document or app_data onto the device
  Obtaining,         // a document from the device
  Listing,           // the records the device holds
  CheckingOnDevice,  // which of a record's files the device still has
  Pulling,           // files from the device
  DeletingOnDevice,  // files or a folder on the device
  LookingThrough,    // a frame folder, before it is deleted
  DeletingFolder,    // a frame folder on this computer
  Merging,           // video parts into one blob and one frame table
  WritingFrames,     // a merged blob's frames as BMP files
  Encoding,          // frames into a film
  CheckingFilm,      // a written film, counted by a decode
  MakingFilm,        // a recording's film in one job
  MakingFilms,       // the films of several recordings, one after another
};

// Where one step of a batch stands in it: the 3rd of 12.
struct BatchPlace {
  std::size_t number = 0;  // from 1
  std::size_t count = 0;
  bool operator==(const BatchPlace&) const = default;
};

struct JobProgress {
  JobStep step;
  // Files or frames done, and of how many, where the step counts them; a pull counts the files
  // that have arrived, while its words name the one on its way.
  std::optional<std::uint64_t> done;
  std::optional<std::uint64_t> total;
  // Bytes done and of how many, where the step measures them.
  std::optional<std::uint64_t> bytesDone;
  std::optional<std::uint64_t> bytesTotal;
  // What the step's words name besides the step ("app_data"); empty when they name nothing.
  std::string subject;

  // Filled in by the job (JobControl) rather than by the work that reports:
  // the recording the step works on, by its description below the data folder ("log7.log");
  std::string recording;
  // the job's own step, when the step reported is one stage of it (encoding while making a
  // film);
  std::optional<JobStep> job;
  // and, in a batch, where this recording stands.
  std::optional<BatchPlace> place;

  bool operator==(const JobProgress&) const = default;
};

// A step with nothing counted yet, on `recording` when it works on one: a job's first words.
inline JobProgress ProgressOf(JobStep step, std::string recording = {}) {
  JobProgress progress;
  progress.step = step;
  progress.recording = std::move(recording);
  return progress;
}

}  // namespace Vorda
