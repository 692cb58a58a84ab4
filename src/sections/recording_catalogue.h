#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sections/record_plan.h"
#include "store/record_store.h"

// Every recording the program knows, one row each: its description below the data folder, the
// device it came from, its frames and length, and how far it has come on this computer. What
// a row says of files comes from the record store alone. Pure: touches no window, so a worker
// works the rows out.

namespace Vorda {

// In the order a recording goes through them.
enum class RecordingStage {
  Unreadable,     // the description itself cannot be read
  OnDevice,       // the description is here, none of its files
  PartlyHere,     // some of its files are here whole
  Here,           // every file it names is here whole
  Merged,         // the merged pair here is the record's own
  Film,           // its film is here
  FilmChecked,    // its film was checked against the recording
  FreedOnDevice,  // its files were deleted on the device after the film was made
};

struct RecordingRow {
  std::string description;   // below the data folder: "log3.log", "kept/log1_from-X.log"
  std::string serialNumber;  // the device the book names for it; empty when none
  std::string model;         // that device's model, when the device line has seen it
  std::size_t frames = 0;
  std::optional<double> seconds;
  RecordingStage stage = RecordingStage::OnDevice;
  std::size_t filesHere = 0;
  std::size_t namedFiles = 0;
  std::optional<std::size_t> filmFrames;  // when the store counted the film's frames
};

struct CatalogueInput {
  std::vector<std::string> descriptions;  // as the record chooser lists them
  std::string dataFolder;
  std::size_t recordPrefixLength = 0;     // "log" of log3.log
  std::size_t recordExtensionLength = 0;  // "log" of log3.log
  VideoKeys videoKeys;
  MergedNames mergedNames;
  // A device's own serial number (or adb's serial) -> its model, as the device line saw it.
  std::map<std::string, std::string> models;
  std::shared_ptr<const RecordStore> store;
};

// The rows in the order of `descriptions`.
std::vector<RecordingRow> CatalogueRecordings(const CatalogueInput& input);

// "on the device", "here 6 of 8 files", "here", "merged", "film 600 frames", "film checked",
// "freed on the device".
std::string StageText(const RecordingRow& row);
// "R58M12345 (Pixel 7)", "R58M12345", "this computer".
std::string DeviceText(const RecordingRow& row);
// "300 frames", "no frames".
std::string FramesText(const RecordingRow& row);
// "10.0 s", "no timestamps", "" without frames.
std::string LengthText(const RecordingRow& row);

enum class RecordingColumn { Description, Device, Frames, Length, Stage };
inline constexpr std::size_t kRecordingColumnCount = 5;

// Positions into `rows` in the order of `column`; names compare as the chooser's (log2 before
// log10), and rows that tie keep the names' order.
std::vector<std::size_t> SortedRecordings(const std::vector<RecordingRow>& rows,
                                          RecordingColumn column, bool ascending);

}  // namespace Vorda
