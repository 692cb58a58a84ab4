// A recording's frames as the preview lists them: in the merge's order, from the merged pair
// when it is whole and from the parts otherwise, with the times the table gives.

#include "preview/record_frames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/temporary_folder.h"
#include "support/video_parts.h"
#include "video/merge_engine.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using VordaTest::PartFrame;

// Bytes that name the frame, so a frame read from the wrong place shows.
std::string Data(int part, std::int64_t index) {
  return "frame of part " + std::to_string(part) + " index " + std::to_string(index);
}

std::vector<PartFrame> Frames(int part, const std::vector<std::int64_t>& indexes) {
  std::vector<PartFrame> frames;
  for (const std::int64_t index : indexes) {
    frames.push_back({index, std::to_string(1000 + index * 33), Data(part, index)});
  }
  return frames;
}

std::string ReadBytes(const std::string& path, std::uint64_t offset, std::uint64_t length) {
  std::ifstream file(path, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(static_cast<std::size_t>(length), '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(length));
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return bytes;
}

// Each listed frame's bytes, read where the listing says they lie.
std::vector<std::string> FrameBytes(const RecordFrames& frames) {
  std::vector<std::string> bytes;
  for (const RecordFrame& frame : frames.frames) {
    bytes.push_back(ReadBytes(frames.blobs.at(frame.blob), frame.dataOffset, frame.length));
  }
  return bytes;
}

std::vector<std::int64_t> Indexes(const RecordFrames& frames) {
  std::vector<std::int64_t> indexes;
  for (const RecordFrame& frame : frames.frames) indexes.push_back(frame.index);
  return indexes;
}

// Three parts of interleaved indexes, with a tie between the first and the last part and a
// part whose indexes jump ahead.
struct ThreeParts {
  explicit ThreeParts(const fs::path& folder)
      : parts{VordaTest::WriteVideoPart(folder, "video_0", Frames(0, {0, 3, 5, 9})),
              VordaTest::WriteVideoPart(folder, "video_1", Frames(1, {1, 4, 7, 8})),
              VordaTest::WriteVideoPart(folder, "video_2", Frames(2, {2, 5, 6, 10, 11}))},
        mergedBlob((folder / "blob5.blob").string()),
        mergedSupp((folder / "supp5.supp").string()) {}

  MergeResult Merge() const {
    const std::atomic<bool> cancel{false};
    return MergeVideoParts({parts, mergedBlob, mergedSupp}, cancel, nullptr);
  }

  std::vector<VideoPartFiles> parts;
  std::string mergedBlob;
  std::string mergedSupp;
};

TEST(RecordFramesTest, InterleavedPartsAreListedInTheMergesOrder) {
  VordaTest::TemporaryFolder folder;
  const ThreeParts recording(folder.Path());

  const RecordFrames fromParts = ReadRecordFrames(recording.parts, "", "");
  EXPECT_FALSE(fromParts.fromMergedBlob);
  EXPECT_EQ(Indexes(fromParts),
            (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_TRUE(fromParts.missing.empty());

  // The merge writes the frames in the same order, and the listing finds the same bytes in its
  // blob as in the parts.
  ASSERT_EQ(recording.Merge().frames, 13u);
  const RecordFrames fromMerged =
      ReadRecordFrames(recording.parts, recording.mergedBlob, recording.mergedSupp);
  EXPECT_TRUE(fromMerged.fromMergedBlob);
  EXPECT_EQ(fromMerged.blobs, std::vector<std::string>{recording.mergedBlob});
  EXPECT_EQ(Indexes(fromMerged), Indexes(fromParts));
  const std::vector<std::string> partBytes = FrameBytes(fromParts);
  EXPECT_EQ(FrameBytes(fromMerged), partBytes);
  // The tie goes to the earlier part.
  EXPECT_EQ(partBytes[5], Data(0, 5));
  EXPECT_EQ(partBytes[6], Data(2, 5));
}

// What becomes of the merged pair before the listing, and where the frames come from then.
struct MergedCase {
  const char* name;
  void (*spoil)(const ThreeParts&);
  bool fromMerged;
};

void Append(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

const MergedCase kMergedCases[] = {
    {"whole", [](const ThreeParts&) {}, true},
    {"blank lines after the table",
     [](const ThreeParts& r) { Append(r.mergedSupp, "\n\r\n\n"); }, true},
    {"blob cut within its last frame",
     [](const ThreeParts& r) { fs::resize_file(r.mergedBlob, fs::file_size(r.mergedBlob) - 3); },
     false},
    {"table names a frame past the blob's end",
     [](const ThreeParts& r) { Append(r.mergedSupp, "2000;12;99999;0;0\n"); }, false},
    {"table with an unreadable line inside",
     [](const ThreeParts& r) { Append(r.mergedSupp, "2000;x;0;0;0\n3000;13;0;0;0\n"); }, false},
    {"table missing", [](const ThreeParts& r) { fs::remove(r.mergedSupp); }, false},
    {"blob missing", [](const ThreeParts& r) { fs::remove(r.mergedBlob); }, false},
};

TEST(RecordFramesTest, TheMergedPairIsTakenOnlyWhenItsTableReadsToTheEnd) {
  for (const MergedCase& test : kMergedCases) {
    SCOPED_TRACE(test.name);
    VordaTest::TemporaryFolder folder;
    const ThreeParts recording(folder.Path());
    ASSERT_EQ(recording.Merge().frames, 13u);
    test.spoil(recording);

    const RecordFrames frames =
        ReadRecordFrames(recording.parts, recording.mergedBlob, recording.mergedSupp);
    EXPECT_EQ(frames.fromMergedBlob, test.fromMerged);
    EXPECT_EQ(frames.blobs.size(), test.fromMerged ? 1u : 3u);
    EXPECT_EQ(frames.frames.size(), 13u);
    EXPECT_EQ(FrameBytes(frames), FrameBytes(ReadRecordFrames(recording.parts, "", "")));
  }
}

TEST(RecordFramesTest, PartsNotHereAreNamedAndTheOthersListed) {
  VordaTest::TemporaryFolder folder;
  const ThreeParts recording(folder.Path());
  fs::remove(recording.parts[1].blobPath);
  fs::remove(recording.parts[2].suppPath);

  const RecordFrames frames = ReadRecordFrames(recording.parts, recording.mergedBlob,
                                               recording.mergedSupp);
  EXPECT_FALSE(frames.fromMergedBlob);
  EXPECT_EQ(frames.missing,
            (std::vector<std::string>{recording.parts[1].blobPath, recording.parts[2].suppPath}));
  EXPECT_EQ(Indexes(frames), (std::vector<std::int64_t>{0, 3, 5, 9}));
  EXPECT_EQ(FrameBytes(frames).back(), Data(0, 9));
}

TEST(RecordFramesTest, TimesAreTheTablesOwnOrNone) {
  VordaTest::TemporaryFolder folder;
  const std::vector<PartFrame> written{
      {0, "1000", Data(0, 0)},     {1, " 1033 ", Data(0, 1)}, {2, "1066.5", Data(0, 2)},
      {3, "soon", Data(0, 3)},     {4, "", Data(0, 4)},       {5, "-20", Data(0, 5)},
      {6, "9223372036854775807", Data(0, 6)},                 {7, "9223372036854775808", Data(0, 7)},
  };
  const std::vector<std::optional<std::int64_t>> expected{
      1000, 1033, std::nullopt, std::nullopt, std::nullopt, -20, INT64_MAX, std::nullopt};

  const RecordFrames timed =
      ReadRecordFrames({VordaTest::WriteVideoPart(folder.Path(), "timed", written)}, "", "");
  ASSERT_EQ(timed.frames.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(timed.frames[i].Timestamp(), expected[i]) << "frame " << i;
  }

  // A table without the column has no times at all, whatever its other columns hold.
  const RecordFrames untimed = ReadRecordFrames(
      {VordaTest::WriteVideoPart(folder.Path(), "untimed", written, "ImageIndex;ImageOffset;Width")},
      "", "");
  ASSERT_EQ(untimed.frames.size(), expected.size());
  for (const RecordFrame& frame : untimed.frames) EXPECT_FALSE(frame.Timestamp().has_value());
}

// A description that names a part without a file name leaves the data folder itself in its
// place: listed as missing, never read as a table.
TEST(RecordFramesTest, APartThatIsAFolderIsMissingNotRead) {
  VordaTest::TemporaryFolder folder;
  const ThreeParts recording(folder.Path());
  const std::string dataFolder = folder.Path().string() + "/";
  std::vector<Vorda::VideoPartFiles> parts = recording.parts;
  parts[1] = {dataFolder, dataFolder};

  const RecordFrames frames = ReadRecordFrames(parts, dataFolder, dataFolder);
  EXPECT_FALSE(frames.fromMergedBlob);
  EXPECT_EQ(frames.missing, (std::vector<std::string>{dataFolder, dataFolder}));
  EXPECT_EQ(Indexes(frames), (std::vector<std::int64_t>{0, 2, 3, 5, 5, 6, 9, 10, 11}));
}

// A table may list as many frames as its blob has room for (its size over the smallest frame,
// lines naming one frame again and again included), and no more: one more and it is told as
// damaged, none of its frames listed, the other parts' still are.
TEST(RecordFramesTest, ATableListingMoreFramesThanItsBlobHoldsIsDamaged) {
  for (const bool oneMore : {false, true}) {
    SCOPED_TRACE(oneMore ? "one frame more than the room" : "as many frames as the room");
    VordaTest::TemporaryFolder folder;
    const ThreeParts recording(folder.Path());
    const std::uint64_t room = fs::file_size(recording.parts[0].blobPath) / kSmallestFrameBytes;
    // The part's own four lines, then its first frame named again up to the room (or past it).
    std::string lines;
    for (std::uint64_t i = 4; i < room + (oneMore ? 1 : 0); ++i) lines += "1;100;0;0;0\n";
    Append(recording.parts[0].suppPath, lines);

    const RecordFrames frames = ReadRecordFrames(recording.parts, "", "");
    if (oneMore) {
      EXPECT_EQ(frames.damaged, (std::vector<DamagedTable>{
                                    {recording.parts[0].suppPath,
                                     "lists more frames than its blob can hold"}}));
      EXPECT_EQ(Indexes(frames), (std::vector<std::int64_t>{1, 2, 4, 5, 6, 7, 8, 10, 11}));
    } else {
      EXPECT_EQ(frames.damaged, std::vector<DamagedTable>{});
      EXPECT_EQ(frames.frames.size(), room + 9);
    }
  }
}

// The same holds for the merged table: it is told as damaged and the parts are listed instead.
TEST(RecordFramesTest, AMergedTableListingMoreThanItsBlobHoldsGivesWayToTheParts) {
  VordaTest::TemporaryFolder folder;
  const ThreeParts recording(folder.Path());
  ASSERT_EQ(recording.Merge().frames, 13u);
  const std::uint64_t room = fs::file_size(recording.mergedBlob) / kSmallestFrameBytes;
  std::string lines;
  for (std::uint64_t i = 13; i <= room; ++i) lines += "1;100;0;0;0\n";
  Append(recording.mergedSupp, lines);

  const RecordFrames frames =
      ReadRecordFrames(recording.parts, recording.mergedBlob, recording.mergedSupp);
  EXPECT_FALSE(frames.fromMergedBlob);
  EXPECT_EQ(frames.damaged,
            (std::vector<DamagedTable>{
                {recording.mergedSupp, "lists more frames than its blob can hold"}}));
  EXPECT_EQ(frames.frames.size(), 13u);
}

// A line longer than any frame's ends its table there, and the listing says so; the frames
// before it are listed.
TEST(RecordFramesTest, ALineLongerThanAnyFramesEndsItsTableAndIsTold) {
  VordaTest::TemporaryFolder folder;
  const ThreeParts recording(folder.Path());
  Append(recording.parts[1].suppPath,
         std::string(kMaxTableLineLength + 1, '7') + "\n1;100;0;0;0\n");
  const RecordFrames frames = ReadRecordFrames(recording.parts, "", "");
  EXPECT_EQ(frames.damaged,
            (std::vector<DamagedTable>{
                {recording.parts[1].suppPath, "has a line longer than any frame's"}}));
  EXPECT_EQ(frames.frames.size(), 13u);

  // As long a line as a frame's may be is still read (and, not being a frame, ends the part
  // as any unreadable line does, unnamed).
  fs::create_directory(folder.Path() / "other");
  const ThreeParts other(folder.Path() / "other");
  Append(other.parts[1].suppPath, std::string(kMaxTableLineLength, 'x') + "\n");
  EXPECT_EQ(ReadRecordFrames(other.parts, "", "").damaged, std::vector<DamagedTable>{});
}

}  // namespace
}  // namespace Vorda
