#include "sections/recording_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "store/origin_book.h"
#include "store/record_store.h"
#include "support/jpeg_blob.h"
#include "support/temporary_folder.h"

namespace Vorda {
namespace {

using VordaTest::MakeJpeg;
using VordaTest::MakeVideoPart;
using VordaTest::TimedFrame;

constexpr const char* kFolder = "/sdcard/VordaARApp/rec";

// One recording of two video parts and two sensor files, and how its data folder differs from
// one where nothing but the description arrived.
struct RecordingCase {
  const char* name;
  std::string device;                // the book's device of the description; "" = not noted
  std::vector<std::string> written;  // its files here, each noted as it arrived
  std::string cutShort;              // noted whole, then cut
  bool merged = false;               // the merged pair, noted as the record's
  std::string mergedFrom;            // the merged pair noted for another description
  bool film = false;                 // mpeg7.mpeg here
  bool timed = true;
  // What the row says.
  std::string deviceText;
  std::string frames;
  std::string length;
  std::string stage;
  // What the store notes of the recording beyond its files.
  enum class FilmNoted { None, Counted, Checked } filmNote = FilmNoted::None;
  bool freed = false;
};

const std::vector<std::string> kAll = {"v0.blob", "v0.supp", "v1.blob", "v1.supp", "accel.txt",
                                       "gyro.txt"};

std::vector<RecordingCase> Cases() {
  return {
      {"OnlyTheDescription", "R58M12345", {}, {}, false, {}, false, true, "R58M12345 (Pixel 7)",
       "no frames", "", "on the device"},
      {"SomeFiles", "R58M12345", {"v0.blob", "v0.supp", "accel.txt"}, {}, false, {}, false, true,
       "R58M12345 (Pixel 7)", "3 frames", "16.0 s", "here 3 of 6 files"},
      {"EveryFile", "R58M12345", kAll, {}, false, {}, false, true, "R58M12345 (Pixel 7)",
       "6 frames", "20.0 s", "here"},
      {"OneCutShort", "R58M12345", kAll, "gyro.txt", false, {}, false, true,
       "R58M12345 (Pixel 7)", "6 frames", "20.0 s", "here 5 of 6 files"},
      {"WithoutTimestamps", "R58M12345", kAll, {}, false, {}, false, false, "R58M12345 (Pixel 7)",
       "6 frames", "no timestamps", "here"},
      {"DeviceWithoutModel", "0123ABCD", kAll, {}, false, {}, false, true, "0123ABCD", "6 frames",
       "20.0 s", "here"},
      {"PutHereByHand", "", {}, {}, false, {}, false, true, "this computer", "no frames", "",
       "on the device"},
      {"MergedPair", "R58M12345", {}, {}, true, {}, false, true, "R58M12345 (Pixel 7)",
       "6 frames", "20.0 s", "merged"},
      {"AnotherRecordsMergedPair", "R58M12345", kAll, {}, false, "log9.log", false, true,
       "R58M12345 (Pixel 7)", "6 frames", "20.0 s", "here"},
      {"Film", "R58M12345", kAll, {}, true, {}, true, true, "R58M12345 (Pixel 7)", "6 frames",
       "20.0 s", "film"},
      {"FilmCounted", "R58M12345", kAll, {}, true, {}, true, true, "R58M12345 (Pixel 7)",
       "6 frames", "20.0 s", "film 6 frames", RecordingCase::FilmNoted::Counted},
      {"FilmChecked", "R58M12345", kAll, {}, true, {}, true, true, "R58M12345 (Pixel 7)",
       "6 frames", "20.0 s", "film checked", RecordingCase::FilmNoted::Checked},
      {"FreedOnTheDevice", "R58M12345", kAll, {}, true, {}, true, true, "R58M12345 (Pixel 7)",
       "6 frames", "20.0 s", "freed on the device", RecordingCase::FilmNoted::Checked, true},
  };
}

TimedFrame Frame(std::int64_t index, std::int64_t ms) {
  return {index, ms, MakeJpeg(16, 16, int(index))};
}

class RecordingCatalogueTest : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(RecordingCatalogueTest, RowSaysWhatTheStoreAndTablesHold) {
  const RecordingCase& c = GetParam();
  VordaTest::TemporaryFolder folder;
  const std::string data = (folder.Path() / "data").string();
  const std::vector<std::vector<TimedFrame>> parts = {
      {Frame(0, 1000), Frame(2, 9000), Frame(4, 17000)},
      {Frame(1, 5000), Frame(3, 13000), Frame(5, 21000)}};
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<TimedFrame> all;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const VordaTest::VideoPart part = MakeVideoPart(parts[i], c.timed);
    files.push_back({"v" + std::to_string(i) + ".blob", part.blob});
    files.push_back({"v" + std::to_string(i) + ".supp", part.supp});
    all.insert(all.end(), parts[i].begin(), parts[i].end());
  }
  files.push_back({"accel.txt", "a"});
  files.push_back({"gyro.txt", "gyro lines"});
  std::string description;
  for (std::size_t i = 0; i < parts.size(); ++i)
    description += "VideoBlobFile " + std::string(kFolder) + "/v" + std::to_string(i) +
                   ".blob\nSuppVideoDataFile " + kFolder + "/v" + std::to_string(i) + ".supp\n";
  description += std::string("AccelerometerDataFile ") + kFolder + "/accel.txt\n";
  description += std::string("GyroscopeDataFile ") + kFolder + "/gyro.txt\n";
  VordaTest::WriteWholeFile(folder.Path() / "data" / "log7.log", description);

  FileOrigins origins(data);
  const std::string descriptionPath = std::string(kFolder) + "/../log7.log";
  if (!c.device.empty()) origins.Note(data + "/log7.log", {c.device, descriptionPath, "log7.log", {}});
  for (const auto& [name, bytes] : files) {
    if (std::find(c.written.begin(), c.written.end(), name) == c.written.end()) continue;
    VordaTest::WriteWholeFile(folder.Path() / "data" / name, bytes);
    origins.Note(data + "/" + name, {c.device, std::string(kFolder) + "/" + name, "log7.log", {}});
  }
  if (c.merged || !c.mergedFrom.empty()) {
    std::sort(all.begin(), all.end(),
              [](const TimedFrame& a, const TimedFrame& b) { return a.index < b.index; });
    const VordaTest::VideoPart merged = MakeVideoPart(all, c.timed);
    VordaTest::WriteWholeFile(folder.Path() / "data" / "blob7.blob", merged.blob);
    VordaTest::WriteWholeFile(folder.Path() / "data" / "supp7.supp", merged.supp);
    const std::string from = c.merged ? descriptionPath : "/sdcard/VordaARApp/log9.log";
    const std::string record = c.merged ? "log7.log" : c.mergedFrom;
    for (const char* name : {"blob7.blob", "supp7.supp"})
      origins.Note(data + "/" + name, {c.device, from, record, {}});
  }
  if (c.film) VordaTest::WriteWholeFile(folder.Path() / "data" / "mpeg7.mpeg", "film");
  ASSERT_TRUE(origins.Save());
  if (c.filmNote != RecordingCase::FilmNoted::None || c.freed) {
    RecordStore store(data);
    FilmNote film;
    film.film = data + "/mpeg7.mpeg";
    film.streamed = film.encoded = film.counted = 6;
    film.checked = c.filmNote == RecordingCase::FilmNoted::Checked;
    ASSERT_TRUE(store.NoteFilm("log7.log", film));
    if (c.freed) {
      ASSERT_TRUE(store.NoteFreed("log7.log", {"R58M12345", "127.0.0.1:5555"}));
    }
  }
  if (!c.cutShort.empty()) {
    const std::filesystem::path cut = folder.Path() / "data" / c.cutShort;
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 2);
  }

  CatalogueInput input;
  input.descriptions = {"log7.log"};
  input.dataFolder = data;
  input.recordPrefixLength = 3;
  input.recordExtensionLength = 3;
  input.videoKeys = {"VideoBlobFile", "SuppVideoDataFile"};
  input.mergedNames = {"blob", "blob", "supp", "supp"};
  input.models = {{"R58M12345", "Pixel 7"}};
  const std::vector<RecordingRow> rows = CatalogueRecordings(input);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].description, "log7.log");
  EXPECT_EQ(DeviceText(rows[0]), c.deviceText);
  EXPECT_EQ(FramesText(rows[0]), c.frames);
  EXPECT_EQ(LengthText(rows[0]), c.length);
  EXPECT_EQ(StageText(rows[0]), c.stage);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingCatalogueTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingCatalogue, DescriptionThatCannotBeReadIsListedAndSaysSo) {
  VordaTest::TemporaryFolder folder;
  const std::string data = (folder.Path() / "data").string();
  VordaTest::WriteWholeFile(folder.Path() / "data" / "log1.log", std::string(2u << 20, 'x'));
  CatalogueInput input;
  input.descriptions = {"log1.log", "log2.log"};  // the second has gone since it was listed
  input.dataFolder = data;
  const std::vector<RecordingRow> rows = CatalogueRecordings(input);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(StageText(rows[0]), "description cannot be read");
  EXPECT_EQ(StageText(rows[1]), "description cannot be read");
  EXPECT_EQ(DeviceText(rows[0]), "this computer");
}

// The words for what only the store's notes can tell.
TEST(RecordingCatalogue, StageWordsForEveryStage) {
  const auto row = [](RecordingStage stage, std::size_t here, std::size_t named,
                      std::optional<std::size_t> film = std::nullopt) {
    RecordingRow r;
    r.stage = stage;
    r.filesHere = here;
    r.namedFiles = named;
    r.filmFrames = film;
    return r;
  };
  EXPECT_EQ(StageText(row(RecordingStage::PartlyHere, 6, 8)), "here 6 of 8 files");
  EXPECT_EQ(StageText(row(RecordingStage::Film, 8, 8, 600)), "film 600 frames");
  EXPECT_EQ(StageText(row(RecordingStage::FilmChecked, 8, 8, 600)), "film checked");
  EXPECT_EQ(StageText(row(RecordingStage::FreedOnDevice, 0, 8)), "freed on the device");
}

std::vector<RecordingRow> SortFixture() {
  const auto row = [](std::string name, std::string serial, std::size_t frames,
                      std::optional<double> seconds, RecordingStage stage, std::size_t here) {
    RecordingRow r;
    r.description = std::move(name);
    r.serialNumber = std::move(serial);
    r.frames = frames;
    r.seconds = seconds;
    r.stage = stage;
    r.filesHere = here;
    r.namedFiles = 8;
    return r;
  };
  return {row("log10.log", "B2", 300, 10.0, RecordingStage::Here, 8),
          row("log2.log", "", 30, std::nullopt, RecordingStage::PartlyHere, 6),
          row("log1.log", "B10", 300, 2.5, RecordingStage::PartlyHere, 2),
          row("kept/log1_from-X.log", "A", 0, std::nullopt, RecordingStage::OnDevice, 0)};
}

std::vector<std::string> NamesIn(const std::vector<RecordingRow>& rows, RecordingColumn column,
                                 bool ascending) {
  std::vector<std::string> names;
  for (std::size_t i : SortedRecordings(rows, column, ascending))
    names.push_back(rows[i].description);
  return names;
}

TEST(RecordingCatalogue, SortsByEveryColumnAndReverses) {
  const std::vector<RecordingRow> rows = SortFixture();
  using V = std::vector<std::string>;
  EXPECT_EQ(NamesIn(rows, RecordingColumn::Description, true),
            (V{"kept/log1_from-X.log", "log1.log", "log2.log", "log10.log"}));
  EXPECT_EQ(NamesIn(rows, RecordingColumn::Description, false),
            (V{"log10.log", "log2.log", "log1.log", "kept/log1_from-X.log"}));
  // B2 before B10; "this computer" after the serials.
  EXPECT_EQ(NamesIn(rows, RecordingColumn::Device, true),
            (V{"kept/log1_from-X.log", "log10.log", "log1.log", "log2.log"}));
  // Equal frames keep the names' order.
  EXPECT_EQ(NamesIn(rows, RecordingColumn::Frames, true),
            (V{"kept/log1_from-X.log", "log2.log", "log1.log", "log10.log"}));
  EXPECT_EQ(NamesIn(rows, RecordingColumn::Length, true),
            (V{"kept/log1_from-X.log", "log2.log", "log1.log", "log10.log"}));
  // 2 of 8 before 6 of 8.
  EXPECT_EQ(NamesIn(rows, RecordingColumn::Stage, true),
            (V{"kept/log1_from-X.log", "log1.log", "log2.log", "log10.log"}));
  EXPECT_EQ(NamesIn(rows, RecordingColumn::Stage, false),
            (V{"log10.log", "log2.log", "log1.log", "kept/log1_from-X.log"}));
}

}  // namespace
}  // namespace Vorda
