#include "bridge/captured_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Vorda {
namespace {

using namespace std::string_literals;

constexpr std::size_t kMax = CapturedOutputBuilder::kMaxEntryLength;

// Letters that change from one position to the next, so an entry cut at the wrong place
// does not compare equal by accident.
std::string Pattern(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

CapturedOutput Collect(std::string_view output, std::size_t pieceSize) {
  CapturedOutputBuilder builder;
  for (std::size_t at = 0; at < output.size(); at += pieceSize)
    builder.Append(output.substr(at, pieceSize));
  return builder.Finish();
}

struct OutputCase {
  std::string name;
  std::string output;
  CapturedOutput expected;
};

std::ostream& operator<<(std::ostream& out, const OutputCase& c) { return out << c.name; }

std::vector<OutputCase> OutputCases() {
  const std::string line5000 = Pattern(5000);
  const std::string line2047 = Pattern(2047);
  const std::string line2046 = Pattern(2046);
  const std::string line2048 = Pattern(2048);
  const std::string line4094 = Pattern(4094);
  return {
      {"Nothing", "", {}},
      {"OnlyLineFeed", "\n", {""}},
      {"CrLfBecomesLineEnd", "abc\r\n", {"abc"}},
      {"LastLineWithoutLineFeed", "a\nb", {"a", "b"}},
      {"EmptyLinesKept", "a\n\n\nb\n", {"a", "", "", "b"}},
      {"CrLfLinesInARow", "one\r\ntwo\r\n\r\n", {"one", "two", ""}},
      {"LoneCrInsideLineIsData", "a\rb\n", {"a\rb"}},
      {"CrAtEndOfOutputIsData", "a\r", {"a\r"}},
      {"OnlyCr", "\r", {"\r"}},
      {"CrBeforeCrLfIsData", "a\r\r\n", {"a\r"}},
      {"LfCrKeepsTheCr", "\n\r", {"", "\r"}},
      {"NulBytesAreData", "a\0b\n\0\n"s, {"a\0b"s, "\0"s}},
      {"LongLineCutIntoPieces", line5000 + "\n",
       {line5000.substr(0, kMax), line5000.substr(kMax, kMax), line5000.substr(2 * kMax)}},
      {"LineFillingTheBufferLeavesItsLineFeedAlone", line2047 + "\n", {line2047, ""}},
      {"LineOneShortOfTheBufferFits", line2046 + "\n", {line2046}},
      {"CrLfCountsAsOneByte", line2046 + "\r\n", {line2046}},
      {"FullLineWithCrLf", line2047 + "\r\n", {line2047, ""}},
      {"FullLastLineWithoutLineFeed", line2047, {line2047}},
      {"LastLineOneOverTheBuffer", line2048,
       {line2048.substr(0, kMax), line2048.substr(kMax)}},
      {"TwoFullPiecesThenLineFeed", line4094 + "\nz\n",
       {line4094.substr(0, kMax), line4094.substr(kMax), "", "z"}},
      {"CrOnBufferBoundaryIsData", line2046 + "\rb\n", {line2046 + "\r", "b"}},
  };
}

class CapturedOutputCases : public testing::TestWithParam<OutputCase> {};

TEST_P(CapturedOutputCases, WholeOutputAtOnce) {
  const OutputCase& c = GetParam();
  EXPECT_EQ(Collect(c.output, std::max<std::size_t>(c.output.size(), 1)), c.expected);
}

// A pipe hands the output over in pieces of any size; a CR and its LF, or a long line,
// may be split anywhere.
TEST_P(CapturedOutputCases, SameEntriesHoweverTheOutputIsSplit) {
  const OutputCase& c = GetParam();
  for (const std::size_t pieceSize : {1, 2, 3, 5, 64, 2046, 2047, 2048, 4096}) {
    SCOPED_TRACE("pieces of " + std::to_string(pieceSize));
    EXPECT_EQ(Collect(c.output, pieceSize), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, CapturedOutputCases, testing::ValuesIn(OutputCases()),
                         [](const testing::TestParamInfo<OutputCase>& info) {
                           return info.param.name;
                         });

TEST(CapturedOutputBuilderTest, CrLfSplitBetweenAppendsBecomesLineEnd) {
  CapturedOutputBuilder builder;
  builder.Append("abc\r");
  builder.Append("");
  builder.Append("\ndef\r");
  builder.Append("x");
  EXPECT_EQ(builder.Finish(), (CapturedOutput{"abc", "def\rx"}));
}

TEST(CapturedOutputBuilderTest, FinishLeavesTheBuilderEmptyForTheNextOutput) {
  CapturedOutputBuilder builder;
  builder.Append("first\nhalf");
  ASSERT_EQ(builder.Finish(), (CapturedOutput{"first", "half"}));
  builder.Append("second\r");
  EXPECT_EQ(builder.Finish(), (CapturedOutput{"second\r"}));
  EXPECT_EQ(builder.Finish(), CapturedOutput{});
}

// Output cut short where it was captured: whatever follows the last line feed is the front of
// a line that never ended, and does not arrive as if it were a line of its own.
TEST(CapturedOutputBuilderTest, ACutOutputEndsAtItsLastWholeLine) {
  const std::string line2047 = Pattern(2047);
  const struct {
    const char* name;
    std::string output;
    CapturedOutput cut;
    CapturedOutput whole;  // the same bytes when they were all the tool printed
  } cases[] = {
      {"cut inside a name", "/sdcard/VordaARApp/log1.log\n/sdcard/VordaARApp/log12",
       {"/sdcard/VordaARApp/log1.log"}, {"/sdcard/VordaARApp/log1.log", "/sdcard/VordaARApp/log12"}},
      {"cut right after a line feed", "a\nb\n", {"a", "b"}, {"a", "b"}},
      {"cut between CR and LF", "a\nb\r", {"a"}, {"a", "b\r"}},
      {"cut after a CR that starts a line", "a\n\r", {"a"}, {"a", "\r"}},
      {"cut after a blank line", "a\n\n", {"a", ""}, {"a", ""}},
      {"cut inside the only line", "abc", {}, {"abc"}},
      {"cut before anything", "", {}, {}},
      // The pieces of a long line before the cut are what the line reader gives anyway.
      {"cut inside a long line", line2047 + "xy", {line2047}, {line2047, "xy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      CapturedOutputBuilder builder;
      for (std::size_t at = 0; at < c.output.size(); at += pieceSize)
        builder.Append(std::string_view(c.output).substr(at, pieceSize));
      EXPECT_EQ(builder.Finish(true), c.cut) << "pieces of " << pieceSize;
    }
    EXPECT_EQ(Collect(c.output, 4096), c.whole);
  }
}

// Every line costs memory of its own, so a tool that prints nothing but line feeds could fill
// far more than its bytes: the entries are bounded too, and output past the bound is told.
TEST(CapturedOutputBuilderTest, EntriesStopAtTheirBoundAndSaySo) {
  constexpr std::size_t kBound = CapturedOutputBuilder::kMaxEntries;
  const std::string lineFeeds(kBound, '\n');
  const struct {
    const char* name;
    std::string output;
    std::string lastLine;
    bool cut;
  } cases[] = {
      {"exactly the bound", lineFeeds, "", false},
      {"one line feed more", lineFeeds + "\n", "", true},
      {"a last line without line feed", lineFeeds + "z", "", true},
      {"a CR", lineFeeds + "\r", "", true},
      {"a long line over the bound", std::string(kBound - 1, '\n') + Pattern(kMax + 1),
       Pattern(kMax), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{4096}, c.output.size()}) {
      CapturedOutputBuilder builder;
      for (std::size_t at = 0; at < c.output.size(); at += pieceSize)
        builder.Append(std::string_view(c.output).substr(at, pieceSize));
      const CapturedOutput lines = builder.Finish();
      ASSERT_EQ(lines.size(), kBound) << "pieces of " << pieceSize;
      EXPECT_EQ(lines.back(), c.lastLine) << "pieces of " << pieceSize;
      EXPECT_EQ(builder.EntriesCut(), c.cut) << "pieces of " << pieceSize;
    }
  }
  // The next output starts afresh.
  CapturedOutputBuilder builder;
  builder.Append(lineFeeds + "x\n");
  builder.Finish();
  builder.Append("a\nb");
  EXPECT_EQ(builder.Finish(), (CapturedOutput{"a", "b"}));
  EXPECT_FALSE(builder.EntriesCut());
}

}  // namespace
}  // namespace Vorda
