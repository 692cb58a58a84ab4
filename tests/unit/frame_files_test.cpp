// The BMP frames on disk: how many the encoder will read, which ones a stopped writer left
// incomplete, and removing the frame folder piece by piece.

#include "video/frame_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bridge/job_control.h"
#include "bridge/job_progress.h"
#include "bridge/progress_words.h"
#include "support/temporary_folder.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using VordaTest::TemporaryFolder;
using VordaTest::ReadWholeFile;
using VordaTest::WriteWholeFile;

// A BMP whose header declares `declared` bytes, `actual` bytes long.
std::string Bmp(std::uint32_t declared, std::size_t actual) {
  // The size field is written low byte first, at bytes 2 to 5: a declared size of 60 gives 3c 00
  // 00 00.
  std::string bytes = "BM";
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((declared >> (8 * i)) & 0xff);
  // The resize pads with zeros or cuts, so a file can be shorter than its own header: Bmp(60, 1)
  // leaves just "B".
  bytes.resize(actual, '\0');
  return bytes;
}

// Spells names with the same format the tests hand over as a pattern, so number 1 becomes
// img_00001.bmp and both sides mean the same files.
std::string FrameName(const fs::path& folder, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "img_%05d.bmp", number);
  return (folder / name).string();
}

TEST(FrameFilesTest, CountsTheRunOfFramesTheEncoderReads) {
  struct Case {
    const char* name;
    std::vector<int> numbers;
    std::uint64_t count;
  };
  // The run may begin at any number from 0 to 4, and its length is what counts: 4 and 5 give 2,
  // while 5 and 6 give 0. With 3 missing, 1, 2, 4, 5 stops at 2.
  const Case cases[] = {
      {"from one", {1, 2, 3}, 3},
      {"from zero", {0, 1, 2, 3}, 4},
      {"from four", {4, 5}, 2},
      {"a gap ends the run", {1, 2, 4, 5}, 2},
      {"none", {}, 0},
      {"starting too late", {5, 6}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, or frames left by an earlier one would fill gaps and lengthen
    // the run.
    TemporaryFolder folder;
    for (int number : c.numbers) WriteWholeFile(FrameName(folder.Path(), number), Bmp(60, 60));
    EXPECT_EQ(CountSequenceFrames((folder.Path() / "img_%05d.bmp").string()), c.count);
  }
  EXPECT_EQ(CountSequenceFrames("img_%s.bmp"), 0u);  // not a frame pattern at all
}

// A merged blob's frame: its 8-byte little-endian length, then its bytes.
std::string BlobFrame(const std::string& bytes) {
  // "abc" becomes 03, seven zero bytes, then the three letters: 11 bytes in all. The size is
  // widened to 64 bits before the shift, which reaches 56.
  std::string frame;
  for (int i = 0; i < 8; ++i)
    frame += static_cast<char>((static_cast<std::uint64_t>(bytes.size()) >> (8 * i)) & 0xff);
  return frame + bytes;
}

TEST(FrameFilesTest, CountsTheWholeFramesOfAMergedBlob) {
  // A length of 70000 is stored as 70 11 01, so a reader that took fewer than three bytes of the
  // field would lose its place before the third frame.
  const std::string big(70000, 'j');
  std::string huge;  // a header that claims more than the file holds
  // Together with the last byte this is 0x7fffffffffffffff, the largest signed 64-bit value:
  // adding it to an offset in signed arithmetic would overflow.
  for (int i = 0; i < 7; ++i) huge += '\xff';
  huge += '\x7f';
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t frames;
  };
  // A frame counts only when its length field and all its data are there. The cut frame keeps its
  // 8-byte field but 92 of 70000 bytes, and the cut header has 5 of its 8 bytes; both leave the
  // count at 1.
  const Case cases[] = {
      {"empty", "", 0},
      {"three frames", BlobFrame("abc") + BlobFrame(big) + BlobFrame("x"), 3},
      {"empty frames count too", BlobFrame("") + BlobFrame("") + BlobFrame("a"), 3},
      {"the last frame cut", BlobFrame("abc") + BlobFrame(big).substr(0, 100), 1},
      {"the last header cut", BlobFrame("abc") + BlobFrame("de").substr(0, 5), 1},
      {"a length beyond the end", BlobFrame("abc") + huge + "rest", 1},
  };
  TemporaryFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path blob = folder.Path() / "blob17.blob";
    WriteWholeFile(blob, c.bytes);
    EXPECT_EQ(CountBlobFrames(blob.string()), std::optional<std::uint64_t>(c.frames));
  }
  // A missing file and a folder give no count at all, which keeps them apart from an empty blob,
  // whose count is 0.
  EXPECT_EQ(CountBlobFrames((folder.Path() / "none.blob").string()), std::nullopt);
  EXPECT_EQ(CountBlobFrames(folder.Path().string()), std::nullopt);
}

TEST(FrameFilesTest, TellsWholeFramesFromCutOnes) {
  TemporaryFolder folder;
  struct Case {
    const char* name;
    std::string bytes;
    bool complete;
  };
  // Complete means that the declared and actual sizes are equal, so one byte too many fails just
  // as a short file does. The "header cut" case ends after the first byte of the size field.
  const Case cases[] = {
      {"whole", Bmp(60, 60), true},
      {"cut short", Bmp(60, 30), false},
      {"longer than declared", Bmp(60, 61), false},
      {"header cut", "BM\x3c", false},
      {"not a BMP", "PK" + std::string(58, '\0'), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder.Path() / "frame.bmp";
    WriteWholeFile(file, c.bytes);
    EXPECT_EQ(IsCompleteBmp(file.string()), c.complete);
  }
  EXPECT_FALSE(IsCompleteBmp((folder.Path() / "missing.bmp").string()));
}

TEST(FrameFilesTest, RemovesOnlyIncompleteFramesUpToTheLastOne) {
  TemporaryFolder folder;
  WriteWholeFile(FrameName(folder.Path(), 1), Bmp(60, 60));
  WriteWholeFile(FrameName(folder.Path(), 2), Bmp(60, 10));
  WriteWholeFile(FrameName(folder.Path(), 4), Bmp(60, 60));  // written out of order: 3 is missing
  WriteWholeFile(FrameName(folder.Path(), 5), Bmp(60, 59));
  WriteWholeFile(FrameName(folder.Path(), 9), Bmp(60, 1));   // beyond the last frame: not ours
  WriteWholeFile(folder.Path() / "notes.txt", "keep");

  // The last number is included: frame 5, one byte short, goes, while frame 9 stays although it is
  // cut. The gap at 3 must not end the pass, or frame 5 would be left behind.
  RemoveIncompleteFrames((folder.Path() / "img_%05d.bmp").string(), 5);

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder.Path()))
    left.push_back(entry.path().filename().string());
  // A directory iterator gives its entries in no specified order, so the names are sorted before
  // they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"img_00001.bmp", "img_00004.bmp", "img_00009.bmp",
                                            "notes.txt"}));
}

// The survey before a folder is deleted: frames of the pattern directly in it, everything else
// (in sub-folders too) counted, the first names in order whatever the folder's own order.
TEST(FrameFilesTest, SurveysWhatAFrameFolderHoldsBesidesFrames) {
  TemporaryFolder root;
  const fs::path frames = root.Path() / "imgs17";
  for (int i = 1; i <= 3; ++i) WriteWholeFile(FrameName(frames, i), "x");
  for (int i = 11; i >= 0; --i) WriteWholeFile(frames / ("n" + std::to_string(10 + i)), "x");
  WriteWholeFile(frames / "deep" / FrameName("", 4), "x");  // a frame, but not where they are
  fs::create_directories(frames / "empty" / "deeper");
  const JobControl job;

  FrameFolderSurvey survey;
  ASSERT_TRUE(SurveyFrameFolder(frames.string(), "img_%05d.bmp", job, survey).Done());
  EXPECT_EQ(survey.frames, 3u);
  EXPECT_EQ(survey.others, 13u);
  EXPECT_EQ(survey.shownOthers,
            (std::vector<std::string>{(fs::path("deep") / "img_00004.bmp").string(), "n10", "n11",
                                      "n12", "n13", "n14", "n15", "n16", "n17", "n18"}));

  ASSERT_TRUE(SurveyFrameFolder((root.Path() / "none").string(), "img_%05d.bmp", job, survey).Done());
  EXPECT_EQ(survey.frames + survey.others, 0u) << "a missing folder holds nothing";

  JobControl cancelled;
  cancelled.Cancel();
  EXPECT_TRUE(SurveyFrameFolder(frames.string(), "img_%05d.bmp", cancelled, survey).Cancelled());
}

// Earlier frames wait aside while blob2bmp writes, and a hidden folder that a program ending
// in between left behind does not come back: the frames in the folder are the newer ones.
TEST(FrameFilesTest, EarlierFramesGoOnceNewOnesAreWrittenAndComeBackOtherwise) {
  TemporaryFolder root;
  const fs::path frames = root.Path() / "imgs17";
  const std::string pattern = (frames / "img_%05d.bmp").string();
  WriteWholeFile(frames / ".earlier frames" / FrameName("", 9), "older");
  for (int i = 1; i <= 4; ++i) WriteWholeFile(FrameName(frames, i), "earlier");
  WriteWholeFile(frames / "notes.txt", "mine");
  {
    EarlierFrames earlier(pattern);
    ASSERT_EQ(earlier.Problem(), "");
    EXPECT_FALSE(fs::exists(FrameName(frames, 1)));
    EXPECT_EQ(earlier.Settle(), 0u) << "nothing was written: nothing goes";
  }
  EXPECT_EQ(ReadWholeFile(FrameName(frames, 4)), "earlier");
  EXPECT_FALSE(fs::exists(FrameName(frames, 9)));
  EXPECT_FALSE(fs::exists(frames / ".earlier frames"));
  {
    EarlierFrames earlier(pattern);
    WriteWholeFile(FrameName(frames, 1), "new");
    EXPECT_EQ(earlier.Settle(), 3u);
  }
  EXPECT_EQ(ReadWholeFile(FrameName(frames, 1)), "new");
  EXPECT_FALSE(fs::exists(FrameName(frames, 2)));
  EXPECT_FALSE(fs::exists(frames / ".earlier frames"));
  EXPECT_EQ(ReadWholeFile(frames / "notes.txt"), "mine");
}

TEST(FrameFilesTest, RemovesTheFolderAndStopsAtACancel) {
  TemporaryFolder root;
  const fs::path frames = root.Path() / "imgs17";
  for (int i = 1; i <= 250; ++i) WriteWholeFile(FrameName(frames, i), "x");
  WriteWholeFile(frames / "sub" / "note.txt", "x");
  std::vector<std::string> reports;
  const JobControl job(
      [&reports](const JobProgress& progress) { reports.push_back(ButtonWords(progress)); });

  EXPECT_TRUE(RemoveFrameFolder(frames.string(), job).Done());
  EXPECT_FALSE(fs::exists(frames));
  EXPECT_TRUE(fs::exists(root.Path()));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), "Deleting, 100 files deleted, press to cancel");

  EXPECT_TRUE(RemoveFrameFolder(frames.string(), job).Done()) << "a missing folder is no failure";

  WriteWholeFile(FrameName(frames, 1), "x");
  JobControl cancelled;
  cancelled.Cancel();
  EXPECT_TRUE(RemoveFrameFolder(frames.string(), cancelled).Cancelled());
  EXPECT_TRUE(fs::exists(frames));
}

}  // namespace
}  // namespace Vorda
