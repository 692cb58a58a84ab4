#include "sections/recording_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <system_error>
#include <tuple>
#include <utility>

#include "platform/path_text.h"
#include "sections/record_description.h"
#include "sections/record_summary.h"

namespace Vorda {

namespace {

bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(Platform::PathFromUtf8(path), error);
}

std::string MergedFile(const std::string& dataFolder, const std::string& prefix,
                       const std::string& name, const std::string& extension) {
  return prefix.empty() ? std::string()
                        : LocalDataFile::Below(dataFolder, prefix + name + "." + extension).Path();
}

// The merged pair counts only as the record's own: another record's pair under this name is
// not this recording merged.
bool MergedHere(const RecordStore& store, const FileOrigin& source, const std::string& blob,
                const std::string& supp) {
  if (blob.empty() || supp.empty()) return false;
  const DeviceIdentity device{{}, source.device};
  return store.StateOf(store.FileAt(blob), device, {source.devicePath}) == FileState::Own &&
         store.StateOf(store.FileAt(supp), device, {source.devicePath}) == FileState::Own;
}

RecordingRow RowOf(const CatalogueInput& input, const RecordStore& store,
                   const std::string& description) {
  RecordingRow row;
  row.description = description;
  const FileOrigin source = store.RecordSource(description);
  row.serialNumber = source.device;
  if (const auto model = input.models.find(source.device); model != input.models.end())
    row.model = model->second;

  std::vector<std::string> lines;
  if (!ReadDescriptionLines(LocalDataFile::Below(input.dataFolder, description).Path(), lines)) {
    row.stage = RecordingStage::Unreadable;
    return row;
  }
  const std::string name =
      RecordIdentifier(description, input.recordPrefixLength, input.recordExtensionLength);
  const MergedNames& merged = input.mergedNames;
  RecordSummaryInput summaryInput{
      PlanRecord(lines, input.videoKeys, input.dataFolder), input.dataFolder,
      MergedFile(input.dataFolder, merged.blobPrefix, name, merged.blobExtension),
      MergedFile(input.dataFolder, merged.suppPrefix, name, merged.suppExtension), input.store};
  summaryInput.frameSize = false;
  const RecordSummary summary = SummariseRecord(summaryInput);
  row.frames = summary.frames;
  row.seconds = summary.seconds;
  row.filesHere = summary.filesHere;
  row.namedFiles = summary.namedFiles;

  if (store.FreedOnDevice(description)) {
    row.stage = RecordingStage::FreedOnDevice;
  } else if (IsFile(store.File("mpeg" + name + ".mpeg").Path())) {
    const std::optional<FilmStanding> film = store.FilmOf(description);
    row.stage = film && film->Checked() ? RecordingStage::FilmChecked : RecordingStage::Film;
    // A film changed since its note holds frames nobody counted.
    if (film && !film->changedSince && film->note.counted > 0)
      row.filmFrames = static_cast<std::size_t>(film->note.counted);
  } else if (MergedHere(store, source, summaryInput.mergedBlob, summaryInput.mergedSupp)) {
    row.stage = RecordingStage::Merged;
  } else if (row.filesHere == row.namedFiles) {
    row.stage = RecordingStage::Here;
  } else {
    row.stage = row.filesHere == 0 ? RecordingStage::OnDevice : RecordingStage::PartlyHere;
  }
  return row;
}

// The rank of a row's state: its stage, and within "here n of m" how much is here.
std::tuple<int, double> StageRank(const RecordingRow& row) {
  const double share = row.namedFiles == 0 ? 1.0
                                           : static_cast<double>(row.filesHere) /
                                                 static_cast<double>(row.namedFiles);
  return {static_cast<int>(row.stage), row.stage == RecordingStage::PartlyHere ? share : 0.0};
}

// Less by the column alone; 0 when they tie.
int Compare(const RecordingRow& a, const RecordingRow& b, RecordingColumn column) {
  const auto order = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (column) {
    case RecordingColumn::Description:
      return 0;
    case RecordingColumn::Device: {
      const std::string x = DeviceText(a);
      const std::string y = DeviceText(b);
      return NaturalLess(x, y) ? -1 : (NaturalLess(y, x) ? 1 : 0);
    }
    case RecordingColumn::Frames:
      return order(a.frames, b.frames);
    case RecordingColumn::Length:
      // A recording without timestamps comes before the shortest one that has them.
      return order(a.seconds.value_or(-1.0), b.seconds.value_or(-1.0));
    case RecordingColumn::Stage:
      return order(StageRank(a), StageRank(b));
  }
  return 0;
}

}  // namespace

std::vector<RecordingRow> CatalogueRecordings(const CatalogueInput& input) {
  const std::shared_ptr<const RecordStore> store =
      input.store ? input.store : std::make_shared<const RecordStore>(input.dataFolder);
  CatalogueInput withStore = input;
  withStore.store = store;
  std::vector<RecordingRow> rows;
  rows.reserve(input.descriptions.size());
  for (const std::string& description : input.descriptions)
    rows.push_back(RowOf(withStore, *store, description));
  return rows;
}

std::string StageText(const RecordingRow& row) {
  switch (row.stage) {
    case RecordingStage::Unreadable:
      return "description cannot be read";
    case RecordingStage::OnDevice:
      return "on the device";
    case RecordingStage::PartlyHere:
      return "here " + std::to_string(row.filesHere) + " of " + std::to_string(row.namedFiles) +
             " files";
    case RecordingStage::Here:
      return "here";
    case RecordingStage::Merged:
      return "merged";
    case RecordingStage::Film:
      return row.filmFrames ? "film " + std::to_string(*row.filmFrames) + " frames" : "film";
    case RecordingStage::FilmChecked:
      return "film checked";
    case RecordingStage::FreedOnDevice:
      return "freed on the device";
  }
  return {};
}

std::string DeviceText(const RecordingRow& row) {
  if (row.serialNumber.empty()) return "this computer";
  if (row.model.empty()) return row.serialNumber;
  return row.serialNumber + " (" + row.model + ")";
}

std::string FramesText(const RecordingRow& row) {
  if (row.stage == RecordingStage::Unreadable) return {};
  if (row.frames == 0) return "no frames";
  return std::to_string(row.frames) + (row.frames == 1 ? " frame" : " frames");
}

std::string LengthText(const RecordingRow& row) {
  if (row.frames == 0) return {};
  if (!row.seconds) return "no timestamps";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", *row.seconds);
  return seconds;
}

std::vector<std::size_t> SortedRecordings(const std::vector<RecordingRow>& rows,
                                          RecordingColumn column, bool ascending) {
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    const RecordingRow& a = rows[ascending ? x : y];
    const RecordingRow& b = rows[ascending ? y : x];
    if (const int by = Compare(a, b, column); by != 0) return by < 0;
    return NaturalLess(a.description, b.description);
  });
  return order;
}

}  // namespace Vorda
