#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/capped_sum.h"
#include "preview/record_frames.h"
#include "sections/record_plan.h"
#include "store/record_store.h"

// What the chosen record holds, told before anything is fetched, merged or encoded: how many
// files its description names, which of them are in the data folder whole, and what its frame
// tables say about the recording. Pure: reads files, touches no window, so a worker runs it.

namespace Vorda {

// Where a record's files lie on this computer.
struct RecordSummaryInput {
  RecordPlan plan;
  std::string dataFolder;
  // The merge's output for this record; its frames are counted when it is here.
  std::string mergedBlob;
  std::string mergedSupp;
  // The data folder's owner; one of the folder's own is made when none is given.
  std::shared_ptr<const RecordStore> store;
  // The first frame's size costs a read of its blob; a list of every record goes without it.
  bool frameSize = true;
};

struct RecordSummary {
  std::size_t videoParts = 0;
  std::size_t sensorFiles = 0;
  std::size_t namedFiles = 0;             // every file the description names
  std::size_t filesHere = 0;              // of them, here and whole
  std::vector<std::string> missing;       // names of files that are not here
  std::vector<std::string> notWhole;      // here, but cut short, written since or another's
  std::vector<DamagedTable> damaged;      // frame tables by their file names, and why
  CappedSum bytesHere;                    // of the named files that are here

  std::size_t frames = 0;
  bool fromMergedBlob = false;
  std::size_t framesWithTime = 0;
  std::optional<double> seconds;          // last minus first timestamp
  std::size_t gaps = 0;                   // places where the next index is not one more
  std::uint64_t framesInGaps = 0;         // indexes skipped over at those places
  std::optional<int> width;
  std::optional<int> height;
  std::string sizeProblem;                // why the first frame's size is not known
  std::string unreadable;                 // why nothing could be told (the rest is empty)
};

RecordSummary SummariseRecord(const RecordSummaryInput& input);

// One or two short lines for the records section: what the description names, then what is
// here ("here: 6 of 8 files (video1_1.blob, video1_1.supp missing), 300 frames, 3 gaps (12
// frames)").
std::string SummaryText(const RecordSummary& summary);
// The long lists the lines leave out, for a tooltip.
std::string SummaryDetails(const RecordSummary& summary);

// Width and height in a JPEG image's header; nothing, with the reason in `why`, when it has none
// that can be read.
std::optional<std::pair<int, int>> JpegImageSize(const unsigned char* data, std::size_t size,
                                                 std::string& why);

}  // namespace Vorda
