// What RunPipeline does the same on every system, written once: the Linux unit tests and the
// Windows ones (under Wine) both build this file, each with its own way of making the tools
// (support/process_children.h).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/process_children.h"
#include "support/run_options.h"
#include "support/temporary_folder.h"

namespace Vorda::Platform {
namespace {

namespace fs = std::filesystem;
using namespace VordaTest;

// Bytes of every value, in an order no shift or loss keeps: a piece lost, doubled or swapped
// shows anywhere in them. CR, LF and Ctrl+Z among them would show a text-mode translation.
std::string RandomBytes(std::size_t count) {
  std::mt19937 random(20261217);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

// Cancels a pipeline that would otherwise never end (a tool blocked for good on a pipe), so
// that the fault shows as a failed test instead of a hung one: the test expects no cancel. A
// pipeline that ends by itself never meets it.
class HangGuard {
public:
  HangGuard()
      : m_thread([this] {
          std::unique_lock lock(m_mutex);
          if (!m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_over; }))
            m_cancel.Cancel();
        }) {}
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
  ~HangGuard() {
    {
      const std::lock_guard lock(m_mutex);
      m_over = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }

  const CancelToken* Token() const { return &m_cancel; }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_over = false;
  CancelToken m_cancel;
  std::thread m_thread;
};

void ExpectNotStarted(const ToolResult& result) {
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.startFailure, StartFailure::None);
  EXPECT_FALSE(result.exited);
  EXPECT_FALSE(result.cancelled);
  EXPECT_FALSE(result.Succeeded());
}

// Ended by the cancel. A writer may meet its reader's end a moment before its own: ending by
// the broken pipe then is as good, when `mayEndByBrokenPipe`.
void ExpectCancelledWhileRunning(const ToolResult& result, bool mayEndByBrokenPipe = false) {
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.Succeeded());
  if (mayEndByBrokenPipe && EndedByBrokenPipe(result)) return;
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.exitStatus, -1);
  EXPECT_EQ(result.signal, SignalOfACancelledTool());
}

class PipelineTest : public testing::Test {
protected:
  const fs::path& Folder() const { return m_folder.Path(); }

private:
  TemporaryFolder m_folder;
};

// --- What goes through the pipe, and what we read ---------------------------------------------

// Megabytes of any bytes reach the second exactly as the first wrote them; nothing of the
// first's standard output reaches us, though its options ask to capture and see it.
TEST_F(PipelineTest, BytesPassWholeAndInOrder) {
  const std::string bytes = RandomBytes((5u << 20) + 7);
  const HangGuard guard;
  std::size_t firstOutputSeen = 0;
  RunOptions firstOptions = Capturing();
  firstOptions.cancel = guard.Token();
  firstOptions.onOutput = [&](OutputStream stream, std::string_view piece) {
    if (stream == OutputStream::Output) firstOutputSeen += piece.size();
  };
  const PipelineResult result = RunPipeline(
      WritesPieces(Folder(), {{OutputStream::Error, "reading\n"},
                              {OutputStream::Output, bytes},
                              {OutputStream::Error, "done\n"}}),
      firstOptions, TakesInput(Folder(), kAllInput, true, {}), Capturing());

  EXPECT_TRUE(result.first.Succeeded()) << result.first.errorTail;
  EXPECT_TRUE(result.second.Succeeded()) << result.second.errorTail;
  ASSERT_EQ(result.second.output.size(), bytes.size());
  EXPECT_TRUE(result.second.output == bytes) << "the bytes arrived changed or out of order";
  EXPECT_TRUE(result.second.outputTail == LastBytes(bytes, kOutputTailBytes));
  EXPECT_EQ(result.first.output, "");
  EXPECT_EQ(result.first.outputTail, "");
  EXPECT_EQ(firstOutputSeen, 0u);
  EXPECT_EQ(result.first.errorTail, "reading\ndone\n");
  EXPECT_EQ(result.second.errorTail, "");
}

// Progress lines (CR-ended, as ffmpeg writes them) of each tool's standard error go to that
// tool's own onLine; the first's standard output goes to nobody's.
TEST_F(PipelineTest, EachToolsLinesReachItsOwnOnLine) {
  SeenLines first;
  SeenLines second;
  const PipelineResult result = RunPipeline(
      WritesPieces(Folder(), {{OutputStream::Error, "frame 1\r"},
                              {OutputStream::Output, "frames\nmore frames\n"},
                              {OutputStream::Error, "frame 2\rframe 3\n", true}}),
      CollectLines(first),
      TakesInput(Folder(), kAllInput, false,
                 {{OutputStream::Error, "encoded 1\r"},
                  {OutputStream::Output, "film written\n"},
                  {OutputStream::Error, "encoded 2\n", true}}),
      CollectLines(second));

  EXPECT_TRUE(result.first.Succeeded());
  EXPECT_TRUE(result.second.Succeeded());
  EXPECT_EQ(first.output, Lines{});
  EXPECT_EQ(first.error, (Lines{"frame 1", "frame 2", "frame 3"}));
  EXPECT_EQ(second.output, Lines{"film written"});
  EXPECT_EQ(second.error, (Lines{"encoded 1", "encoded 2"}));
  EXPECT_EQ(result.first.errorTail, "frame 1\rframe 2\rframe 3\n");
  EXPECT_EQ(result.second.errorTail, "encoded 1\rencoded 2\n");
}

// --- One tool ends before the other ------------------------------------------------------------

// A second that stops reading (an encoder that gave up) ends a first that would otherwise write
// for ever; each result tells its own story.
TEST_F(PipelineTest, SecondThatStopsReadingEndsTheFirst) {
  const std::string words = "Invalid data found when processing input\n";
  const struct {
    const char* name;
    std::uint64_t read;
  } cases[] = {
      {"exits at once", 0},
      {"reads a megabyte first", 1u << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HangGuard guard;
    RunOptions firstOptions;
    firstOptions.cancel = guard.Token();
    const PipelineResult result =
        RunPipeline(Floods(std::nullopt), firstOptions,
                    TakesInput(Folder(), c.read, false, {{OutputStream::Error, words}}, 3), {});

    EXPECT_FALSE(result.first.cancelled) << "the first was still writing";
    EXPECT_TRUE(EndedByBrokenPipe(result.first))
        << "exited " << result.first.exited << " status " << result.first.exitStatus
        << " signal " << result.first.signal;
    EXPECT_EQ(result.first.errorTail, "");
    EXPECT_TRUE(result.second.started);
    EXPECT_FALSE(result.second.cancelled);
    EXPECT_TRUE(result.second.exited);
    EXPECT_EQ(result.second.exitStatus, 3);
    EXPECT_EQ(result.second.errorTail, words);
  }
}

// However the first ends, the second meets the end of its input (it would otherwise wait for
// ever) with all the first wrote before, and the first's failure is its own.
TEST_F(PipelineTest, SecondMeetsTheEndOfInputWhenTheFirstEnds) {
  const std::string megabytes = RandomBytes(3u << 20);
  const struct {
    const char* name;
    std::string output;
    std::string words;
    int exitCode;
  } cases[] = {
      {"succeeds", "all frames\n", "", 0},
      {"fails part-way", "half the frames", "cannot read part 2\n", 2},
      {"fails at once", "", "no frames\n", 1},
      {"fails after megabytes", megabytes, "cannot read part 9\n", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HangGuard guard;
    RunOptions secondOptions = Capturing();
    secondOptions.cancel = guard.Token();
    const PipelineResult result = RunPipeline(
        WritesPieces(Folder(),
                     {{OutputStream::Output, c.output}, {OutputStream::Error, c.words}},
                     c.exitCode),
        {},
        TakesInput(Folder(), kAllInput, true, {{OutputStream::Error, "end of input\n"}}),
        secondOptions);

    EXPECT_FALSE(result.second.cancelled) << "the second never met the end of its input";
    EXPECT_TRUE(result.second.Succeeded());
    EXPECT_TRUE(result.second.output == c.output);
    EXPECT_EQ(result.second.errorTail, "end of input\n");
    EXPECT_TRUE(result.first.started);
    EXPECT_FALSE(result.first.cancelled);
    EXPECT_TRUE(result.first.exited);
    EXPECT_EQ(result.first.exitStatus, c.exitCode);
    EXPECT_EQ(result.first.errorTail, c.words);
  }
}

// --- Tools that cannot be started ----------------------------------------------------------

// Either tool that cannot be started says why in its own result; the other one does not run.
TEST_F(PipelineTest, ToolThatCannotBeStartedSaysWhyAndTheOtherDoesNotRun) {
  const fs::path marker = Folder() / "ran";
  const fs::path otherRan = Folder() / "other ran";
  fs::create_directory(Folder() / "cases");
  int calls = 0;
  RunOptions counting;
  counting.onLine = [&](OutputStream, std::string_view) { ++calls; };
  counting.onTick = [&] { ++calls; };
  const auto expectFailure = [&](const ToolResult& result, const StartFailureCase& c) {
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.startFailure, c.failure);
    EXPECT_NE(result.startError, 0);
    if (c.text) {
      EXPECT_EQ(StartFailureText(result), *c.text);
    }
  };
  for (const StartFailureCase& c : StartFailureCases(Folder() / "cases", marker)) {
    SCOPED_TRACE(c.name);
    {
      SCOPED_TRACE("the first cannot be started");
      const PipelineResult result = RunPipeline(c.argv, counting, Touches(otherRan), counting);
      expectFailure(result.first, c);
      ExpectNotStarted(result.second);
    }
    {
      SCOPED_TRACE("the second cannot be started");
      // A first that ran on would still be running when the call returns.
      const PipelineResult result = RunPipeline(
          SleepsThenTouches(60000, otherRan), counting, c.argv, counting);
      expectFailure(result.second, c);
      ExpectNotStarted(result.first);
    }
  }
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(otherRan));
  EXPECT_FALSE(ChildLeftUncollected()) << "a tool was left running or uncollected";
}

// --- Cancelling ------------------------------------------------------------------------------

// One cancel, in the options of either tool, ends both and whatever they started, while the
// bytes flow or while one of them waits.
TEST_F(PipelineTest, CancelOfEitherEndsBothAndWhatTheyStarted) {
  const struct {
    const char* name;
    ArgumentVector first;
    ArgumentVector second;
    bool startsGrandchild;  // names it on the second's output; else the cancel comes mid-flood
  } cases[] = {
      {"bytes flowing", Floods(std::nullopt), TakesInput(Folder(), kAllInput, true, {}), false},
      {"the first has started a grandchild", StartsGrandchildAndWaits(Folder()),
       TakesInput(Folder(), kAllInput, true, {}), true},
      {"the second has started a grandchild and reads nothing", Floods(std::nullopt),
       StartsGrandchildAndWaits(Folder()), true},
  };
  for (const auto& c : cases) {
    for (const bool inFirst : {true, false}) {
      SCOPED_TRACE(std::string(c.name) +
                   (inFirst ? ", the first's cancel" : ", the second's cancel"));
      CancelToken cancel;
      StartedPair pair;
      std::size_t secondOutput = 0;
      RunOptions firstOptions;
      RunOptions secondOptions;
      (inFirst ? firstOptions : secondOptions).cancel = &cancel;
      secondOptions.onOutput = [&](OutputStream stream, std::string_view piece) {
        if (stream == OutputStream::Output) secondOutput += piece.size();
        if (!c.startsGrandchild && secondOutput >= (1u << 20)) cancel.Cancel();
      };
      secondOptions.onLine = [&](OutputStream, std::string_view line) {
        if (c.startsGrandchild && pair.Read(line)) cancel.Cancel();
      };
      const PipelineResult result = RunPipeline(c.first, firstOptions, c.second, secondOptions);

      ASSERT_TRUE(cancel.IsCancelled());
      ExpectCancelledWhileRunning(result.first, true);
      ExpectCancelledWhileRunning(result.second);
      if (c.startsGrandchild) {
        ASSERT_TRUE(pair.Known());
        EXPECT_FALSE(pair.tool->Running());
        EXPECT_TRUE(pair.grandchild->EndsSoon()) << "the grandchild survived";
      } else {
        EXPECT_GE(secondOutput, 1u << 20);
      }
    }
  }
  EXPECT_FALSE(ChildLeftUncollected());
}

TEST_F(PipelineTest, NeitherStartsWhenAlreadyCancelled) {
  const fs::path firstRan = Folder() / "first ran";
  const fs::path secondRan = Folder() / "second ran";
  for (const bool inFirst : {true, false}) {
    SCOPED_TRACE(inFirst ? "the first's cancel" : "the second's cancel");
    CancelToken cancel;
    cancel.Cancel();
    RunOptions firstOptions;
    RunOptions secondOptions;
    (inFirst ? firstOptions : secondOptions).cancel = &cancel;
    const PipelineResult result =
        RunPipeline(Touches(firstRan), firstOptions, Touches(secondRan), secondOptions);
    for (const ToolResult* tool : {&result.first, &result.second}) {
      EXPECT_FALSE(tool->started);
      EXPECT_TRUE(tool->cancelled);
      EXPECT_FALSE(tool->Succeeded());
    }
    EXPECT_FALSE(fs::exists(firstRan));
    EXPECT_FALSE(fs::exists(secondRan));
  }
  // The same pipeline without the cancel does run both, so the checks above mean something.
  const PipelineResult result = RunPipeline(Touches(firstRan), {}, Touches(secondRan), {});
  EXPECT_TRUE(result.first.Succeeded());
  EXPECT_TRUE(result.second.Succeeded());
  EXPECT_TRUE(fs::exists(firstRan));
  EXPECT_TRUE(fs::exists(secondRan));
}

// --- Ticks and callbacks ---------------------------------------------------------------------

TEST_F(PipelineTest, TicksReachBothToolsWhileTheyRun) {
  const fs::path done = Folder() / "done";
  int firstTicks = 0;
  int secondTicks = 0;
  RunOptions firstOptions;
  RunOptions secondOptions;
  firstOptions.onTick = [&] {
    if (!fs::exists(done)) ++firstTicks;
  };
  secondOptions.onTick = [&] {
    if (!fs::exists(done)) ++secondTicks;
  };
  const PipelineResult result =
      RunPipeline(SleepsThenTouches(1000, done), firstOptions,
                  TakesInput(Folder(), kAllInput, false, {}), secondOptions);
  EXPECT_TRUE(result.first.Succeeded());
  EXPECT_TRUE(result.second.Succeeded());
  EXPECT_GE(firstTicks, 3);
  EXPECT_GE(secondTicks, 3);
}

// A callback of either tool that throws ends both, and what they started, before the exception
// goes on.
TEST_F(PipelineTest, CallbackThatThrowsEndsBoth) {
  const struct {
    const char* name;
    bool firstStartsGrandchild;
    bool firstThrows;  // from its tick, once the grandchild is known; else the second's line
  } cases[] = {
      {"the second's line, the first's grandchild", true, false},
      {"the first's tick, the second's grandchild", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartedPair pair;
    RunOptions firstOptions;
    RunOptions secondOptions;
    secondOptions.onLine = [&](OutputStream, std::string_view line) {
      if (pair.Read(line) && !c.firstThrows) throw std::runtime_error("line");
    };
    if (c.firstThrows) {
      firstOptions.onTick = [&] {
        if (pair.Known()) throw std::runtime_error("tick");
      };
    }
    const ArgumentVector first = c.firstStartsGrandchild ? StartsGrandchildAndWaits(Folder())
                                                         : Floods(std::nullopt);
    const ArgumentVector second = c.firstStartsGrandchild
                                      ? TakesInput(Folder(), kAllInput, true, {})
                                      : StartsGrandchildAndWaits(Folder());
    EXPECT_THROW(RunPipeline(first, firstOptions, second, secondOptions), std::runtime_error);
    ASSERT_TRUE(pair.Known());
    EXPECT_FALSE(pair.tool->Running());
    EXPECT_TRUE(pair.grandchild->EndsSoon());
  }
  EXPECT_FALSE(ChildLeftUncollected());
}

// --- Clean-up ----------------------------------------------------------------------------------

// How a tool of a pipeline ended, for a failure's report.
std::string Told(const ToolResult& result) {
  return "started " + std::to_string(result.started) + ", exited " +
         std::to_string(result.exited) + " with " + std::to_string(result.exitStatus) +
         ", signal " + std::to_string(result.signal) + ", error tail \"" + result.errorTail +
         "\"";
}

TEST_F(PipelineTest, LeavesNothingBehind) {
  const ArgumentVector copies = TakesInput(Folder(), kAllInput, true, {});
  const ArgumentVector missing{(Folder() / "missing").string()};
  const auto series = [&] {
    EXPECT_TRUE(RunPipeline(WritesPieces(Folder(), {{OutputStream::Output, "x"}}), {}, copies,
                            Capturing())
                    .second.Succeeded());
    EXPECT_FALSE(RunPipeline(missing, {}, copies, {}).first.started);
    EXPECT_FALSE(RunPipeline(Floods(std::nullopt), {}, missing, {}).second.started);
    EXPECT_TRUE(EndedByBrokenPipe(
        RunPipeline(Floods(std::nullopt), {}, TakesInput(Folder(), 0, false, {}, 1), {}).first));
    CancelToken cancel;
    RunOptions cancelling;
    cancelling.cancel = &cancel;
    cancelling.onTick = [&] { cancel.Cancel(); };
    EXPECT_TRUE(RunPipeline(Floods(std::nullopt), cancelling, copies, {}).second.cancelled);
    RunOptions lineThrows;
    lineThrows.onLine = [](OutputStream, std::string_view) {
      throw std::runtime_error("reader gives up");
    };
    try {
      const PipelineResult ran = RunPipeline(Floods(std::nullopt), {}, copies, lineThrows);
      ADD_FAILURE() << "the reader's exception did not come through: " << Told(ran.first)
                    << " | " << Told(ran.second);
    } catch (const std::runtime_error&) {
    }
  };
  ExpectNothingLeftBehind(series);
}

}  // namespace
}  // namespace Vorda::Platform
