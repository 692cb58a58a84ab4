#include "sections/record_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "store/origin_book.h"
#include "support/jpeg_blob.h"
#include "support/temporary_folder.h"

namespace Vorda {
namespace {

using VordaTest::MakeJpeg;
using VordaTest::MakeVideoPart;
using VordaTest::TimedFrame;

// How a case's data folder differs from a record whose files all arrived whole.
struct SummaryCase {
  const char* name;
  std::vector<std::vector<TimedFrame>> parts;
  bool timed = true;
  std::vector<std::string> leftOut;    // local files not written
  std::string cutShort;                // noted whole in the origin book, then cut
  bool merged = false;                 // the merged pair is here, made of every part
  std::string expected;                // the lines shown
};

TimedFrame Frame(std::int64_t index, std::int64_t ms) {
  return {index, ms, MakeJpeg(32, 16, int(index % 256))};
}

// The least time a table can give: its least number stands for no time.
constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min() + 1;
constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();

std::vector<SummaryCase> Cases() {
  const std::vector<TimedFrame> even = {Frame(0, 1000), Frame(2, 9000), Frame(4, 17000)};
  const std::vector<TimedFrame> odd = {Frame(1, 5000), Frame(3, 13000), Frame(5, 21000)};
  std::vector<TimedFrame> damagedFirst = even;
  damagedFirst[0].jpeg = "no JPEG here, only text";
  return {
      {"AllHere", {even, odd}, true, {}, {}, false,
       "2 video parts, 4 sensor files\nhere: all 8 files, 6 frames, 20.0 s, 32x16, 2 MB"},
      {"PartMissing", {even, odd}, true, {"video1.blob", "video1.supp"}, {}, false,
       "2 video parts, 4 sensor files\nhere: 6 of 8 files (video1.blob, video1.supp missing), "
       "3 frames, 16.0 s, 2 gaps (2 frames), 32x16, 2 MB"},
      {"SensorMissing", {even}, true, {"gyro.txt"}, {}, false,
       "1 video part, 4 sensor files\nhere: 5 of 6 files (gyro.txt missing), 3 frames, 16.0 s, "
       "2 gaps (2 frames), 32x16, 1 MB"},
      {"TableWithGaps",
       {{Frame(0, 0), Frame(1, 100), Frame(2, 200), Frame(5, 500), Frame(6, 600), Frame(10, 1000)}},
       true, {}, {}, false,
       "1 video part, 4 sensor files\nhere: all 6 files, 6 frames, 1.0 s, 2 gaps (5 frames), "
       "32x16, 2 MB"},
      {"WithoutTimestamps", {even, odd}, false, {}, {}, false,
       "2 video parts, 4 sensor files\nhere: all 8 files, 6 frames, no timestamps, 32x16, 2 MB"},
      {"DamagedFirstHeader", {damagedFirst}, true, {}, {}, false,
       "1 video part, 4 sensor files\nhere: all 6 files, 3 frames, 16.0 s, 2 gaps (2 frames), "
       "frame size unknown, 2 MB"},
      {"FileCutShort", {even, odd}, true, {}, "video0.supp", false,
       "2 video parts, 4 sensor files\nhere: 7 of 8 files (video0.supp not whole), 5 frames, "
       "20.0 s, 1 gap (1 frame), 32x16, 2 MB"},
      {"MergedPairServesMissingParts", {even, odd}, true, {"video0.blob", "video1.blob"}, {}, true,
       "2 video parts, 4 sensor files\nhere: 6 of 8 files (video0.blob, video1.blob missing), "
       "6 frames merged, 20.0 s, 32x16, 2 MB"},
      {"NoFrameTables", {even}, true, {"video0.supp"}, {}, false,
       "1 video part, 4 sensor files\nhere: 5 of 6 files (video0.supp missing), no frames"},
      // Times and indexes at the ends of 64 bits: their distance needs all 64 without a sign.
      {"TimesAtBothEnds", {{Frame(0, kEarliest), Frame(1, kLatest)}}, true, {}, {}, false,
       "1 video part, 4 sensor files\nhere: all 6 files, 2 frames, 18446744073709552.0 s, "
       "32x16, 2 MB"},
      {"TimesRunningBack", {{Frame(0, kLatest), Frame(1, kEarliest)}}, true, {}, {}, false,
       "1 video part, 4 sensor files\nhere: all 6 files, 2 frames, -18446744073709552.0 s, "
       "32x16, 2 MB"},
  };
}

class RecordSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(RecordSummaryTest, TellsWhatTheDataFolderHolds) {
  const SummaryCase& c = GetParam();
  VordaTest::TemporaryFolder folder;
  const std::string data = (folder.Path() / "data").string();
  std::filesystem::create_directory(data);

  std::vector<std::string> lines;
  std::vector<std::pair<std::string, std::string>> files;  // local name, bytes
  std::vector<TimedFrame> all;
  for (std::size_t i = 0; i < c.parts.size(); ++i) {
    const VordaTest::VideoPart part = MakeVideoPart(c.parts[i], c.timed);
    const std::string stem = "video" + std::to_string(i);
    lines.push_back("VideoBlobFile /sdcard/VordaARApp/rec/" + stem + ".blob");
    lines.push_back("SuppVideoDataFile /sdcard/VordaARApp/rec/" + stem + ".supp");
    files.push_back({stem + ".blob", part.blob});
    files.push_back({stem + ".supp", part.supp});
    all.insert(all.end(), c.parts[i].begin(), c.parts[i].end());
  }
  const char* sensors[] = {"accel.txt", "magnet.txt", "gyro.txt", "camera.txt"};
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    lines.push_back(std::string(kSensorKeys[i]) + " /sdcard/VordaARApp/rec/" + sensors[i]);
    files.push_back({sensors[i], std::string(512 * 1024, char('a' + i))});
  }
  FileOrigins origins(data);
  for (const auto& [name, bytes] : files) {
    if (std::find(c.leftOut.begin(), c.leftOut.end(), name) != c.leftOut.end()) continue;
    VordaTest::WriteWholeFile(folder.Path() / "data" / name, bytes);
    origins.Note(data + "/" + name, {"", "/sdcard/VordaARApp/rec/" + name, "log7.log", {}});
  }
  ASSERT_TRUE(origins.Save());
  if (!c.cutShort.empty()) {
    const std::filesystem::path cut = folder.Path() / "data" / c.cutShort;
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 20);
  }
  RecordSummaryInput input{PlanRecord(lines, {"VideoBlobFile", "SuppVideoDataFile"}, data), data,
                           data + "/blob7.blob", data + "/supp7.supp", nullptr};
  if (c.merged) {
    std::sort(all.begin(), all.end(),
              [](const TimedFrame& a, const TimedFrame& b) { return a.index < b.index; });
    const VordaTest::VideoPart merged = MakeVideoPart(all, c.timed);
    VordaTest::WriteWholeFile(input.mergedBlob, merged.blob);
    VordaTest::WriteWholeFile(input.mergedSupp, merged.supp);
  }

  const RecordSummary summary = SummariseRecord(input);
  EXPECT_EQ(SummaryText(summary), c.expected);
}

// The case name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(Cases, RecordSummaryTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The lines name two files; the rest, and why the frame size is not known, wait in the details.
TEST(RecordSummaryText, LongListsGoToTheDetails) {
  // Filled by hand, so the numbers have to agree with each other: 6 named files less the 4 missing
  // leave 2 here. Of the four missing names two are shown and the others become "2 more".
  RecordSummary summary;
  summary.videoParts = 3;
  summary.namedFiles = 6;
  summary.missing = {"a.blob", "a.supp", "b.blob", "b.supp"};
  summary.filesHere = 2;
  summary.frames = 10;
  summary.sizeProblem = "has no readable JPEG header";
  const std::string text = SummaryText(summary);
  EXPECT_NE(text.find("(a.blob, a.supp and 2 more missing)"), std::string::npos) << text;
  EXPECT_EQ(text.find("b.supp"), std::string::npos) << text;
  EXPECT_EQ(SummaryDetails(summary),
            "Not in the data folder:\n  a.blob\n  a.supp\n  b.blob\n  b.supp\n"
            "Frame size unknown: has no readable JPEG header.");
}

// Sizes the file system gives add up without wrapping: two sparse files of 8 EiB are more
// than 64 bits can count, and are said to be.
TEST(RecordSummaryText, SizesPast64BitsAreSaidToBeMore) {
  RecordSummary summary;
  summary.videoParts = 1;
  summary.namedFiles = 2;
  summary.filesHere = 2;
  summary.frames = 1;
  summary.width = 32;
  summary.height = 16;
  summary.bytesHere.Add(std::uint64_t{1} << 63);
  summary.bytesHere.Add(std::uint64_t{1} << 63);
  EXPECT_EQ(SummaryText(summary),
            "1 video part, 0 sensor files\nhere: all 2 files, 1 frame, no timestamps, 32x16, "
            "more than 17592186044415 MB");
  RecordSummary justFits = summary;
  justFits.bytesHere = {};
  justFits.bytesHere.Add((std::uint64_t{1} << 63) - 1);
  justFits.bytesHere.Add(std::uint64_t{1} << 63);
  EXPECT_NE(SummaryText(justFits).find(", 32x16, 17592186044415 MB"), std::string::npos)
      << SummaryText(justFits);
}

}  // namespace
}  // namespace Vorda
