// The merge on a disk that fills up. Both ways of filling it are Linux's: the process's
// file-size limit (RLIMIT_FSIZE) and /dev/full, so this file is built into the Linux tests
// alone.

#include "support/file_size_limit.h"
#include "video/merge_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/temporary_folder.h"
#include "unit/merge_cases.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using namespace MergeCases;

TEST(MergedFileWriteTest, AMergedFileThatCannotBeWrittenStopsTheMerge) {
  // Writes to /dev/full fail as on a full disk.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::vector<CaseFrame> frames;
  for (std::size_t i = 0; i < 20; ++i) frames.push_back(Frame(std::to_string(i), 300000));
  const MergeCase mergeCase{"full", {Part(frames)}, {}};
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(mergeCase, folder.Path());

  {
    SCOPED_TRACE("the blob cannot be written");
    MergeRequest request = written.request;
    request.mergedBlobPath = "/dev/full";
    std::atomic<bool> cancel{false};
    std::size_t calls = 0;
    EXPECT_EQ(MergeVideoParts(request, cancel, [&](std::uint64_t, std::uint64_t) { ++calls; })
                  .outcome,
              MergeOutcome::WriteFailed);
    // Stopped at the first write, when the copy buffer was full: no line for any frame.
    EXPECT_LT(calls, frames.size());
    EXPECT_EQ(VordaTest::ReadWholeFile(request.mergedSuppPath), kStandardHeader + "\n");
  }
  {
    SCOPED_TRACE("the table cannot be written");
    MergeRequest request = written.request;
    request.mergedSuppPath = "/dev/full";
    std::atomic<bool> cancel{false};
    const MergeResult result = MergeVideoParts(request, cancel, nullptr);
    EXPECT_EQ(result.outcome, MergeOutcome::WriteFailed);
    EXPECT_EQ(result.writeError, ENOSPC);
    EXPECT_EQ(result.frames, 0u);
    // Frames without lines would be lost space at best: the blob goes back to none.
    EXPECT_EQ(fs::file_size(request.mergedBlobPath), 0u);
  }
}

// ---------------------------------------------------------------------------------------------
// A disk that fills up: the process's file-size limit makes every write past it fail (with
// EFBIG), in the header, in the table lines or in a frame, while merging or at the end

// Recordings whose writes come at different moments: frames large enough to go out while
// merging (one larger than the copy buffer, LargeFrames), lines long enough to do so, and
// recordings so small that everything goes out at the end, the blob or the table the larger
// file.
MergeCase LongLines(std::size_t frames, std::size_t note) {
  std::vector<CaseFrame> lines;
  std::vector<FrameRef> expected;
  for (std::size_t i = 0; i < frames; ++i) {
    lines.push_back(Line(std::to_string(i) + ";{off};" + std::string(note, 'n'), i % 3));
    expected.push_back({0, i});
  }
  return {"long lines", {Part(lines, "ImageIndex;ImageOffset;Note")}, expected};
}

MergeCase SmallFrames() {
  return {"small frames",
          {Part({Frame("1", 1000), Frame("3", 1100), Frame("5", 1200)}),
           Part({Frame("2", 1300), Frame("4", 1400)})},
          Refs({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}})};
}

// What the files hold when the merge has ended.
enum class Holds {
  Nothing,     // the header was lost: both files are empty
  HeaderOnly,  // the table's header and no frame
  SomeFrames,  // some frames but not all, their lines after the header
  AllFrames,   // the whole merge: the limit was not reached
};

struct FullSizes {
  std::uint64_t header;  // the header line with its line end
  std::uint64_t blob;    // the merged files' sizes without a limit
  std::uint64_t table;
  std::vector<std::uint64_t> frameEnds;  // where each merged frame ends in the blob
};

struct FullDiskCase {
  std::string name;
  MergeCase (*recording)();
  std::uint64_t (*limit)(const FullSizes&);
  Holds holds;
};

void PrintTo(const FullDiskCase& fullDiskCase, std::ostream* out) { *out << fullDiskCase.name; }

MergeCase NoFrame() { return {"no frame", {Part({})}, {}}; }

const FullDiskCase kFullDiskCases[] = {
    {"NothingFits", SmallFrames, [](const FullSizes&) -> std::uint64_t { return 0; },
     Holds::Nothing},
    // The header is the only write: its loss alone must make the merge fail.
    {"NothingFitsOfARecordingWithoutFrames", NoFrame,
     [](const FullSizes&) -> std::uint64_t { return 0; }, Holds::Nothing},
    {"InTheHeader", SmallFrames, [](const FullSizes& s) { return s.header / 2; },
     Holds::Nothing},
    {"BeforeTheHeadersLineEnd", SmallFrames, [](const FullSizes& s) { return s.header - 1; },
     Holds::Nothing},
    {"InAFrameAtTheEnd", SmallFrames, [](const FullSizes& s) { return s.blob / 2; },
     Holds::HeaderOnly},
    {"InTheLinesAtTheEnd", [] { return LongLines(5, 300); },
     [](const FullSizes& s) { return s.table - 1; }, Holds::HeaderOnly},
    {"InAFrameWhileMerging", LargeFrames,
     [](const FullSizes& s) { return s.frameEnds[5] + 1234; }, Holds::SomeFrames},
    {"InAFrameLargerThanTheCopyBuffer", LargeFrames,
     [](const FullSizes& s) { return s.frameEnds[1] + kCopyPiece + 77; }, Holds::SomeFrames},
    {"InTheLinesWhileMerging", [] { return LongLines(1500, 120); },
     [](const FullSizes& s) { return s.table / 2; }, Holds::SomeFrames},
    {"AtTheBlobsLastByte", LargeFrames, [](const FullSizes& s) { return s.blob - 1; },
     Holds::SomeFrames},
    {"AtTheTablesLastByte", [] { return LongLines(1500, 120); },
     [](const FullSizes& s) { return s.table - 1; }, Holds::SomeFrames},
    {"JustEnoughForTheBlob", LargeFrames,
     [](const FullSizes& s) { return std::max(s.blob, s.table); }, Holds::AllFrames},
    {"JustEnoughForTheTable", [] { return LongLines(1500, 120); },
     [](const FullSizes& s) { return std::max(s.blob, s.table); }, Holds::AllFrames},
};

class FullDiskTest : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDiskTest, TheFilesAreCutBackToMatchingFramesAndLines) {
  const FullDiskCase& fullDiskCase = GetParam();
  const MergeCase mergeCase = fullDiskCase.recording();
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(mergeCase, folder.Path());
  const ExpectedMerge whole = Expect(mergeCase, mergeCase.expected.size());
  const FullSizes sizes{Expect(mergeCase, 0).supp.size(), whole.blob.size(), whole.supp.size(),
                        whole.writtenAfterFrame};
  const std::uint64_t limit = fullDiskCase.limit(sizes);
  SCOPED_TRACE("file-size limit " + std::to_string(limit) + ", blob " +
               std::to_string(sizes.blob) + ", table " + std::to_string(sizes.table));

  MergeResult result;
  {
    const VordaTest::FileSizeLimit fileSizeLimit(limit);
    std::atomic<bool> cancel{false};
    result = MergeVideoParts(written.request, cancel, nullptr);
  }
  const std::string blob = VordaTest::ReadWholeFile(written.request.mergedBlobPath);
  const std::string supp = VordaTest::ReadWholeFile(written.request.mergedSuppPath);

  if (fullDiskCase.holds == Holds::AllFrames) {
    EXPECT_EQ(result.outcome, MergeOutcome::Completed);
  } else {
    EXPECT_EQ(result.outcome, MergeOutcome::WriteFailed);
    EXPECT_EQ(result.writeError, EFBIG);
  }
  const std::uint64_t frames = result.frames;
  switch (fullDiskCase.holds) {
    case Holds::Nothing:
      EXPECT_EQ(frames, 0u);
      EXPECT_EQ(Visible(supp), "");
      EXPECT_EQ(blob.size(), 0u);
      return;
    case Holds::HeaderOnly:
      EXPECT_EQ(frames, 0u);
      break;
    case Holds::SomeFrames:
      EXPECT_GT(frames, 0u);
      EXPECT_LT(frames, mergeCase.expected.size());
      break;
    case Holds::AllFrames:
      EXPECT_EQ(frames, mergeCase.expected.size());
      break;
  }
  ASSERT_LE(frames, mergeCase.expected.size());
  // Exactly the first frames of the merge, as many as the result says, and their lines.
  EXPECT_EQ(CheckTableOnDisk(written.request.mergedBlobPath, written.request.mergedSuppPath),
            frames);
  const ExpectedMerge kept = Expect(mergeCase, frames);
  ExpectSameBytes(blob, kept.blob, "merged blob");
  EXPECT_TRUE(supp == kept.supp) << "the table differs from the merge's first " << frames
                                 << " lines; it has " << supp.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Limits, FullDiskTest, ::testing::ValuesIn(kFullDiskCases),
                         [](const ::testing::TestParamInfo<FullDiskCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace Vorda
