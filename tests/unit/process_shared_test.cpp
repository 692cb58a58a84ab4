// What RunTool does the same on every system, written once: the Linux unit tests and the
// Windows ones (under Wine) both build this file, each with its own way of making the tools
// (support/process_children.h). What only one system has is tested beside its half.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "support/process_children.h"
#include "support/run_options.h"
#include "support/temporary_folder.h"

namespace VordaTest {

bool StartedPair::Read(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::string word;
  std::uint32_t toolId = 0;
  std::uint32_t grandchildId = 0;
  if (!(in >> word >> toolId >> grandchildId) || word != "pids") return false;
  tool = Watch(toolId);
  grandchild = Watch(grandchildId);
  return true;
}

void ExpectNothingLeftBehind(const std::function<void()>& series) {
  const int atFirst = OpenResourceCount();
  series();
  const int afterOneSeries = OpenResourceCount();
  if (!FirstRunKeepsResources()) {
    EXPECT_EQ(afterOneSeries, atFirst);
  }
  series();
  EXPECT_GT(afterOneSeries, 0);
  EXPECT_EQ(OpenResourceCount(), afterOneSeries);
  EXPECT_FALSE(ChildLeftUncollected()) << "a child was left uncollected";
}

std::string FloodText(std::size_t count) {
  static const std::string_view kLine = "abcdefghijklmnopqrstuvwxy\n";
  std::string text(count, '\0');
  for (std::size_t i = 0; i < count; ++i) text[i] = kLine[i % kLine.size()];
  return text;
}

}  // namespace VordaTest

namespace Vorda::Platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace VordaTest;

std::string Zeros(std::size_t count) { return std::string(count, '0'); }

// "1\n2\n...last\n", as seq prints it.
std::string Sequence(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += std::to_string(i) + '\n';
  return text;
}

class ProcessTest : public testing::Test {
protected:
  const fs::path& Folder() const { return m_folder.Path(); }

private:
  TemporaryFolder m_folder;
};

// --- Lines as they arrive ------------------------------------------------------------------

struct LinesCase {
  std::string name;
  std::vector<std::string> writes;  // one after another, with a pause before each but the first
  Lines expected;
};

std::ostream& operator<<(std::ostream& out, const LinesCase& c) { return out << c.name; }

Lines ZeroPieces(std::size_t length) {
  Lines pieces;
  for (; length > kMaxLineLength; length -= kMaxLineLength) pieces.push_back(Zeros(kMaxLineLength));
  pieces.push_back(Zeros(length));
  return pieces;
}

std::vector<LinesCase> LinesCases() {
  const std::string progress1 = "frame=    1 fps=0.0 q=28.0 size=       0kB time=00:00:00.03";
  const std::string progress2 = "frame=    2 fps=0.0 q=28.0 size=       0kB time=00:00:00.06";
  return {
      {"LineFeeds", {"a\nb\n"}, {"a", "b"}},
      {"EmptyLinesBetweenLineFeedsAreKept", {"a\n\nb\n"}, {"a", "", "b"}},
      {"CarriageReturns", {"a\rb\r"}, {"a", "b"}},
      {"CrLfIsOneLineEnd", {"abc\r\ndef\r\n"}, {"abc", "def"}},
      {"CrLfSplitBetweenWrites", {"abc\r", "\ndef\n"}, {"abc", "def"}},
      {"FfmpegProgress", {progress1 + "\r" + progress2 + "\r"}, {progress1, progress2}},
      {"ProgressEndedByALineFeed", {progress1 + "\r" + progress2 + "\n"}, {progress1, progress2}},
      {"PartialLastLine", {"first\nsecond"}, {"first", "second"}},
      {"PartialLineCompletedLater", {"sec", "ond\n"}, {"second"}},
      {"PrintsNothing", {}, {}},
      {"OtherBytesUnchanged", {"a\0b\tc\xff\n"s}, {"a\0b\tc\xff"s}},
      {"LineOfExactlyTheLongest", {Zeros(kMaxLineLength) + "\n"}, {Zeros(kMaxLineLength)}},
      {"LineOneLongerThanTheLongest", {Zeros(kMaxLineLength + 1) + "\n"},
       {Zeros(kMaxLineLength), "0"}},
      {"LongLineInPieces", {Zeros(10000) + "\nend\n"},
       {Zeros(4096), Zeros(4096), Zeros(1808), "end"}},
      // More than a pipe holds, so the reading has to go on while the tool still writes.
      {"MoreThanThePipeHolds", {Zeros(200000) + "\n"}, ZeroPieces(200000)},
  };
}

class ProcessLinesTest : public ProcessTest, public testing::WithParamInterface<LinesCase> {};

// The same text on standard output and on standard error gives the same lines, each on the
// stream it came from.
TEST_P(ProcessLinesTest, EachStreamIsCutIntoLines) {
  for (const OutputStream stream : {OutputStream::Output, OutputStream::Error}) {
    const bool toError = stream == OutputStream::Error;
    SCOPED_TRACE(toError ? "standard error" : "standard output");
    std::vector<Piece> pieces;
    for (const std::string& bytes : GetParam().writes)
      pieces.push_back({stream, bytes, !pieces.empty()});
    SeenLines seen;
    const ToolResult result = RunTool(WritesPieces(Folder(), pieces), CollectLines(seen));
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(toError ? seen.error : seen.output, GetParam().expected);
    EXPECT_EQ(toError ? seen.output : seen.error, Lines{});
  }
}

INSTANTIATE_TEST_SUITE_P(ProcessLines, ProcessLinesTest, testing::ValuesIn(LinesCases()),
                         [](const testing::TestParamInfo<LinesCase>& info) {
                           return info.param.name;
                         });

TEST_F(ProcessTest, LinesOfBothStreamsArriveInTheOrderWritten) {
  std::vector<std::pair<OutputStream, std::string>> order;
  RunOptions options;
  options.onLine = [&](OutputStream stream, std::string_view line) {
    order.emplace_back(stream, line);
  };
  // The pauses let each line be read before the next is written.
  RunTool(WritesPieces(Folder(), {{OutputStream::Output, "one\n"},
                                  {OutputStream::Error, "two\n", true},
                                  {OutputStream::Output, "three\n", true}}),
          options);
  const std::vector<std::pair<OutputStream, std::string>> expected = {
      {OutputStream::Output, "one"}, {OutputStream::Error, "two"}, {OutputStream::Output, "three"}};
  EXPECT_EQ(order, expected);
}

// --- The bytes of each stream ---------------------------------------------------------------

// Whatever pieces the reads cut the streams into, the raw bytes, the captured output and the
// tails are what the tool wrote, and the lines are cut from them at every line end.
TEST_F(ProcessTest, BothStreamsArriveUnchangedAndInLines) {
  constexpr auto kOut = OutputStream::Output;
  constexpr auto kErr = OutputStream::Error;
  const struct {
    const char* name;
    std::vector<Piece> pieces;
    Lines outputLines;
    Lines errorLines;
  } cases[] = {
      {"every line end on both streams",
       {{kOut, "out LF\n"}, {kErr, "err CR LF\r\n"}, {kOut, "out CR LF\r\n"}, {kErr, "err CR\r"},
        {kOut, "out CR\r"}, {kOut, "out split\r"}, {kOut, "\nout last, no end", true},
        {kErr, "err LF\n"}},
       {"out LF", "out CR LF", "out CR", "out split", "out last, no end"},
       {"err CR LF", "err CR", "err LF"}},
      // Output that is not made of lines (a length, then text), as adb frames its lists.
      {"framed", {{kOut, "0005abcd\n"}, {kErr, "e\r"}, {kOut, "0000", true}},
       {"0005abcd", "0000"}, {"e"}},
      // An empty line ended by a CR, when no CR came before the LF.
      {"any bytes", {{kOut, "a\0b\r\xff\n\r"s}}, {"a\0b"s, "\xff", ""}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expectedOutput;
    std::string expectedError;
    for (const Piece& piece : c.pieces)
      (piece.stream == kOut ? expectedOutput : expectedError) += piece.bytes;
    SeenLines seen;
    std::string output;
    std::string error;
    RunOptions options = CollectLines(seen);
    options.captureOutput = true;
    options.onOutput = [&](OutputStream stream, std::string_view bytes) {
      (stream == kOut ? output : error).append(bytes);
    };
    const ToolResult result = RunTool(WritesPieces(Folder(), c.pieces), options);
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(seen.output, c.outputLines);
    EXPECT_EQ(seen.error, c.errorLines);
    EXPECT_EQ(output, expectedOutput);
    EXPECT_EQ(error, expectedError);
    EXPECT_EQ(result.output, expectedOutput);
    EXPECT_FALSE(result.outputTruncated);
    EXPECT_EQ(result.outputTail, expectedOutput);
    EXPECT_EQ(result.errorTail, expectedError);
  }
}

TEST_F(ProcessTest, OutputOfAFailingToolIsStillDelivered) {
  SeenLines seen;
  RunOptions options = CollectLines(seen);
  options.captureOutput = true;
  const ToolResult result = RunTool(
      WritesPieces(Folder(), {{OutputStream::Output, "partial\n"}, {OutputStream::Error, "reason\n"}},
                   1),
      options);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(result.output, "partial\n");
  EXPECT_EQ(result.errorTail, "reason\n");
  EXPECT_EQ(seen.output, Lines{"partial"});
  EXPECT_EQ(seen.error, Lines{"reason"});
}

// Megabytes on a stream leave exactly its last bytes in the tail, whether or not the output is
// captured; a short stream is its own tail.
TEST_F(ProcessTest, TailsHoldTheLastBytesOfEachStream) {
  const std::string bigOutput = std::string(3000000, 'x') + Sequence(1, 3000);
  const std::string bigError = std::string(3000000, 'x') + Sequence(5001, 8000);
  const struct {
    const char* name;
    std::string output;
    std::string error;
  } cases[] = {
      {"megabytes on both", bigOutput, bigError},
      {"megabytes on error only", "done\n", bigError},
      {"a little on each", "out\n", "err\n"},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ArgumentVector tool =
        WritesPieces(Folder(), {{OutputStream::Output, c.output}, {OutputStream::Error, c.error}});
    for (const bool capture : {false, true}) {
      RunOptions options;
      options.captureOutput = capture;
      const ToolResult result = RunTool(tool, options);
      EXPECT_TRUE(result.Succeeded());
      EXPECT_EQ(result.outputTail, LastBytes(c.output, kOutputTailBytes));
      EXPECT_EQ(result.errorTail, LastBytes(c.error, kErrorTailBytes));
      EXPECT_EQ(result.output, capture ? c.output : "");
    }
  }
}

TEST_F(ProcessTest, CapturedOutputStopsAtTheLimit) {
  const struct {
    const char* name;
    std::size_t printed;
    bool truncated;
  } cases[] = {
      {"a little", 1000, false},
      {"exactly the limit", kMaxCapturedOutput, false},
      {"one byte more", kMaxCapturedOutput + 1, true},
      {"megabytes more", kMaxCapturedOutput + (5u << 20) + 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult result = RunTool(Floods(c.printed), Capturing());
    const std::string whole = FloodText(c.printed);
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(result.outputTruncated, c.truncated);
    ASSERT_EQ(result.output.size(), std::min(c.printed, kMaxCapturedOutput));
    EXPECT_TRUE(result.output == std::string_view(whole).substr(0, kMaxCapturedOutput));
    // The tail goes on to the real end, past what was kept.
    EXPECT_EQ(result.outputTail, LastBytes(whole, kOutputTailBytes));
  }
}

// --- Arguments and how the tool ended -------------------------------------------------------

ArgumentVector AwkwardArguments(const fs::path& marker) {
  const std::string touch = "touch " + marker.string();
  std::string longArgument;
  for (int i = 0; i < 2000; ++i) longArgument += "a b\\\"c\\\\ ";
  return {
      "devices", "", "two  words ", " blanks around ", "\ta\tb\t",
      // Quotes and backslashes, as command lines and shells read them.
      "say \"hi\" \"\"", "\"", "'single'", "back\\\"quote", "back\\\\\\\"quote", "a\\", "a\\\\",
      "C:\\My Files\\", "\\", "\\\\server\\share name\\x", "\\n",
      // What a shell would run.
      "$(" + touch + ")", "`" + touch + "`", "a; " + touch, "a & " + touch, "a | " + touch,
      "> " + marker.string(), "*", "100% %s %n", "%PATH% ^& |",
      "line one\nline two", "a\nb\r\nc",
      // UTF-8: u with umlaut, Japanese, an emoji.
      "Gr\xc3\xbc\xc3\x9f" "e", "caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac \xe8\xaa\x9e",
      "\xf0\x9f\x98\x80 x",
      longArgument,
  };
}

// Every way the tool has of reading its arguments gives back exactly what was sent, and no
// character of one is run by anything.
TEST_F(ProcessTest, EachArgumentReachesTheToolUnchanged) {
  const fs::path marker = Folder() / "created";
  const ArgumentVector all = AwkwardArguments(marker);
  const auto expectEchoed = [&](const ArgumentVector& arguments) {
    const ToolResult result = RunTool(EchoesArguments(Folder(), arguments), Capturing());
    EXPECT_TRUE(result.Succeeded()) << StartFailureText(result);
    EXPECT_EQ(result.errorTail, "");
    for (const ArgumentVector& reading : EchoedArguments(result.output))
      EXPECT_EQ(reading, arguments);
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE("argument " + std::to_string(i));
    expectEchoed({all[i]});
  }
  // Together, so that what one argument ends with cannot run into the next.
  expectEchoed(all);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ProcessTest, ExitStatusIsTheToolsExitCode) {
  std::vector<int> codes = {0, 1, 3, 7, 255};
  for (const int code : ExitCodesBeyondAByte()) codes.push_back(code);
  for (const int code : codes) {
    SCOPED_TRACE(code);
    const ToolResult result = RunTool(WritesPieces(Folder(), {}, code));
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.startFailure, StartFailure::None);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, code);
    EXPECT_EQ(result.signal, 0);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.Succeeded(), code == 0);
  }
}

// --- Tools that cannot be started ----------------------------------------------------------

TEST_F(ProcessTest, ToolThatCannotBeStartedSaysWhy) {
  const fs::path marker = Folder() / "ran";
  for (const StartFailureCase& c : StartFailureCases(Folder(), marker)) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    RunOptions options = Capturing();
    options.onLine = [&](OutputStream, std::string_view) { ++calls; };
    options.onTick = [&] { ++calls; };
    const ToolResult result = RunTool(c.argv, options);
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.exited);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(result.startFailure, c.failure);
    EXPECT_NE(result.startError, 0);
    if (c.text) {
      EXPECT_EQ(StartFailureText(result), *c.text);
    }
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(calls, 0);
  }
  EXPECT_FALSE(fs::exists(marker));
}

// The system's words, as one phrase without the period and line break they come with; a code
// the system has no words for is named by its number.
TEST(StartFailureTextTest, OtherFailuresInTheSystemsWords) {
  for (const SystemWordsCase& c : SystemWordsCases()) {
    SCOPED_TRACE(c.error);
    ToolResult result;
    result.startFailure = StartFailure::Other;
    result.startError = c.error;
    const std::string text = StartFailureText(result);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    if (c.systemHasWords) {
      EXPECT_EQ(text.find("error"), std::string::npos) << text;
    }
    if (c.words) {
      EXPECT_EQ(text, *c.words);
    }
  }
}

// --- A slow reader -------------------------------------------------------------------------

// A reader that takes its time over the lines (a window that shows each) still gets all the
// tool wrote, though the tool ended long before.
TEST_F(ProcessTest, SlowReaderGetsEveryLineOfAToolThatHasEnded) {
  constexpr int kLineCount = 80000;
  Lines seen;
  RunOptions options = Capturing();
  options.onLine = [&](OutputStream stream, std::string_view line) {
    if (stream != OutputStream::Output) return;
    seen.emplace_back(line);
    if (seen.size() % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const ToolResult result = RunTool(PrintsNumberedLinesAtOnce(kLineCount), options);

  EXPECT_TRUE(result.Succeeded()) << result.errorTail;
  EXPECT_FALSE(result.outputCut);
  EXPECT_EQ(result.output.size(), 6u * kLineCount);
  ASSERT_EQ(seen.size(), std::size_t{kLineCount});
  ExpectNumberedLines(seen);
}

// --- Background grandchildren (adb leaves its server running) --------------------------------

// A grandchild that holds the tool's streams and says nothing does not keep the run going, and
// nothing the tool wrote is lost: its last line goes on even without an ending. The grandchild
// is left alone.
TEST_F(ProcessTest, CaptureEndsWhileABackgroundGrandchildRuns) {
  for (const bool holdsOutput : {false, true}) {
    for (const bool lineEnds : {true, false}) {
      SCOPED_TRACE(std::string(holdsOutput ? "holds both streams" : "holds standard error") +
                   (lineEnds ? "" : ", the last line without an ending"));
      StartedPair pair;
      SeenLines seen;
      RunOptions options = CollectLines(seen);
      options.captureOutput = true;
      const ToolResult result = RunTool(LeavesGrandchild(Folder(), holdsOutput, lineEnds), options);
      ASSERT_EQ(seen.output.size(), 1u);
      ASSERT_TRUE(pair.Read(seen.output.front())) << seen.output.front();
      EXPECT_EQ(seen.error, Lines{});
      EXPECT_TRUE(result.Succeeded());
      EXPECT_FALSE(result.outputCut);
      EXPECT_EQ(result.output, seen.output.front() + (lineEnds ? "\n" : ""));
      // Had the run waited for the grandchild, or ended it, it would be gone by now.
      EXPECT_TRUE(pair.grandchild->Running()) << "the grandchild left behind was ended";
    }
  }
}

// Something the tool left behind that never stops writing must not keep the run going either;
// the run says its output was cut, and hands on no line the cut went through.
TEST_F(ProcessTest, RunEndsWhileABackgroundGrandchildKeepsWriting) {
  for (const bool wholeLines : {true, false}) {
    SCOPED_TRACE(wholeLines ? "whole lines" : "a line that never ends");
    StartedPair pair;
    SeenLines seen;
    const ToolResult result =
        RunTool(LeavesChatter(Folder(), wholeLines, 6), CollectLines(seen));
    ASSERT_FALSE(seen.output.empty());
    EXPECT_TRUE(pair.Read(seen.output.front())) << seen.output.front();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, 6);
    EXPECT_TRUE(result.outputCut);
    const Lines leftover(seen.output.begin() + 1, seen.output.end());
    EXPECT_EQ(leftover, Lines(wholeLines ? leftover.size() : 0, "more"));
    if (wholeLines) {
      EXPECT_FALSE(leftover.empty());
    }
  }
}

// --- Progress ticks --------------------------------------------------------------------------

TEST_F(ProcessTest, TicksComeWhileASilentToolRuns) {
  const fs::path done = Folder() / "done";
  int ticksWhileRunning = 0;
  RunOptions options;
  options.onTick = [&] {
    if (!fs::exists(done)) ++ticksWhileRunning;
  };
  const ToolResult result = RunTool(SleepsThenTouches(1000, done), options);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_TRUE(fs::exists(done));
  EXPECT_GE(ticksWhileRunning, 3);
}

// --- Cancelling ------------------------------------------------------------------------------

TEST_F(ProcessTest, CancelEndsTheToolAndWhatItStarted) {
  CancelToken cancel;
  StartedPair pair;
  SeenLines seen;
  RunOptions options = CollectLines(seen);
  options.cancel = &cancel;
  options.onLine = [&, collect = options.onLine](OutputStream stream, std::string_view line) {
    collect(stream, line);
    if (pair.Read(line)) cancel.Cancel();
  };
  const ToolResult result = RunTool(StartsGrandchildAndWaits(Folder()), options);
  ASSERT_TRUE(pair.Known());
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.exitStatus, -1);
  EXPECT_EQ(result.signal, SignalOfACancelledTool());
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(seen.output.size(), 1u);
  // The run waits for the tool itself.
  EXPECT_FALSE(pair.tool->Running());
  EXPECT_TRUE(pair.grandchild->EndsSoon()) << "the grandchild the tool started survived";
}

// One chunk is read per wake-up, so a flood leaves room for the cancel.
TEST_F(ProcessTest, CancelFromAnotherThreadStopsAToolThatNeverStopsWriting) {
  CancelToken cancel;
  std::atomic<long> lines{0};
  std::atomic<std::size_t> bytes{0};
  std::atomic<bool> returned{false};
  RunOptions options = Capturing();
  options.cancel = &cancel;
  options.onLine = [&](OutputStream, std::string_view) { ++lines; };
  options.onOutput = [&](OutputStream, std::string_view piece) { bytes += piece.size(); };
  std::thread stopper([&] {
    while ((lines.load() < 100000 || bytes.load() < (1u << 20)) && !returned.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cancel.Cancel();
  });
  const ToolResult result = RunTool(Floods(std::nullopt), options);
  returned = true;
  stopper.join();

  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.signal, SignalOfACancelledTool());
  EXPECT_GE(lines.load(), 100000);
  EXPECT_GE(bytes.load(), 1u << 20);
  EXPECT_EQ(result.output.substr(0, 60), FloodText(60));
}

TEST_F(ProcessTest, ToolIsNotStartedWhenAlreadyCancelled) {
  const fs::path marker = Folder() / "ran";
  CancelToken cancel;
  cancel.Cancel();
  RunOptions options;
  options.cancel = &cancel;
  const ToolResult result = RunTool(Touches(marker), options);
  EXPECT_FALSE(result.started);
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_FALSE(fs::exists(marker));
  // The same run without the cancel does create it, so the check above means something.
  EXPECT_TRUE(RunTool(Touches(marker)).Succeeded());
  EXPECT_TRUE(fs::exists(marker));
}

// A callback that throws ends the tool and whatever it started before the exception goes on.
TEST_F(ProcessTest, CallbackThatThrowsEndsTheToolAndWhatItStarted) {
  const struct {
    const char* name;
    std::function<void(RunOptions&, StartedPair&)> set;
  } cases[] = {
      {"line",
       [](RunOptions& o, StartedPair& pair) {
         o.onLine = [&pair](OutputStream, std::string_view line) {
           if (pair.Read(line)) throw std::runtime_error("line");
         };
       }},
      {"tick",
       [](RunOptions& o, StartedPair& pair) {
         o.onLine = [&pair](OutputStream, std::string_view line) { pair.Read(line); };
         o.onTick = [&pair] {
           if (pair.Known()) throw std::runtime_error("tick");
         };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartedPair pair;
    RunOptions options;
    c.set(options, pair);
    EXPECT_THROW(RunTool(StartsGrandchildAndWaits(Folder()), options), std::runtime_error);
    ASSERT_TRUE(pair.Known());
    EXPECT_FALSE(pair.tool->Running());
    EXPECT_TRUE(pair.grandchild->EndsSoon());
  }
}

// --- Several at once, and clean-up ------------------------------------------------------------

TEST_F(ProcessTest, RunsOnSeveralThreadsAtOnceKeepTheirOutputApart) {
  constexpr int kThreads = 4;
  constexpr int kRunsEach = 5;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int run = 0; run < kRunsEach; ++run) {
        const int first = t * 100000 + run * 1000;
        const std::string numbers = Sequence(first, first + 20000);
        const std::size_t floodSize = 300000 + 1000 * t + run;
        Lines lines;
        RunOptions options = Capturing();
        options.onLine = [&](OutputStream stream, std::string_view line) {
          if (stream == OutputStream::Output) lines.emplace_back(line);
        };
        const ToolResult result = RunTool(
            WritesPieces(Folder(), {{OutputStream::Output, numbers},
                                    {OutputStream::Error, std::to_string(first) + "\n"}},
                         t),
            options);
        const ToolResult flood = RunTool(Floods(floodSize), Capturing());
        std::string wrong;
        if (!result.exited || result.exitStatus != t)
          wrong += " ended " + std::to_string(result.exited) + "/" + std::to_string(result.exitStatus) + " started " + std::to_string(result.started) + " errno " + std::to_string(result.startError) + " signal " + std::to_string(result.signal);
        if (result.output != numbers)
          wrong += " output of " + std::to_string(result.output.size()) + " bytes, not " +
                   std::to_string(numbers.size());
        if (lines.size() != 20001) wrong += " " + std::to_string(lines.size()) + " lines";
        if (result.errorTail != std::to_string(first) + "\n")
          wrong += " error tail \"" + result.errorTail + "\"";
        if (!flood.Succeeded())
          wrong += " flood ended " + std::to_string(flood.exited) + "/" + std::to_string(flood.exitStatus) + " signal " + std::to_string(flood.signal);
        else if (flood.output != FloodText(floodSize))
          wrong += " flood of " + std::to_string(flood.output.size()) + " bytes, not " +
                   std::to_string(floodSize);
        if (result.outputCut || flood.outputCut) wrong += " output cut";
        if (!wrong.empty()) failures[t] += "run " + std::to_string(run) + ":" + wrong + "; ";
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

TEST_F(ProcessTest, LeavesNothingBehind) {
  const auto series = [&] {
    EXPECT_TRUE(RunTool(WritesPieces(Folder(), {{OutputStream::Output, "x"}}), Capturing())
                    .Succeeded());
    EXPECT_TRUE(RunTool(WritesPieces(Folder(), {})).Succeeded());
    EXPECT_FALSE(RunTool({(Folder() / "missing").string()}).started);
    // The tool is still writing when the reader gives up.
    RunOptions lineThrows;
    lineThrows.onLine = [](OutputStream, std::string_view) {
      throw std::runtime_error("reader gives up");
    };
    EXPECT_THROW(RunTool(Floods(400000), lineThrows), std::runtime_error);
    RunOptions outputThrows;
    outputThrows.onOutput = [](OutputStream, std::string_view) {
      throw std::runtime_error("reader gives up");
    };
    EXPECT_THROW(RunTool(Floods(100000000), outputThrows), std::runtime_error);
    RunOptions tickThrows;
    tickThrows.onTick = [] { throw std::runtime_error("tick gives up"); };
    EXPECT_THROW(RunTool(SleepsThenTouches(60000, Folder() / "slept"), tickThrows),
                 std::runtime_error);
    CancelToken cancel;
    RunOptions cancelling;
    cancelling.cancel = &cancel;
    cancelling.onTick = [&] { cancel.Cancel(); };
    EXPECT_TRUE(RunTool(SleepsThenTouches(60000, Folder() / "slept"), cancelling).cancelled);
    EXPECT_FALSE(RunTool(SleepsThenTouches(60000, Folder() / "slept"), cancelling).started);
  };
  ExpectNothingLeftBehind(series);
}

}  // namespace
}  // namespace Vorda::Platform
