/*
 * Checks the merge of recording parts against results worked out separately from a description of
 * each case. MakeMergeCases lists the cases; the parameterized tests write a case to a temporary
 * folder, merge it through RunMerge and compare both merged files and the progress reports with
 * what Expect builds from the listed frames. The same cases are run to the end, cancelled after
 * each number of merged frames, cancelled before the first one, and replayed through FrameOrder
 * alone. Separate tests cover what needs a hook into a running merge or a special output path: a
 * blob cut short, the files on disk halfway, a throwing callback and outputs that cannot be
 * created. The last tests call the parsing and formatting functions directly.
 */
#include "video/merge_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/temporary_folder.h"
#include "unit/merge_cases.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using namespace MergeCases;

// What one merge left behind: its outcome, both merged files as read back from disk, and one
// (written, total) pair for each progress call, in call order.
struct MergeRun {
  MergeOutcome outcome;
  std::string blob;
  std::string supp;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
};

// Runs the merge; `cancelAfter` frames reported, the progress callback sets the cancel flag.
MergeRun RunMerge(const MergeRequest& request, std::optional<std::size_t> cancelAfter = {},
                  bool cancelAtStart = false) {
  // The merge gets this flag by reference, so a change made inside the progress callback reaches
  // the merge that is still running.
  std::atomic<bool> cancel{cancelAtStart};
  MergeRun run;
  run.outcome = MergeVideoParts(request, cancel, [&](std::uint64_t written, std::uint64_t total) {
    run.progress.emplace_back(written, total);
    // The pair is added before the size is compared, so cancelAfter = 3 sets the flag during the
    // third call. A merge that went on regardless would show as a longer progress list.
    if (cancelAfter && run.progress.size() >= *cancelAfter) cancel = true;
  }).outcome;
  // Read only once the merge has returned, because the files are written out piecemeal while it
  // runs.
  run.blob = VordaTest::ReadWholeFile(request.mergedBlobPath);
  run.supp = VordaTest::ReadWholeFile(request.mergedSuppPath);
  return run;
}

// total is the size of the part blobs on disk, not of the frames merged. It is therefore the same
// for a cancelled run, and stays above the last written count when a part ended early.
void ExpectMergeResult(const MergeRun& run, const ExpectedMerge& expected,
                       std::uint64_t total) {
  ExpectSameBytes(run.blob, expected.blob, "merged blob");
  EXPECT_EQ(Visible(run.supp), Visible(expected.supp));
  // Has to be an ASSERT: the loop below indexes writtenAfterFrame by the progress count and would
  // run past its end if there were more reports than frames.
  ASSERT_EQ(run.progress.size(), expected.writtenAfterFrame.size());
  for (std::size_t i = 0; i < run.progress.size(); ++i) {
    // The count includes the 8-byte length field of each frame: frames of 100 and 50 bytes report
    // 108 and then 166.
    EXPECT_EQ(run.progress[i].first, expected.writtenAfterFrame[i]) << "frame " << i;
    EXPECT_EQ(run.progress[i].second, total) << "frame " << i;
  }
}

// The expected order is written by hand as (part, frame as listed) pairs, and Expect turns it into
// bytes. Case names must still differ after TestName has rewritten them, because gtest does not
// accept two parameters of one suite with the same name.
std::vector<MergeCase> MakeMergeCases() {
  std::vector<MergeCase> cases;
  const auto add = [&](std::string name, std::vector<CasePart> parts,
                       std::vector<FrameRef> expected) {
    cases.push_back({std::move(name), std::move(parts), std::move(expected)});
  };

  // --- Order
  {
    CasePart part = Part({Frame("5", 10), Frame("1", 0), Frame("3", 20)});
    // The 20-byte frame is stored first, so the source offsets of indexes 5, 1 and 3 are 28, 46
    // and 0. Merged in line order, they become 0, 18 and 26.
    part.storedOrder = {2, 0, 1};
    add("OnePartKeepsItsLineOrderAndIsRenumberedFromZero", {part},
        Refs({{0, 0}, {0, 1}, {0, 2}}));
  }
  add("TwoPartsInterleaveByIndex",
      {Part({Frame("1", 100), Frame("3", 30), Frame("5", 7)}),
       Part({Frame("2", 50), Frame("4", 0)})},
      Refs({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}));
  // No duplicate is dropped: the merged indexes are 2, 2, 2, 4, 4, and at each tie the part listed
  // first goes first.
  add("EqualIndexesGoToTheEarlierPart",
      {Part({Frame("2", 3), Frame("4", 4)}), Part({Frame("2", 5), Frame("4", 6)}),
       Part({Frame("2", 7)})},
      Refs({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}));
  // Parts are not sorted. Part 0 offers 5 first, so 3 from part 1 wins; 1 is seen only after 5 has
  // been taken, and the result is 3, 5, 1.
  add("OnlyTheCurrentLinesCompete", {Part({Frame("5", 3), Frame("1", 4)}), Part({Frame("3", 5)})},
      Refs({{1, 0}, {0, 0}, {0, 1}}));
  add("NegativeIndexesComeFirst",
      {Part({Frame("0", 1), Frame("2", 2)}), Part({Frame("-3", 3), Frame("1", 4)})},
      Refs({{1, 0}, {0, 0}, {1, 1}, {0, 1}}));
  // Both ends of the signed 32-bit range are ordinary values. Comparing by subtraction would
  // overflow here, and using the largest index as a mark for an ended part would lose the last
  // frame.
  add("Int32ExtremesAreIndexes",
      {Part({Frame("-2147483648", 1), Frame("2147483647", 2)}), Part({Frame("0", 3)})},
      Refs({{0, 0}, {1, 0}, {0, 1}}));
  {
    // In the first part the frame stored behind the first one is not the next one listed.
    CasePart first = Part({Frame("1", 11), Frame("3", 13), Frame("5", 15)});
    // Index 1 ends at byte 19, where index 5 is stored; index 3 lies at byte 42. Reading on from
    // the end of the previous frame would deliver the wrong picture.
    first.storedOrder = {0, 2, 1};
    CasePart second = Part({Frame("2", 12), Frame("4", 14)});
    second.storedOrder = {1, 0};
    add("FramesStoredOutOfLineOrderAreFoundByOffset", {first, second},
        Refs({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}));
  }
  // Still a completed merge: the blob is empty and the table is a single line end, which is what
  // Expect gives when there is no first header.
  add("NoParts", {}, {});

  // --- Frame sizes around the copy piece
  add("FramesOfZeroOneAndMorePieces",
      {Part({Frame("1", 0), Frame("3", kCopyPiece), Frame("5", kCopyPiece + 1)}),
       Part({Frame("2", kCopyPiece + 1), Frame("4", 2 * kCopyPiece + 3)})},
      Refs({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}));

  // --- Headers and columns
  {
    // The later lines hold their offset in the second and the third field, so a column
    // guessed to lie at either place would find frames there.
    const auto followedByOthers = [](CasePart first) {
      // Parts 1 and 2 are readable and hold the indexes 2, 4 and 1. They are there to show that an
      // unusable first header stops the whole merge and not just its own part.
      return std::vector<CasePart>{std::move(first),
                                   Part({Line("2;{off};{off}"), Line("4;{off};{off}")}),
                                   Part({Line("1;{off};{off}", 9)})};
    };
    // Column names have to match exactly: a different name, different case or a trailing blank
    // leaves the column unfound. The header is nevertheless copied to the merged table, with no
    // frame line after it.
    for (const std::string header :
         {"", "Index;Offset", "Time;ImageOffset", "ImageIndex;Time", "imageindex;ImageOffset",
          "ImageIndex;IMAGEOFFSET", "ImageIndex ;ImageOffset"}) {
      add("FirstHeader[" + header + "]MergesNothing",
          followedByOthers(Part({Line("3;{off};{off}")}, header)), {});
    }
    CasePart withoutTable = Part({Frame("3", 4)}, std::nullopt);
    // The blob is still written, so its bytes count towards the total even though no table leads
    // to them.
    withoutTable.writeSupp = false;
    add("FirstPartWithoutTableMergesNothing", followedByOthers(withoutTable), {});
    add("FirstPartWithEmptyTableMergesNothing", followedByOthers(Part({}, std::nullopt)), {});
  }
  {
    // A first part that recorded no frame still names the columns for the others.
    CasePart headerOnly = Part({}, "Time;ImageIndex;ImageOffset");
    // The header is then the entire file, so a line ended by the end of the file has to count as a
    // header too.
    headerOnly.finalLineEnd = false;
    add("FirstPartWithHeaderOnlyNamesTheColumns",
        {headerOnly, Part({Line("a;4;{off}"), Line("b;9;{off}")}), Part({Line("c;7;{off}")})},
        Refs({{1, 0}, {2, 0}, {1, 1}}));
  }
  // By its own header, the line of part 1 would have "c" as its index and end that part. Read by
  // the first header its index is 2, which puts it between 1 and 3.
  add("OnlyTheFirstHeaderNamesTheColumns",
      {Part({Line("a;1;{off}"), Line("b;3;{off}")}, "Time;ImageIndex;ImageOffset"),
       Part({Line("c;2;{off}")}, "ImageIndex;ImageOffset;Time")},
      Refs({{0, 0}, {1, 0}, {0, 1}}));
  // If the last of the equal names counted, the first line would have index 9 and the unreadable
  // offset "x", and part 0 would end at once.
  add("TheFirstOfTwoEqualColumnNamesCounts",
      {Part({Line("2;{off};9;x"), Line("1;{off};0;y")},
            "ImageIndex;ImageOffset;ImageIndex;ImageOffset"),
       Part({Line("3;{off};-1;z")}, "ImageIndex;ImageOffset")},
      Refs({{0, 0}, {0, 1}, {1, 0}}));
  add("LaterPartWithEmptyTableAddsNothing",
      {Part({Frame("1", 3), Frame("3", 4)}), Part({}, std::nullopt), Part({Frame("2", 5)})},
      Refs({{0, 0}, {2, 0}, {0, 1}}));
  // The first line of a table is taken as its header whatever it holds. Index 0 would otherwise
  // have been merged first; instead the result is 1, 2, 3.
  add("LaterPartWithoutHeaderLosesItsFirstLineToIt",
      {Part({Frame("1", 3), Frame("3", 4)}), Part({Frame("0", 9), Frame("2", 5)}, std::nullopt)},
      Refs({{0, 0}, {1, 1}, {0, 1}}));
  // Only the index and offset fields are required. The short line with index 5 is merged and the
  // extra fields of index 3 are carried along, but "4" has no offset field and ends part 1.
  add("LinesWithMoreOrFewerFieldsThanTheHeader",
      {Part({Line("1;{off}"), Line("3;{off};t3;n3;extra;more"), Line("5;{off};t5")},
            "ImageIndex;ImageOffset;Time;Note"),
       Part({Line("2;{off};t2;n2"), Line("4")})},
      Refs({{0, 0}, {1, 0}, {0, 1}, {0, 2}}));
  // Empty fields survive as well: "t1;3;;{off};" keeps its empty third and fifth fields, and only
  // the offset between them changes.
  add("ExtraColumnsBeforeBetweenAndAfter",
      {Part({Line("t0;1;e0;{off};g0"), Line("t1;3;;{off};")},
            "Time;ImageIndex;Exposure;ImageOffset;Gain"),
       Part({Line("u0;2;e;{off};g")})},
      Refs({{0, 0}, {1, 0}, {0, 1}}));
  add("OffsetColumnBeforeIndexColumn",
      {Part({Line("{off};4"), Line("{off};1")}, "ImageOffset;ImageIndex"),
       Part({Line("{off};3;x")})},
      Refs({{1, 0}, {0, 0}, {0, 1}}));
  {
    CasePart windows = Part({Line("1;{off};a"), Line("3;{off};b")}, "ImageIndex;ImageOffset;Note");
    // In this part the note is the last field, so a "\r" that was not dropped would be carried
    // into the merged table with it. In the second part the offset comes last, and the table stops
    // without a line end.
    windows.lineEnd = "\r\n";
    CasePart windowsOffsetLast = Part({Frame("2", 6), Frame("4", 7)});
    windowsOffsetLast.lineEnd = "\r\n";
    windowsOffsetLast.finalLineEnd = false;
    add("WindowsLineEndsAreDropped", {windows, windowsOffsetLast},
        Refs({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  }
  {
    CasePart unterminated = Part({Frame("1", 3), Frame("2", 4)});
    unterminated.finalLineEnd = false;
    add("LastLineWithoutLineEnd", {unterminated}, Refs({{0, 0}, {0, 1}}));
  }

  // --- Lines longer than a table line may be
  {
    // Stored first in its blob, so "{off}" becomes "0" and the line is exactly this long.
    const auto lineOfLength = [](std::size_t length) {
      // "3;0;" takes four characters and the filler makes up the rest of the length. The last
      // argument is the size of the frame's data, not of the line.
      return Line("3;{off};" + std::string(length - 4, 'x'), 4);
    };
    // The cap applies to the line without its end. A line of exactly the cap is merged before "\n"
    // and before "\r\n" alike, and one byte more is too long before either.
    const struct {
      std::string name;
      std::string lineEnd;
      std::size_t length;
      bool merged;
    } lengths[] = {
        {"AsLongAsTheCap", "\n", kMaxTableLineLength, true},
        {"AsLongAsTheCapBeforeCrLf", "\r\n", kMaxTableLineLength, true},
        {"OneByteOverTheCap", "\n", kMaxTableLineLength + 1, false},
        {"OneByteOverTheCapBeforeCrLf", "\r\n", kMaxTableLineLength + 1, false},
    };
    for (const auto& length : lengths) {
      CasePart part = Part({Frame("1", 3), lineOfLength(length.length), Frame("5", 5)});
      part.storedOrder = {1, 0, 2};
      part.lineEnd = length.lineEnd;
      // An over-long line is not skipped but ends its part: index 5 behind it is lost, while the
      // other part goes on to 4.
      add("LineOf" + length.name + (length.merged ? "IsMerged" : "EndsThatPart"),
          {part, Part({Frame("2", 6), Frame("4", 7)})},
          length.merged ? Refs({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}})
                        : Refs({{0, 0}, {1, 0}, {1, 1}}));
    }
    // Here the table runs out inside the over-long line, with no line end to find. The two lines
    // before it are merged as usual.
    CasePart unterminated = Part({Frame("1", 3), Frame("3", 4), lineOfLength(3 * kMiB)});
    unterminated.storedOrder = {2, 0, 1};
    unterminated.finalLineEnd = false;
    add("LastLineOverTheCapWithoutLineEndEndsThatPart",
        {unterminated, Part({Frame("2", 6)})}, Refs({{0, 0}, {1, 0}, {0, 1}}));

    // The filler alone would bring the names up to the cap, and the ";" makes the header one byte
    // too long. The wanted names stand at its front, so a reader that merely cut the line off
    // would still find them.
    const std::string longHeader =
        kStandardHeader + ";" + std::string(kMaxTableLineLength - kStandardHeader.size(), 'h');
    // The rejected header is not copied either: the merged table is a bare line end.
    add("FirstHeaderOverTheCapMergesNothing",
        {Part({Frame("1", 3)}, longHeader), Part({Frame("2", 4)})}, {});
    // A later header's names are not used, yet it must still be readable as a line, or the part
    // gives no frame at all.
    add("LaterHeaderOverTheCapEndsThatPart",
        {Part({Frame("1", 3), Frame("3", 4)}), Part({Frame("2", 5)}, longHeader)},
        Refs({{0, 0}, {0, 1}}));
  }

  // --- How numbers are read
  add("NumbersWithBlanksSignsAndTrailingText",
      {Part({Frame("+7", 3), Frame(" 12", 4), Line("\t20;+{off}")}),
       Part({Frame("12abc", 5), Line("13; {off}"), Line("14;{off}xyz")})},
      Refs({{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {0, 2}}));
  // Covers no digits at all, two signs, a sign apart from its digits, the first values outside the
  // 32-bit range on both sides, and a number too large even for 64 bits.
  for (const std::string& bad :
       {std::string(""), std::string("abc"), std::string("+-5"), std::string("- 5"),
        std::string("2147483648"), std::string("-2147483649"),
        std::string("99999999999999999999")}) {
    add("UnreadableIndex[" + bad + "]EndsThatPart",
        {Part({Frame("1", 3), Frame(bad, 4), Frame("5", 5)}), Part({Frame("2", 6), Frame("4", 7)})},
        Refs({{0, 0}, {1, 0}, {1, 1}}));
  }
  // The empty text gives the line "3;", where the offset field exists but holds nothing. The long
  // number is one more than a signed 64-bit offset can hold.
  for (const std::string& bad : {std::string("x"), std::string(""),
                                 std::string("9223372036854775808")}) {
    add("UnreadableOffset[" + bad + "]EndsThatPart",
        {Part({Frame("1", 3), Line("3;" + bad), Frame("5", 5)}),
         Part({Frame("2", 6), Frame("4", 7)})},
        Refs({{0, 0}, {1, 0}, {1, 1}}));
  }
  // An empty line still splits into one field, an empty one, which does not read as an index. It
  // is therefore not passed over as a blank line would be elsewhere.
  add("EmptyLineEndsThatPart",
      {Part({Frame("1", 3), Line(""), Frame("5", 5)}), Part({Frame("2", 6)})},
      Refs({{0, 0}, {1, 0}}));

  // --- Frames that are not there whole
  {
    CasePart missing = Part({Frame("2", 6), Frame("4", 7)});
    // The table is there and readable, but without its blob the part adds neither frames nor bytes
    // to the total.
    missing.writeBlob = false;
    add("MissingBlobEndsThatPart",
        {Part({Frame("1", 3), Frame("3", 4)}), missing, Part({Frame("5", 1)})},
        Refs({{0, 0}, {0, 1}, {2, 0}}));
  }
  // The negative offsets parse as numbers and fail only when the frame is looked up. The blob of
  // part 0 has 37 bytes: "{end}" is 37, where nothing follows, and "{end-4}" is 33, where only
  // four of the eight length bytes are left.
  for (const std::string& offset : {std::string("-8"), std::string("-1"), std::string("{end}"),
                                    std::string("{end-4}"), std::string("999999999")}) {
    add("FrameAtOffset[" + offset + "]EndsThatPart",
        {Part({Frame("1", 3), Line("3;" + offset), Frame("5", 5)}),
         Part({Frame("2", 6), Frame("4", 7)})},
        Refs({{0, 0}, {1, 0}, {1, 1}}));
  }
  // 5 is one byte more than the frame has. The two largest values wrap around when 8 is added,
  // giving 7 and 0, so a check that adds offset and length before comparing with the blob's size
  // would let them through.
  for (const std::uint64_t length : {std::uint64_t{5}, std::uint64_t{4096},
                                     std::numeric_limits<std::uint64_t>::max(),
                                     std::numeric_limits<std::uint64_t>::max() - 7}) {
    // Stored last, so the lying length runs past the blob's end.
    CasePart part = Part({Frame("1", 3), Frame("3", 4), Frame("5", 5)});
    part.frames[1].lengthField = length;
    // The lying frame starts at byte 24 of a 36-byte blob, which leaves exactly its four data
    // bytes after the length field.
    part.storedOrder = {0, 2, 1};
    add("LengthPastTheEnd[" + std::to_string(length) + "]EndsThatPart",
        {part, Part({Frame("2", 6), Frame("4", 7)})}, Refs({{0, 0}, {1, 0}, {1, 1}}));
  }
  return cases;
}

// gtest names allow letters, digits and "_" only; the signs in a case name must stay
// distinguishable ("+-5" and "- 5" are different cases).
std::string TestName(const std::string& caseName) {
  std::string name;
  // Characters without a branch here are dropped: "FirstHeader[Index;Offset]MergesNothing" becomes
  // "FirstHeader_IndexOffset_MergesNothing". Two names that differ only in such characters would
  // collide.
  for (const char c : caseName) {
    // std::isalnum is undefined for negative values, which a plain char can hold, hence the cast.
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += c;
    } else if (c == '-') {
      name += "Minus";
    } else if (c == '+') {
      name += "Plus";
    } else if (c == ' ') {
      name += "Blank";
    } else if (c == '[' || c == ']') {
      name += '_';
    }
  }
  return name;
}

// Holds no state of its own: the case comes from GetParam, and each test writes it to a fresh
// temporary folder.
class MergeCaseTest : public ::testing::TestWithParam<MergeCase> {};

// The outcome is Completed for the damaged cases too. A part that ends early shortens the result
// but does not make the merge fail.
TEST_P(MergeCaseTest, MergedFilesHoldTheExpectedFramesAndLines) {
  const MergeCase& mergeCase = GetParam();
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(mergeCase, folder.Path());
  const MergeRun run = RunMerge(written.request);
  EXPECT_EQ(run.outcome, MergeOutcome::Completed);
  ExpectMergeResult(run, Expect(mergeCase, mergeCase.expected.size()), written.blobBytes);
}

// Runs one merge for each possible number of frames, all over the same output files. A case that
// expects no frame runs none here; cancelling at zero frames has its own test below.
TEST_P(MergeCaseTest, CancelFromTheProgressCallbackKeepsWholeFramesOnly) {
  const MergeCase& mergeCase = GetParam();
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(mergeCase, folder.Path());
  // Longest first: each run has to empty files holding more than it writes.
  for (std::size_t k = mergeCase.expected.size(); k >= 1; --k) {
    SCOPED_TRACE("cancelled after " + std::to_string(k) + " frames");
    const MergeRun run = RunMerge(written.request, k);
    // Also after the last frame: the flag is seen before the merge runs out of frames.
    EXPECT_EQ(run.outcome, MergeOutcome::Cancelled);
    ExpectMergeResult(run, Expect(mergeCase, k), written.blobBytes);
  }
}

// Expect with zero frames gives an empty blob, the header line and no progress entry, so this also
// requires that the callback was not called.
TEST_P(MergeCaseTest, CancelBeforeTheFirstFrameWritesTheHeaderOnly) {
  const MergeCase& mergeCase = GetParam();
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(mergeCase, folder.Path());
  const MergeRun run = RunMerge(written.request, std::nullopt, true);
  EXPECT_EQ(run.outcome, MergeOutcome::Cancelled);
  ExpectMergeResult(run, Expect(mergeCase, 0), written.blobBytes);
}

// The frame order alone gives what the merge writes, and writes nothing itself: its frames,
// read from their parts one after another, are the merged blob, and their lines with the
// offsets they get there are the merged table.
TEST_P(MergeCaseTest, FrameOrderGivesTheMergedFramesWithoutWritingAnything) {
  const MergeCase& mergeCase = GetParam();
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(mergeCase, folder.Path());
  const std::string lineEnd(Platform::kTextLineEnd);

  FrameOrder order(written.request.parts);
  std::string blob;
  std::string supp = order.Header() + lineEnd;
  std::vector<std::size_t> parts;
  while (const std::optional<OrderedFrame> frame = order.Next()) {
    // Checked inside the loop because only a delivered frame needs the column: cases whose first
    // header does not name it give no frame and never get here.
    ASSERT_TRUE(order.OffsetColumn().has_value());
    // The buffer is larger than the data by the size of a length field. The data starts at its
    // front, so only the first length bytes go into the comparison.
    std::string data(frame->length + kFrameLengthFieldSize, '\0');
    ASSERT_TRUE(order.ReadData(*frame, data.data())) << "frame " << parts.size();
    // A copy, because the offset field is overwritten for the merged table.
    std::vector<std::string> fields = *frame->fields;
    // The size of the blob before this frame is added is the frame's merged offset, so the line
    // must be built before blob grows.
    fields[*order.OffsetColumn()] = std::to_string(blob.size());
    for (std::size_t i = 0; i < fields.size(); ++i) supp += (i == 0 ? "" : ";") + fields[i];
    supp += lineEnd;
    blob += Le64(frame->length) + data.substr(0, frame->length);
    parts.push_back(frame->part);
  }
  // The total is asked for below, after closing, so it has to remain available once the parts are
  // closed.
  order.Close();

  const ExpectedMerge expected = Expect(mergeCase, mergeCase.expected.size());
  ExpectSameBytes(blob, expected.blob, "frames in order");
  EXPECT_EQ(Visible(supp), Visible(expected.supp));
  std::vector<std::size_t> expectedParts;
  for (const FrameRef& ref : mergeCase.expected) expectedParts.push_back(ref.part);
  EXPECT_EQ(parts, expectedParts);
  EXPECT_EQ(order.TotalBlobBytes(), written.blobBytes);
  // These are the bytes WriteCase puts at the output paths; the two places have to be changed
  // together.
  EXPECT_EQ(VordaTest::ReadWholeFile(written.request.mergedBlobPath), "stale blob bytes");
  EXPECT_EQ(VordaTest::ReadWholeFile(written.request.mergedSuppPath), "stale;table\n1;2\n");
}

// The name function lets a single case be picked with a test filter; by default gtest would only
// number them.
INSTANTIATE_TEST_SUITE_P(Cases, MergeCaseTest, ::testing::ValuesIn(MakeMergeCases()),
                         [](const ::testing::TestParamInfo<MergeCase>& info) {
                           return TestName(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// A part that changes while it is merged

TEST(MergeVideoPartsTest, APartBlobCutShortDuringTheMergeLeavesNoHalfFrame) {
  // Frame 3 needs two copy pieces; its blob is cut in the second one after the first frame
  // was merged, when the part's size has already been taken.
  const std::size_t bigFrame = kCopyPiece + kCopyPiece / 2;
  // Index 3 is the frame that gets cut. Index 5 comes after it in the same part and is lost with
  // it, so only part 1 goes on, with index 4.
  const MergeCase mergeCase{
      "cut", {Part({Frame("1", 10), Frame("3", bigFrame), Frame("5", 10)}),
              Part({Frame("2", 20), Frame("4", 30)})},
      Refs({{0, 0}, {1, 0}, {1, 1}})};
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(mergeCase, folder.Path());
  const fs::path cutBlob = written.parts[0].blobPath;
  // The frame starts at byte 18. Its length field and first piece are left whole, but only 1000
  // bytes of the second piece remain, so the shortage shows after a full piece has already been
  // read.
  const std::uint64_t cutAt = written.parts[0].offsets[1] + 8 + kCopyPiece + 1000;

  std::atomic<bool> cancel{false};
  std::vector<std::uint64_t> progress;
  const MergeOutcome outcome =
      MergeVideoParts(written.request, cancel, [&](std::uint64_t written, std::uint64_t) {
        // Inside the callback, written is the byte count and hides the WrittenCase of the same
        // name outside.
        progress.push_back(written);
        if (progress.size() == 1) fs::resize_file(cutBlob, cutAt);
      }).outcome;

  EXPECT_EQ(outcome, MergeOutcome::Completed);
  const ExpectedMerge expected = Expect(mergeCase, mergeCase.expected.size());
  ExpectSameBytes(VordaTest::ReadWholeFile(written.request.mergedBlobPath), expected.blob, "merged blob");
  EXPECT_EQ(Visible(VordaTest::ReadWholeFile(written.request.mergedSuppPath)), Visible(expected.supp));
  // The cut frame is not reported: progress holds three entries, one for each frame that was kept.
  EXPECT_EQ(progress, expected.writtenAfterFrame);
}

// ---------------------------------------------------------------------------------------------
// The files while the merge runs

TEST(MergeVideoPartsTest, TheTableOnDiskPointsAtWholeFramesWhileMerging) {
  // Frames of a few hundred KB, some larger than the copy buffer, and runs of tiny frames
  // whose lines alone fill a lot of text: the files are written out piecemeal.
  std::vector<CaseFrame> large;
  std::vector<CaseFrame> tiny;
  std::vector<FrameRef> expected;
  for (std::size_t i = 0; i < 24; ++i) {
    const std::size_t size = i % 7 == 3 ? 2 * kCopyPiece + 5 : 150000 + i * 20011;
    // Large frames have the indexes 0, 200, 400 and so on, and the 120 tiny ones take the next
    // numbers, up to 120 for the first. Each large frame is thus followed by its whole run of tiny
    // ones, 2904 frames in all.
    large.push_back(Frame(std::to_string(i * 200), size));
    expected.push_back({0, i});
    for (std::size_t j = 0; j < 120; ++j) {
      const std::size_t index = tiny.size();
      const std::string line = std::to_string(i * 200 + 1 + j) + ";{off};" + std::string(40, 'x');
      tiny.push_back(Line(line, j % 3));
      expected.push_back({1, index});
    }
  }
  const MergeCase mergeCase{"on disk", {Part(large), Part(tiny)}, expected};
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(mergeCase, folder.Path());

  std::atomic<bool> cancel{false};
  std::size_t frames = 0;
  std::size_t mostLinesOnDisk = 0;
  const MergeOutcome outcome =
      MergeVideoParts(written.request, cancel, [&](std::uint64_t, std::uint64_t) {
        // Checking the files after every frame would be slow. The pattern repeats every 121
        // frames, which shares no factor with 37, so the checks fall at changing places in it.
        if (++frames % 37 != 0) return;
        mostLinesOnDisk = std::max(mostLinesOnDisk,
                                   CheckTableOnDisk(written.request.mergedBlobPath,
                                                    written.request.mergedSuppPath));
      }).outcome;

  EXPECT_EQ(outcome, MergeOutcome::Completed);
  // The checks above saw the files half written, not only before the first write.
  EXPECT_GT(mostLinesOnDisk, 0u);
  EXPECT_LT(mostLinesOnDisk, expected.size());
  const ExpectedMerge whole = Expect(mergeCase, expected.size());
  ExpectSameBytes(VordaTest::ReadWholeFile(written.request.mergedBlobPath), whole.blob, "merged blob");
  // Compared as a bool so that a failure does not print the whole table.
  EXPECT_TRUE(VordaTest::ReadWholeFile(written.request.mergedSuppPath) == whole.supp);
}

TEST(MergeVideoPartsTest, AnExceptionFromTheProgressCallbackLeavesMatchingFiles) {
  const MergeCase mergeCase = LargeFrames();
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(mergeCase, folder.Path());
  std::atomic<bool> cancel{false};
  std::size_t calls = 0;
  EXPECT_THROW(MergeVideoParts(written.request, cancel,
                               [&](std::uint64_t, std::uint64_t) {
                                 // The seventh of twelve frames: the one larger than the copy
                                 // buffer, with index 2, has already been merged by then. The
                                 // exception has to pass through the merge to the caller.
                                 if (++calls == 7) throw std::runtime_error("stop");
                               }),
               std::runtime_error);
  // Some frames were written out before the callback threw; what stays is a matching pair.
  const std::size_t lines =
      CheckTableOnDisk(written.request.mergedBlobPath, written.request.mergedSuppPath);
  EXPECT_GT(lines, 0u);
  // How many frames reached the disk is not fixed, so the expectation is built from the number of
  // lines found. The blob must then hold exactly those frames, with nothing after the last one.
  const ExpectedMerge kept = Expect(mergeCase, lines);
  ExpectSameBytes(VordaTest::ReadWholeFile(written.request.mergedBlobPath), kept.blob,
                  "merged blob");
  EXPECT_EQ(VordaTest::ReadWholeFile(written.request.mergedSuppPath), kept.supp);
}

// ---------------------------------------------------------------------------------------------
// Outputs that cannot be created

TEST(MergeVideoPartsTest, UncreatableOutputStopsBeforeAnything) {
  VordaTest::TemporaryFolder folder;
  const MergeCase mergeCase{"parts", {Part({Frame("1", 3)})}, Refs({{0, 0}})};
  const WrittenCase written = WriteCase(mergeCase, folder.Path());
  fs::create_directory(folder.Path() / "a folder");
  // Two ways to fail: a path inside a folder that does not exist, and a path that is itself a
  // folder. Each is tried for the blob and for the table.
  const std::string missing = (folder.Path() / "no such folder" / "x").string();
  const std::string aFolder = (folder.Path() / "a folder").string();
  const std::string goodBlob = (folder.Path() / "out.blob").string();
  const std::string goodSupp = (folder.Path() / "out.supp").string();

  const struct {
    std::string blob;
    std::string supp;
  } cases[] = {
      {missing, goodSupp},
      {aFolder, goodSupp},
      {goodBlob, missing},
      {goodBlob, aFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blob + " / " + c.supp);
    // Removes what the previous case left, so the existence checks below speak of this case alone.
    // The error code keeps a failed removal from throwing.
    std::error_code ignored;
    fs::remove(goodBlob, ignored);
    fs::remove(goodSupp, ignored);
    MergeRequest request = written.request;
    request.mergedBlobPath = c.blob;
    request.mergedSuppPath = c.supp;
    std::atomic<bool> cancel{false};
    int calls = 0;
    EXPECT_EQ(MergeVideoParts(request, cancel, [&](std::uint64_t, std::uint64_t) { ++calls; })
                  .outcome,
              MergeOutcome::CannotCreateOutput);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(fs::is_directory(aFolder));
    EXPECT_FALSE(fs::exists(missing));
    // A blob created before the table failed is left behind empty, never with frames.
    if (c.blob == goodBlob) {
      EXPECT_EQ(fs::file_size(goodBlob), 0u);
    } else {
      // The blob is created first, so when that fails the table must not have been created either.
      EXPECT_FALSE(fs::exists(goodSupp));
    }
    // The inputs must come through a failed merge unchanged.
    EXPECT_EQ(VordaTest::ReadWholeFile(written.parts[0].blobPath), written.parts[0].blob);
  }
}

// ---------------------------------------------------------------------------------------------
// Pieces

TEST(SplitFieldsTest, GivesOneFieldMoreThanSeparators) {
  // Nothing is trimmed or joined: empty fields, blanks and a trailing "\r" are kept, and a
  // character that separates fields in one call is plain text in another. Empty text gives one
  // empty field, not none.
  const struct {
    std::string text;
    char separator;
    std::vector<std::string> fields;
  } cases[] = {
      {"", ';', {""}},
      {"a", ';', {"a"}},
      {";", ';', {"", ""}},
      {";;", ';', {"", "", ""}},
      {"a;b", ';', {"a", "b"}},
      {"a;;b;", ';', {"a", "", "b", ""}},
      {";a", ';', {"", "a"}},
      {" a ; b ", ';', {" a ", " b "}},
      {"a,b;c", ',', {"a", "b;c"}},
      {"1;2\r", ';', {"1", "2\r"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitFields(c.text, c.separator), c.fields) << Visible(c.text);
  }
}

TEST(ParseFrameLineTest, ReadsBothColumnsOrEndsThePart) {
  constexpr std::int32_t kMinIndex = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int64_t>::max();
  // Leading whitespace and one sign are accepted, and reading stops at the first character that is
  // not a decimal digit: "0x10" gives 0 and "010" gives 10. A negative offset such as -8 is a
  // valid number at this stage. A missing column, missing digits or a value out of range ends the
  // part.
  const struct {
    std::string line;
    std::size_t indexColumn;
    std::size_t offsetColumn;
    bool active;
    std::int32_t index;
    std::int64_t offset;
  } cases[] = {
      {"3;100", 0, 1, true, 3, 100},
      {"100;3", 1, 0, true, 3, 100},
      {"x;3;y;100;z", 1, 3, true, 3, 100},
      {"7", 0, 0, true, 7, 7},
      {" \t12;\v+40", 0, 1, true, 12, 40},
      {"-5;-8", 0, 1, true, -5, -8},
      {"12abc;40 bytes", 0, 1, true, 12, 40},
      {"0x10;010", 0, 1, true, 0, 10},
      {"-2147483648;9223372036854775807", 0, 1, true, kMinIndex, kMaxOffset},
      {"3", 0, 1, false, 0, 0},
      {"3;100", 0, 2, false, 0, 0},
      {"3;100", 2, 1, false, 0, 0},
      {"", 0, 0, false, 0, 0},
      {";100", 0, 1, false, 0, 0},
      {"a3;100", 0, 1, false, 0, 0},
      {"+;100", 0, 1, false, 0, 0},
      {"-;100", 0, 1, false, 0, 0},
      {"+-3;100", 0, 1, false, 0, 0},
      {"--3;100", 0, 1, false, 0, 0},
      {"- 3;100", 0, 1, false, 0, 0},
      {"2147483648;100", 0, 1, false, 0, 0},
      {"-2147483649;100", 0, 1, false, 0, 0},
      {"3;9223372036854775808", 0, 1, false, 0, 0},
      {"3;-9223372036854775809", 0, 1, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Visible(c.line));
    MergePart part;
    part.line = c.line;
    // Set beforehand so that a false afterwards can only come from ParseFrameLine.
    part.active = true;
    part.ParseFrameLine(c.indexColumn, c.offsetColumn);
    // The fields are expected even when the line ends the part, so splitting does not depend on
    // the numbers being readable.
    EXPECT_EQ(part.fields, SplitFields(c.line, ';'));
    EXPECT_EQ(part.active, c.active);
    // For a line that ends the part, the zeros in the table are mere fillers; the numbers left in
    // the part are not checked.
    if (c.active) {
      EXPECT_EQ(part.imageIndex, c.index);
      EXPECT_EQ(part.imageOffset, c.offset);
    }
  }
}

TEST(DescribeMergedFramesTest, CountsTheFramesTheFilesHold) {
  // One frame is worded without a number, and larger counts are written without digit grouping.
  const struct {
    std::uint64_t frames;
    std::string text;
  } cases[] = {
      {0, "no frame"},
      {1, "the first frame"},
      {2, "the first 2 frames"},
      {18000, "the first 18000 frames"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeMergedFrames(c.frames), c.text) << c.frames;
}

TEST(FormatMergeProgressTest, ShowsWholeMebibytesRoundedDown) {
  constexpr std::uint64_t kMB = 1024 * 1024;
  // Numbers are padded to four places and grow wider when they need to, as 12345 does. 1572864000
  // bytes are exactly 1500 MB, while one byte less than a megabyte still shows as 0. The largest
  // 64-bit value would overflow if anything were added to it before dividing.
  const struct {
    std::uint64_t written;
    std::uint64_t total;
    std::string text;
  } cases[] = {
      {0, 0, "Processed    0 /    0 MB, press to cancel"},
      {1000, 1572864000, "Processed    0 / 1500 MB, press to cancel"},
      {kMB - 1, kMB - 1, "Processed    0 /    0 MB, press to cancel"},
      {kMB, 2 * kMB, "Processed    1 /    2 MB, press to cancel"},
      {9999 * kMB + kMB - 1, 9999 * kMB, "Processed 9999 / 9999 MB, press to cancel"},
      {12345 * kMB, 123456 * kMB, "Processed 12345 / 123456 MB, press to cancel"},
      {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max(),
       "Processed 17592186044415 / 17592186044415 MB, press to cancel"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatMergeProgress(c.written, c.total), c.text) << c.written << " / " << c.total;
  }
}

}  // namespace
}  // namespace Vorda
