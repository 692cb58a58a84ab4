#include "support/file_size_limit.h"
#include "support/temporary_folder.h"
#include "video/merge_engine.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace Vorda {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kCopyPiece = 2 * kMiB;

// ---------------------------------------------------------------------------------------------
// Files



// In one read: byte by byte takes seconds for the multi-megabyte files under the sanitizers.

std::string Le64(std::uint64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

// Bytes that differ between frames and along a frame, so a frame copied from the wrong
// place or a piece copied twice shows. Cut from one pseudo-random stream whose length is
// prime, so no copy piece size lines up with it; copied rather than computed byte by byte,
// which keeps the multi-piece frames cheap under the sanitizers.
std::string Payload(std::size_t part, std::size_t frame, std::size_t size) {
  static const std::string stream = [] {
    std::string bytes(65521, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<char>(state >> 24);
    }
    return bytes;
  }();
  std::string bytes;
  bytes.reserve(size);
  std::size_t at = (part * 7919 + frame * 104729 + size) % stream.size();
  while (bytes.size() < size) {
    const std::size_t piece = std::min(size - bytes.size(), stream.size() - at);
    bytes.append(stream, at, piece);
    at = 0;
  }
  return bytes;
}

// Names the first difference instead of printing megabytes.
void ExpectSameBytes(const std::string& actual, const std::string& expected,
                     const std::string& what) {
  if (actual == expected) return;
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  ADD_FAILURE() << what << ": " << actual.size() << " bytes, expected " << expected.size()
                << "; first difference at byte " << at;
}

std::string Visible(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') {
      shown += "\\n\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else {
      shown += c;
    }
  }
  return shown;
}

// ---------------------------------------------------------------------------------------------
// Cases: parts described as frames, written to files, and the merge expected from them

// In a frame line, "{off}" stands for the offset at which the frame was stored in its part's
// blob, "{end}" for the blob's size and "{end-4}" for four bytes before its end.
struct CaseFrame {
  std::string line;
  std::size_t size = 0;
  std::optional<std::uint64_t> lengthField;  // the stored length, when it is to lie
};

struct CasePart {
  std::optional<std::string> header;  // none: the table starts with the frame lines
  std::vector<CaseFrame> frames;
  std::vector<std::size_t> storedOrder;  // the order of the frames in the blob; empty: as listed
  std::string lineEnd = "\n";
  bool finalLineEnd = true;
  bool writeBlob = true;
  bool writeSupp = true;
};

struct FrameRef {
  std::size_t part;
  std::size_t frame;
};

struct MergeCase {
  std::string name;
  std::vector<CasePart> parts;
  std::vector<FrameRef> expected;  // the merged frames, in order
};

// gtest would print a case as raw bytes.
void PrintTo(const MergeCase& mergeCase, std::ostream* out) { *out << mergeCase.name; }

const std::string kStandardHeader = "ImageIndex;ImageOffset";

CaseFrame Frame(const std::string& index, std::size_t size) {
  return {index + ";{off}", size, std::nullopt};
}

CaseFrame Line(const std::string& line, std::size_t size = 5) {
  return {line, size, std::nullopt};
}

CasePart Part(std::vector<CaseFrame> frames, std::optional<std::string> header = kStandardHeader) {
  CasePart part;
  part.header = std::move(header);
  part.frames = std::move(frames);
  return part;
}

void ReplaceAll(std::string& text, const std::string& token, const std::string& value) {
  for (std::size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

struct WrittenPart {
  fs::path blobPath;
  fs::path suppPath;
  std::string blob;
  std::vector<std::uint64_t> offsets;  // per frame as listed
};

WrittenPart WritePart(const CasePart& described, std::size_t partNumber, const fs::path& folder) {
  WrittenPart written;
  written.blobPath = folder / ("part" + std::to_string(partNumber) + ".blob");
  written.suppPath = folder / ("part" + std::to_string(partNumber) + ".supp");
  written.offsets.resize(described.frames.size());
  std::vector<std::size_t> order = described.storedOrder;
  if (order.empty()) {
    for (std::size_t i = 0; i < described.frames.size(); ++i) order.push_back(i);
  }
  for (const std::size_t i : order) {
    const CaseFrame& frame = described.frames[i];
    written.offsets[i] = written.blob.size();
    written.blob += Le64(frame.lengthField.value_or(frame.size));
    written.blob += Payload(partNumber, i, frame.size);
  }
  std::vector<std::string> lines;
  if (described.header) lines.push_back(*described.header);
  for (std::size_t i = 0; i < described.frames.size(); ++i) {
    std::string line = described.frames[i].line;
    ReplaceAll(line, "{off}", std::to_string(written.offsets[i]));
    ReplaceAll(line, "{end}", std::to_string(written.blob.size()));
    ReplaceAll(line, "{end-4}", std::to_string(written.blob.size() - 4));
    lines.push_back(line);
  }
  std::string supp;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    supp += lines[i];
    if (i + 1 < lines.size() || described.finalLineEnd) supp += described.lineEnd;
  }
  if (described.writeBlob) VordaTest::WriteWholeFile(written.blobPath, written.blob);
  if (described.writeSupp) VordaTest::WriteWholeFile(written.suppPath, supp);
  return written;
}

// The source line with the field that held "{off}" replaced by the frame's merged offset.
std::string MergedLine(const std::string& sourceLine, std::uint64_t mergedOffset) {
  const std::size_t token = sourceLine.find("{off}");
  if (token == std::string::npos) throw std::logic_error("expected frame without {off}");
  const std::size_t fieldStart = sourceLine.rfind(';', token);
  const std::size_t begin = fieldStart == std::string::npos ? 0 : fieldStart + 1;
  const std::size_t fieldEnd = sourceLine.find(';', token);
  const std::size_t end = fieldEnd == std::string::npos ? sourceLine.size() : fieldEnd;
  return sourceLine.substr(0, begin) + std::to_string(mergedOffset) + sourceLine.substr(end);
}

struct ExpectedMerge {
  std::string blob;
  std::string supp;
  std::vector<std::uint64_t> writtenAfterFrame;
  std::uint64_t total = 0;
};

ExpectedMerge Expect(const MergeCase& mergeCase, std::size_t frameCount) {
  ExpectedMerge expected;
  // A first header longer than a table line may be counts as none.
  const bool part0HasHeader = !mergeCase.parts.empty() && mergeCase.parts[0].writeSupp &&
                              mergeCase.parts[0].header &&
                              mergeCase.parts[0].header->size() <= kMaxTableLineLength;
  expected.supp = (part0HasHeader ? *mergeCase.parts[0].header : std::string()) + "\n";
  for (std::size_t i = 0; i < frameCount; ++i) {
    const FrameRef ref = mergeCase.expected[i];
    const CaseFrame& frame = mergeCase.parts[ref.part].frames[ref.frame];
    expected.supp += MergedLine(frame.line, expected.blob.size()) + "\n";
    expected.blob += Le64(frame.size) + Payload(ref.part, ref.frame, frame.size);
    expected.writtenAfterFrame.push_back(expected.blob.size());
  }
  return expected;
}

struct MergeRun {
  MergeOutcome outcome;
  std::string blob;
  std::string supp;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
};

struct WrittenCase {
  MergeRequest request;
  std::vector<WrittenPart> parts;
  std::uint64_t blobBytes = 0;  // the size of the part blobs that exist
};

WrittenCase WriteCase(const MergeCase& mergeCase, const fs::path& folder) {
  WrittenCase written;
  for (std::size_t i = 0; i < mergeCase.parts.size(); ++i) {
    written.parts.push_back(WritePart(mergeCase.parts[i], i, folder));
    if (mergeCase.parts[i].writeBlob) written.blobBytes += written.parts.back().blob.size();
    written.request.parts.push_back(
        {written.parts.back().blobPath.string(), written.parts.back().suppPath.string()});
  }
  written.request.mergedBlobPath = (folder / "merged.blob").string();
  written.request.mergedSuppPath = (folder / "merged.supp").string();
  // Whatever an earlier merge left there must go.
  VordaTest::WriteWholeFile(written.request.mergedBlobPath, "stale blob bytes");
  VordaTest::WriteWholeFile(written.request.mergedSuppPath, "stale;table\n1;2\n");
  return written;
}

// Runs the merge; `cancelAfter` frames reported, the progress callback sets the cancel flag.
MergeRun RunMerge(const MergeRequest& request, std::optional<std::size_t> cancelAfter = {},
                  bool cancelAtStart = false) {
  std::atomic<bool> cancel{cancelAtStart};
  MergeRun run;
  run.outcome = MergeVideoParts(request, cancel, [&](std::uint64_t written, std::uint64_t total) {
    run.progress.emplace_back(written, total);
    if (cancelAfter && run.progress.size() >= *cancelAfter) cancel = true;
  }).outcome;
  run.blob = VordaTest::ReadWholeFile(request.mergedBlobPath);
  run.supp = VordaTest::ReadWholeFile(request.mergedSuppPath);
  return run;
}

void ExpectMergeResult(const MergeRun& run, const ExpectedMerge& expected,
                       std::uint64_t total) {
  ExpectSameBytes(run.blob, expected.blob, "merged blob");
  EXPECT_EQ(Visible(run.supp), Visible(expected.supp));
  ASSERT_EQ(run.progress.size(), expected.writtenAfterFrame.size());
  for (std::size_t i = 0; i < run.progress.size(); ++i) {
    EXPECT_EQ(run.progress[i].first, expected.writtenAfterFrame[i]) << "frame " << i;
    EXPECT_EQ(run.progress[i].second, total) << "frame " << i;
  }
}

// The merged frames as (part, frame as listed) pairs.
std::vector<FrameRef> Refs(std::initializer_list<std::pair<std::size_t, std::size_t>> refs) {
  std::vector<FrameRef> result;
  for (const auto& [part, frame] : refs) result.push_back({part, frame});
  return result;
}

std::vector<MergeCase> MakeMergeCases() {
  std::vector<MergeCase> cases;
  const auto add = [&](std::string name, std::vector<CasePart> parts,
                       std::vector<FrameRef> expected) {
    cases.push_back({std::move(name), std::move(parts), std::move(expected)});
  };

  // --- Order
  {
    CasePart part = Part({Frame("5", 10), Frame("1", 0), Frame("3", 20)});
    part.storedOrder = {2, 0, 1};
    add("OnePartKeepsItsLineOrderAndIsRenumberedFromZero", {part},
        Refs({{0, 0}, {0, 1}, {0, 2}}));
  }
  add("TwoPartsInterleaveByIndex",
      {Part({Frame("1", 100), Frame("3", 30), Frame("5", 7)}),
       Part({Frame("2", 50), Frame("4", 0)})},
      Refs({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}));
  add("EqualIndexesGoToTheEarlierPart",
      {Part({Frame("2", 3), Frame("4", 4)}), Part({Frame("2", 5), Frame("4", 6)}),
       Part({Frame("2", 7)})},
      Refs({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}));
  add("OnlyTheCurrentLinesCompete", {Part({Frame("5", 3), Frame("1", 4)}), Part({Frame("3", 5)})},
      Refs({{1, 0}, {0, 0}, {0, 1}}));
  add("NegativeIndexesComeFirst",
      {Part({Frame("0", 1), Frame("2", 2)}), Part({Frame("-3", 3), Frame("1", 4)})},
      Refs({{1, 0}, {0, 0}, {1, 1}, {0, 1}}));
  add("Int32ExtremesAreIndexes",
      {Part({Frame("-2147483648", 1), Frame("2147483647", 2)}), Part({Frame("0", 3)})},
      Refs({{0, 0}, {1, 0}, {0, 1}}));
  {
    // In the first part the frame stored behind the first one is not the next one listed.
    CasePart first = Part({Frame("1", 11), Frame("3", 13), Frame("5", 15)});
    first.storedOrder = {0, 2, 1};
    CasePart second = Part({Frame("2", 12), Frame("4", 14)});
    second.storedOrder = {1, 0};
    add("FramesStoredOutOfLineOrderAreFoundByOffset", {first, second},
        Refs({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}));
  }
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
      return std::vector<CasePart>{std::move(first),
                                   Part({Line("2;{off};{off}"), Line("4;{off};{off}")}),
                                   Part({Line("1;{off};{off}", 9)})};
    };
    for (const std::string header :
         {"", "Index;Offset", "Time;ImageOffset", "ImageIndex;Time", "imageindex;ImageOffset",
          "ImageIndex;IMAGEOFFSET", "ImageIndex ;ImageOffset"}) {
      add("FirstHeader[" + header + "]MergesNothing",
          followedByOthers(Part({Line("3;{off};{off}")}, header)), {});
    }
    CasePart withoutTable = Part({Frame("3", 4)}, std::nullopt);
    withoutTable.writeSupp = false;
    add("FirstPartWithoutTableMergesNothing", followedByOthers(withoutTable), {});
    add("FirstPartWithEmptyTableMergesNothing", followedByOthers(Part({}, std::nullopt)), {});
  }
  {
    // A first part that recorded no frame still names the columns for the others.
    CasePart headerOnly = Part({}, "Time;ImageIndex;ImageOffset");
    headerOnly.finalLineEnd = false;
    add("FirstPartWithHeaderOnlyNamesTheColumns",
        {headerOnly, Part({Line("a;4;{off}"), Line("b;9;{off}")}), Part({Line("c;7;{off}")})},
        Refs({{1, 0}, {2, 0}, {1, 1}}));
  }
  add("OnlyTheFirstHeaderNamesTheColumns",
      {Part({Line("a;1;{off}"), Line("b;3;{off}")}, "Time;ImageIndex;ImageOffset"),
       Part({Line("c;2;{off}")}, "ImageIndex;ImageOffset;Time")},
      Refs({{0, 0}, {1, 0}, {0, 1}}));
  add("TheFirstOfTwoEqualColumnNamesCounts",
      {Part({Line("2;{off};9;x"), Line("1;{off};0;y")},
            "ImageIndex;ImageOffset;ImageIndex;ImageOffset"),
       Part({Line("3;{off};-1;z")}, "ImageIndex;ImageOffset")},
      Refs({{0, 0}, {0, 1}, {1, 0}}));
  add("LaterPartWithEmptyTableAddsNothing",
      {Part({Frame("1", 3), Frame("3", 4)}), Part({}, std::nullopt), Part({Frame("2", 5)})},
      Refs({{0, 0}, {2, 0}, {0, 1}}));
  add("LaterPartWithoutHeaderLosesItsFirstLineToIt",
      {Part({Frame("1", 3), Frame("3", 4)}), Part({Frame("0", 9), Frame("2", 5)}, std::nullopt)},
      Refs({{0, 0}, {1, 1}, {0, 1}}));
  add("LinesWithMoreOrFewerFieldsThanTheHeader",
      {Part({Line("1;{off}"), Line("3;{off};t3;n3;extra;more"), Line("5;{off};t5")},
            "ImageIndex;ImageOffset;Time;Note"),
       Part({Line("2;{off};t2;n2"), Line("4")})},
      Refs({{0, 0}, {1, 0}, {0, 1}, {0, 2}}));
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
      return Line("3;{off};" + std::string(length - 4, 'x'), 4);
    };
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
      add("LineOf" + length.name + (length.merged ? "IsMerged" : "EndsThatPart"),
          {part, Part({Frame("2", 6), Frame("4", 7)})},
          length.merged ? Refs({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}})
                        : Refs({{0, 0}, {1, 0}, {1, 1}}));
    }
    CasePart unterminated = Part({Frame("1", 3), Frame("3", 4), lineOfLength(3 * kMiB)});
    unterminated.storedOrder = {2, 0, 1};
    unterminated.finalLineEnd = false;
    add("LastLineOverTheCapWithoutLineEndEndsThatPart",
        {unterminated, Part({Frame("2", 6)})}, Refs({{0, 0}, {1, 0}, {0, 1}}));

    const std::string longHeader =
        kStandardHeader + ";" + std::string(kMaxTableLineLength - kStandardHeader.size(), 'h');
    add("FirstHeaderOverTheCapMergesNothing",
        {Part({Frame("1", 3)}, longHeader), Part({Frame("2", 4)})}, {});
    add("LaterHeaderOverTheCapEndsThatPart",
        {Part({Frame("1", 3), Frame("3", 4)}), Part({Frame("2", 5)}, longHeader)},
        Refs({{0, 0}, {0, 1}}));
  }

  // --- How numbers are read
  add("NumbersWithBlanksSignsAndTrailingText",
      {Part({Frame("+7", 3), Frame(" 12", 4), Line("\t20;+{off}")}),
       Part({Frame("12abc", 5), Line("13; {off}"), Line("14;{off}xyz")})},
      Refs({{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {0, 2}}));
  for (const std::string& bad :
       {std::string(""), std::string("abc"), std::string("+-5"), std::string("- 5"),
        std::string("2147483648"), std::string("-2147483649"),
        std::string("99999999999999999999")}) {
    add("UnreadableIndex[" + bad + "]EndsThatPart",
        {Part({Frame("1", 3), Frame(bad, 4), Frame("5", 5)}), Part({Frame("2", 6), Frame("4", 7)})},
        Refs({{0, 0}, {1, 0}, {1, 1}}));
  }
  for (const std::string& bad : {std::string("x"), std::string(""),
                                 std::string("9223372036854775808")}) {
    add("UnreadableOffset[" + bad + "]EndsThatPart",
        {Part({Frame("1", 3), Line("3;" + bad), Frame("5", 5)}),
         Part({Frame("2", 6), Frame("4", 7)})},
        Refs({{0, 0}, {1, 0}, {1, 1}}));
  }
  add("EmptyLineEndsThatPart",
      {Part({Frame("1", 3), Line(""), Frame("5", 5)}), Part({Frame("2", 6)})},
      Refs({{0, 0}, {1, 0}}));

  // --- Frames that are not there whole
  {
    CasePart missing = Part({Frame("2", 6), Frame("4", 7)});
    missing.writeBlob = false;
    add("MissingBlobEndsThatPart",
        {Part({Frame("1", 3), Frame("3", 4)}), missing, Part({Frame("5", 1)})},
        Refs({{0, 0}, {0, 1}, {2, 0}}));
  }
  for (const std::string& offset : {std::string("-8"), std::string("-1"), std::string("{end}"),
                                    std::string("{end-4}"), std::string("999999999")}) {
    add("FrameAtOffset[" + offset + "]EndsThatPart",
        {Part({Frame("1", 3), Line("3;" + offset), Frame("5", 5)}),
         Part({Frame("2", 6), Frame("4", 7)})},
        Refs({{0, 0}, {1, 0}, {1, 1}}));
  }
  for (const std::uint64_t length : {std::uint64_t{5}, std::uint64_t{4096},
                                     std::numeric_limits<std::uint64_t>::max(),
                                     std::numeric_limits<std::uint64_t>::max() - 7}) {
    // Stored last, so the lying length runs past the blob's end.
    CasePart part = Part({Frame("1", 3), Frame("3", 4), Frame("5", 5)});
    part.frames[1].lengthField = length;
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
  for (const char c : caseName) {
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

class MergeCaseTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCaseTest, MergedFilesHoldTheExpectedFramesAndLines) {
  const MergeCase& mergeCase = GetParam();
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(mergeCase, folder.Path());
  const MergeRun run = RunMerge(written.request);
  EXPECT_EQ(run.outcome, MergeOutcome::Completed);
  ExpectMergeResult(run, Expect(mergeCase, mergeCase.expected.size()), written.blobBytes);
}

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

TEST_P(MergeCaseTest, CancelBeforeTheFirstFrameWritesTheHeaderOnly) {
  const MergeCase& mergeCase = GetParam();
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(mergeCase, folder.Path());
  const MergeRun run = RunMerge(written.request, std::nullopt, true);
  EXPECT_EQ(run.outcome, MergeOutcome::Cancelled);
  ExpectMergeResult(run, Expect(mergeCase, 0), written.blobBytes);
}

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
  const MergeCase mergeCase{
      "cut", {Part({Frame("1", 10), Frame("3", bigFrame), Frame("5", 10)}),
              Part({Frame("2", 20), Frame("4", 30)})},
      Refs({{0, 0}, {1, 0}, {1, 1}})};
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(mergeCase, folder.Path());
  const fs::path cutBlob = written.parts[0].blobPath;
  const std::uint64_t cutAt = written.parts[0].offsets[1] + 8 + kCopyPiece + 1000;

  std::atomic<bool> cancel{false};
  std::vector<std::uint64_t> progress;
  const MergeOutcome outcome =
      MergeVideoParts(written.request, cancel, [&](std::uint64_t written, std::uint64_t) {
        progress.push_back(written);
        if (progress.size() == 1) fs::resize_file(cutBlob, cutAt);
      }).outcome;

  EXPECT_EQ(outcome, MergeOutcome::Completed);
  const ExpectedMerge expected = Expect(mergeCase, mergeCase.expected.size());
  ExpectSameBytes(VordaTest::ReadWholeFile(written.request.mergedBlobPath), expected.blob, "merged blob");
  EXPECT_EQ(Visible(VordaTest::ReadWholeFile(written.request.mergedSuppPath)), Visible(expected.supp));
  EXPECT_EQ(progress, expected.writtenAfterFrame);
}

// ---------------------------------------------------------------------------------------------
// The files while the merge runs

// Every complete line of the table on disk, after the header, points at a frame that is whole
// in the blob on disk. Returns the number of such lines.
std::size_t CheckTableOnDisk(const fs::path& blobPath, const fs::path& suppPath) {
  const std::string supp = VordaTest::ReadWholeFile(suppPath);
  const std::uint64_t blobSize = fs::file_size(blobPath);
  std::ifstream blob(blobPath, std::ios::binary);
  std::size_t lines = 0;
  std::size_t begin = supp.find('\n');
  if (begin == std::string::npos) return 0;
  for (std::size_t end; (end = supp.find('\n', ++begin)) != std::string::npos; begin = end) {
    const std::string line = supp.substr(begin, end - begin);
    const std::uint64_t offset = std::stoull(line.substr(line.find(';') + 1));
    char field[8] = {};
    blob.seekg(static_cast<std::streamoff>(offset));
    blob.read(field, 8);
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(field[i]);
    EXPECT_TRUE(blob.gcount() == 8 && offset + 8 + length <= blobSize)
        << "line \"" << line << "\" points past the " << blobSize << " bytes of the blob";
    blob.clear();
    ++lines;
  }
  return lines;
}

TEST(MergeVideoPartsTest, TheTableOnDiskPointsAtWholeFramesWhileMerging) {
  // Frames of a few hundred KB, some larger than the copy buffer, and runs of tiny frames
  // whose lines alone fill a lot of text: the files are written out piecemeal.
  std::vector<CaseFrame> large;
  std::vector<CaseFrame> tiny;
  std::vector<FrameRef> expected;
  for (std::size_t i = 0; i < 24; ++i) {
    const std::size_t size = i % 7 == 3 ? 2 * kCopyPiece + 5 : 150000 + i * 20011;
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
  EXPECT_TRUE(VordaTest::ReadWholeFile(written.request.mergedSuppPath) == whole.supp);
}

TEST(MergeVideoPartsTest, AMergedFileThatCannotBeWrittenStopsTheMerge) {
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
// merging (one larger than the copy buffer), lines long enough to do so, and recordings so
// small that everything goes out at the end, the blob or the table the larger file.
MergeCase LargeFrames() {
  std::vector<CaseFrame> even;
  std::vector<CaseFrame> odd;
  std::vector<FrameRef> expected;
  for (std::size_t i = 0; i < 12; ++i) {
    const std::size_t size = i == 2 ? 2 * kCopyPiece + 5 : 300000 + i * 1000;
    (i % 2 == 0 ? even : odd).push_back(Frame(std::to_string(i), size));
    expected.push_back({i % 2, i / 2});
  }
  return {"large frames", {Part(even), Part(odd)}, expected};
}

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

TEST(MergeVideoPartsTest, AnExceptionFromTheProgressCallbackLeavesMatchingFiles) {
  const MergeCase mergeCase = LargeFrames();
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(mergeCase, folder.Path());
  std::atomic<bool> cancel{false};
  std::size_t calls = 0;
  EXPECT_THROW(MergeVideoParts(written.request, cancel,
                               [&](std::uint64_t, std::uint64_t) {
                                 if (++calls == 7) throw std::runtime_error("stop");
                               }),
               std::runtime_error);
  // Some frames were written out before the callback threw; what stays is a matching pair.
  const std::size_t lines =
      CheckTableOnDisk(written.request.mergedBlobPath, written.request.mergedSuppPath);
  EXPECT_GT(lines, 0u);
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
      EXPECT_FALSE(fs::exists(goodSupp));
    }
    EXPECT_EQ(VordaTest::ReadWholeFile(written.parts[0].blobPath), written.parts[0].blob);
  }
}

// ---------------------------------------------------------------------------------------------
// Pieces

TEST(SplitFieldsTest, GivesOneFieldMoreThanSeparators) {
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
    part.active = true;
    part.ParseFrameLine(c.indexColumn, c.offsetColumn);
    EXPECT_EQ(part.fields, SplitFields(c.line, ';'));
    EXPECT_EQ(part.active, c.active);
    if (c.active) {
      EXPECT_EQ(part.imageIndex, c.index);
      EXPECT_EQ(part.imageOffset, c.offset);
    }
  }
}

TEST(DescribeMergedFramesTest, CountsTheFramesTheFilesHold) {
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
