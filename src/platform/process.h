#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Starting tools. Programs are started directly from an argument vector, never through a
// command interpreter, so no character of an argument is interpreted on this machine.
// This is the only place that starts processes.

namespace Vorda::Platform {

using ArgumentVector = std::vector<std::string>;

// The operator's "stop": set on one thread (the window's), seen by the thread that waits for
// the tool, which then ends the tool and everything it started.
class CancelToken {
public:
  void Cancel() noexcept { m_cancelled.store(true); }
  bool IsCancelled() const noexcept { return m_cancelled.load(); }
  // For work that looks at the flag itself between steps (the merge, after every frame).
  const std::atomic<bool>& Flag() const noexcept { return m_cancelled; }

private:
  std::atomic<bool> m_cancelled{false};
};

enum class OutputStream { Output, Error };

struct RunOptions {
  // Keep the tool's standard output in ToolResult::output (at most kMaxCapturedOutput bytes).
  bool captureOutput = false;
  // Called on the waiting thread for every line as it arrives, on either stream. A line ends
  // at a line feed or a carriage return (progress lines are rewritten with CR); the ending is
  // not passed on, nor are the empty lines between a CR and an LF. A line longer than
  // kMaxLineLength is passed on in pieces. A last line without an ending is passed on, unless
  // the output was cut (ToolResult::outputCut): then it is dropped, as the front of a line
  // whose end never came.
  std::function<void(OutputStream, std::string_view)> onLine;
  // Called on the waiting thread with every piece of either stream as it was read, for output
  // that is not made of lines (adb's track-devices frames its lists with a length).
  std::function<void(OutputStream, std::string_view)> onOutput;
  // Called on the waiting thread about every kTickMilliseconds while the tool runs, for
  // progress that is measured rather than printed (a file that grows).
  std::function<void()> onTick;
  // When set and cancelled, the tool and its process group are ended: a polite signal first,
  // a hard one kGraceMilliseconds later; once the tool has gone, whatever is left in its group
  // gets the hard one at once. A token cancelled before the call starts nothing (started
  // stays false, cancelled is true). A cancel that comes after the tool ended by itself only
  // stops the wait for its output; the result is the tool's own. On Windows, which has no
  // polite stop for a windowless tool, the tool's Job object is ended at once instead.
  const CancelToken* cancel = nullptr;
};

inline constexpr std::size_t kMaxCapturedOutput = 16u << 20;
inline constexpr std::size_t kErrorTailBytes = 4096;
inline constexpr std::size_t kOutputTailBytes = 4096;
inline constexpr std::size_t kMaxLineLength = 4096;
inline constexpr int kTickMilliseconds = 100;
inline constexpr int kGraceMilliseconds = 2000;

// CommandTooLong: the system refused the arguments as too long (E2BIG); the tool may well be
// there, and a message must not send the operator looking for it.
enum class StartFailure { None, NotFound, NotExecutable, CommandTooLong, Other };
inline constexpr std::string_view kCommandTooLongText =
    "its command line is longer than this computer lets a program have";

struct ToolResult {
  bool started = false;
  StartFailure startFailure = StartFailure::None;
  int startError = 0;  // errno of the failed start
  bool exited = false;  // ended by itself through exit(); exitStatus holds its status
  int exitStatus = -1;
  int signal = 0;  // the signal that ended it, when it did not exit
  bool cancelled = false;  // ended because the cancel token was set
  std::string output;  // standard output, when captured; cut at kMaxCapturedOutput
  bool outputTruncated = false;
  // The reading stopped with the streams still open and output still coming: something the
  // tool left running was writing to them (see RunTool), or a cancel came after the tool had
  // ended by itself but before all it wrote had been read. What was read of either stream is
  // then not all there was, and a line whose end had not come is not passed to onLine. Not
  // set for a tool that was cancelled while it ran.
  bool outputCut = false;
  std::string outputTail;  // the last kOutputTailBytes of standard output
  std::string errorTail;  // the last kErrorTailBytes of standard error

  bool Succeeded() const { return started && !cancelled && exited && exitStatus == 0; }
};

// Runs argv[0] (a path; the search path is not consulted) with the remaining arguments,
// standard input from the null device, and waits until it has ended and both its output
// streams are closed. A background process the tool left may keep them open (it is left
// running): then everything the tool itself wrote is still read, however slow onLine is, and
// after that only until the streams have been quiet for a moment, never more than
// kGraceMilliseconds (output still coming then is cut: ToolResult::outputCut). The tool runs
// in a process group of its own, so a cancel reaches whatever it started. Never leaves a
// zombie; if onLine or onTick throws, the tool's group is killed and the tool collected before
// the exception goes on. Safe to call on several threads at once.
ToolResult RunTool(const ArgumentVector& argv, const RunOptions& options = {});

// Two tools run at once, joined as a shell joins them with "|": the first's standard output is
// the second's standard input.
struct PipelineResult {
  ToolResult first;
  ToolResult second;
};

// Runs `first` and `second` as RunTool runs one tool, with the first's standard output going
// straight into the second's standard input: the bytes pass from one to the other through a
// pipe between them, never through this process. The first's standard input is the null device.
// What is read of each tool goes to its own options and result: the first's standard error as
// RunTool reads it (onLine, onOutput, errorTail), but nothing of its standard output (its
// `output` and `outputTail` stay empty, captureOutput has nothing to keep); the second's
// standard output and error both as RunTool reads them.
// Each tool's start failure, exit status, signal and tails are its own, so a caller can tell
// which one failed and in whose words. A second that stops reading makes the first's next
// write fail: on POSIX the first ends by SIGPIPE, on Windows its write fails (most programs
// then exit with an error). A first that ends, whatever way, leaves the second at the end of
// its input.
// When either cannot be started, neither runs: the other's result has started false and no
// startFailure (on POSIX, which cannot hold a started program back, it may have been started
// and is then ended at once, before anybody waits for it). A failure to make the pipe between
// them is both tools' start failure.
// The cancel token of either options, when cancelled, ends both as RunTool ends its tool (POSIX:
// each its own process group, the polite signal then the hard one; Windows: their common Job
// object at once); a tool that had already ended by itself keeps its own result. Each
// options' onTick is called while its tool is watched. Returns once both have ended and their
// streams are read as RunTool would; never leaves a zombie, and if a callback throws, both are
// ended and collected before the exception goes on. Safe to call on several threads at once.
PipelineResult RunPipeline(const ArgumentVector& first, const RunOptions& firstOptions,
                           const ArgumentVector& second, const RunOptions& secondOptions);

// "no such file", "not executable", "its command line is longer than this computer lets a
// program have", or the system's words for startError.
std::string StartFailureText(const ToolResult& result);

}  // namespace Vorda::Platform
