#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

// The tools the process tests of both systems run, each made the way its system allows: on
// Linux small /bin/sh scripts written into the test's folder (or a program such as yes), on
// Windows process_child.exe with the matching mode. The tests themselves
// (tests/unit/process_shared_test.cpp) are written once against these.
//
// A tool that starts a grandchild names both with a line "pids TOOL GRANDCHILD" on standard
// output, so a test can watch them (see StartedPair).

namespace VordaTest {

using Vorda::Platform::ArgumentVector;
using Vorda::Platform::OutputStream;
using Vorda::Platform::StartFailure;

// Bytes the tool writes on one stream; a pause first lets the reader take all that came before.
struct Piece {
  OutputStream stream = OutputStream::Output;
  std::string bytes;
  bool pauseFirst = false;
};

// Writes the pieces in order, then exits with exitCode. Pieces of any size and any bytes; they
// are kept in files in folder.
ArgumentVector WritesPieces(const std::filesystem::path& folder, const std::vector<Piece>& pieces,
                            int exitCode = 0);

// Takes `count` bytes of its standard input (or all of it, up to its end, with kAllInput) and
// copies them to standard output when `copies`, else throws them away; then writes the pieces
// and exits with exitCode, as WritesPieces. The reading end of a pipeline.
inline constexpr std::uint64_t kAllInput = ~std::uint64_t{0};
ArgumentVector TakesInput(const std::filesystem::path& folder, std::uint64_t count, bool copies,
                          const std::vector<Piece>& pieces, int exitCode = 0);

// Whether the tool ended because the reader of its standard output went away while it wrote:
// on POSIX by SIGPIPE, on Windows by the failing write (the Windows tools exit then).
bool EndedByBrokenPipe(const Vorda::Platform::ToolResult& result);

// Writes back each argument it was given (EchoedArguments reads what it wrote).
ArgumentVector EchoesArguments(const std::filesystem::path& folder,
                               const ArgumentVector& arguments);
// The arguments an echoing tool says it received: one list for every way the system has of
// reading them (Windows has two: the C runtime's and CommandLineToArgvW's).
std::vector<ArgumentVector> EchoedArguments(const std::string& output);

// FloodText(count) on standard output; without a count it never stops.
ArgumentVector Floods(std::optional<std::uint64_t> count);
// What a flood writes: the line "abcdefghijklmnopqrstuvwxy" over and over.
std::string FloodText(std::size_t count);

// Writes nothing, sleeps, then creates the file `afterwards`.
ArgumentVector SleepsThenTouches(int milliseconds, const std::filesystem::path& afterwards);
// Creates the file.
ArgumentVector Touches(const std::filesystem::path& file);

// Writes count numbered lines ("00001" on) all at once and ends at once: they wait in the pipe
// for the reader long after the tool has gone.
ArgumentVector PrintsNumberedLinesAtOnce(int count);

// Starts a grandchild that sleeps a minute holding the tool's streams, names them, and waits.
ArgumentVector StartsGrandchildAndWaits(const std::filesystem::path& folder);
// Starts a grandchild that sleeps a minute holding standard error (and standard output too,
// when holdsOutput), names them (a line without its ending unless lineEnds), and exits.
ArgumentVector LeavesGrandchild(const std::filesystem::path& folder, bool holdsOutput,
                                bool lineEnds);
// Starts a grandchild that keeps writing for a minute (lines "more", or when not wholeLines
// "never ends" and dots with no ending), names them, and exits with exitCode.
ArgumentVector LeavesChatter(const std::filesystem::path& folder, bool wholeLines, int exitCode);

// Exit codes only this system can give, beyond the byte every system has.
std::vector<int> ExitCodesBeyondAByte();

// The ToolResult::signal of a tool that was cancelled while it ran.
int SignalOfACancelledTool();

// A process the test watches by its id; it is ended, if still running, when the watch ends.
class WatchedProcess {
public:
  virtual ~WatchedProcess() = default;
  virtual bool Running() const = 0;
  // Ending takes a moment; the limit is only there so a survivor fails the test instead of
  // hanging it.
  virtual bool EndsSoon() const = 0;
};
std::unique_ptr<WatchedProcess> Watch(std::uint32_t id);

// The tool and the grandchild it started, from its line "pids TOOL GRANDCHILD". Watched as
// soon as the line arrives, while both surely run.
struct StartedPair {
  std::unique_ptr<WatchedProcess> tool;
  std::unique_ptr<WatchedProcess> grandchild;

  bool Read(std::string_view line);
  bool Known() const { return tool && grandchild; }
};

struct StartFailureCase {
  std::string name;
  ArgumentVector argv;
  StartFailure failure;
  // StartFailureText's words, where the system's own are known for sure.
  std::optional<std::string> text;
};

// Program paths and argument vectors that cannot be started on this system. A tool that did
// start would create `marker`.
std::vector<StartFailureCase> StartFailureCases(const std::filesystem::path& folder,
                                                const std::filesystem::path& marker);

struct SystemWordsCase {
  int error;
  std::optional<std::string> words;  // exact, where they are the same everywhere
  bool systemHasWords;  // false for a code the system has no words for
};
std::vector<SystemWordsCase> SystemWordsCases();

// What this process holds open that a run could leave behind: descriptors or handles.
int OpenResourceCount();
// Windows opens handles of its own on the first use of pipes and processes, and keeps them.
bool FirstRunKeepsResources();
// A child started and never collected (there is no such thing on Windows).
bool ChildLeftUncollected();
// Runs the series twice: the second run leaves exactly what the first left open (the first
// too, where the system keeps nothing of its own), and no child is left uncollected.
void ExpectNothingLeftBehind(const std::function<void()>& series);

}  // namespace VordaTest
