#pragma once

#include <cstdint>
#include <string>

#include "bridge/job_progress.h"

// A job's progress in the operator's words, the one place they are made, for the three places
// that show it while the job runs.

namespace Vorda {

// The pressed button: "Pulling 3 / 9 files, 412 MB, press to cancel", "Film 3 of 12,
// log7.log: Encoding 120 / 600 frames, press to cancel".
std::string ButtonWords(const JobProgress& progress);

// The status bar: the button's words without ", press to cancel".
std::string StatusWords(const JobProgress& progress);

// The State column of the recording's row, short: "fetching 2 / 6 files", "filming: encoding
// 120 / 600 frames".
std::string RowWords(const JobProgress& progress);

// A size as the progress and the record's lines give it: "412 KB", "3 MB", "1830 MB".
std::string FormatTransferSize(std::uint64_t bytes);

}  // namespace Vorda
