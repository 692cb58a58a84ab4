#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process_output.h"

extern char** environ;

namespace Vorda::Platform {

namespace {

using Clock = ProcessClock;
using Milliseconds = std::chrono::milliseconds;

constexpr std::size_t kReadChunkSize = 64 * 1024;
constexpr Milliseconds kTick{kTickMilliseconds};
constexpr Milliseconds kGrace{kGraceMilliseconds};
// A tool's standard input that is no pipe: the null device.
constexpr int kNullInput = -1;
// The pipe between the tools of a pipeline holds this much, when the system allows it: frames
// of a film are a few hundred kilobytes each, and a pipe that holds one whole lets the writer
// and the reader each go on without waiting for the other's every step.
constexpr int kJoiningPipeBytes = 1 << 20;

class Descriptor {
public:
  Descriptor() = default;
  explicit Descriptor(int fd) : m_fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  int Get() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }

  void Reset(int fd) {
    Close();
    m_fd = fd;
  }

  void Close() {
    // close() is not retried on EINTR: on Linux the descriptor is gone either way, and a
    // retry could close a descriptor another thread has just been given.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

private:
  int m_fd = -1;
};

class SpawnFileActions {
public:
  SpawnFileActions() { m_error = posix_spawn_file_actions_init(&m_actions); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  ~SpawnFileActions() {
    if (m_error == 0) posix_spawn_file_actions_destroy(&m_actions);
  }

  int Error() const { return m_error; }
  posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
  posix_spawn_file_actions_t m_actions;
  int m_error = 0;
};

class SpawnAttributes {
public:
  SpawnAttributes() { m_error = posix_spawnattr_init(&m_attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() {
    if (m_error == 0) posix_spawnattr_destroy(&m_attributes);
  }

  int Error() const { return m_error; }
  posix_spawnattr_t* Get() { return &m_attributes; }

private:
  posix_spawnattr_t m_attributes;
  int m_error = 0;
};

// The tool must not inherit what this process has done to its signals: a blocked signal
// (GUI toolkits block some in their threads) or an ignored SIGPIPE would change how the
// tool behaves when, for instance, the reader of its output goes away.
// A process group of its own lets a cancel reach whatever the tool starts (ffmpeg helpers, a
// shell's children) with one signal, and keeps a terminal's Ctrl+C meant for us off the tool.
int PrepareAttributes(SpawnAttributes& attributes) {
  sigset_t noSignals;
  sigset_t defaultSignals;
  sigemptyset(&noSignals);
  sigemptyset(&defaultSignals);
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
    sigaddset(&defaultSignals, signal);
  if (const int error = posix_spawnattr_setsigmask(attributes.Get(), &noSignals)) return error;
  if (const int error = posix_spawnattr_setsigdefault(attributes.Get(), &defaultSignals))
    return error;
  if (const int error = posix_spawnattr_setpgroup(attributes.Get(), 0)) return error;
  return posix_spawnattr_setflags(
      attributes.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

// What a tool's three standard descriptors are made of: ours, open above standard error.
struct StandardDescriptors {
  int input = kNullInput;
  int output = -1;
  int error = -1;
};

// Standard input comes from the null device, unless it is a pipe from another tool, so a tool
// that asks a question cannot wait for an answer nobody will type. Descriptors 3 and up are
// closed: adb leaves a server running in the background, and any descriptor it kept (a pipe of
// another tool started at the same moment on another thread) would stay open as long as that
// server lives.
int PrepareDescriptors(SpawnFileActions& actions, const StandardDescriptors& standard) {
  if (standard.input == kNullInput) {
    if (const int error = posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO,
                                                           "/dev/null", O_RDONLY, 0))
      return error;
  } else if (const int error =
                 posix_spawn_file_actions_adddup2(actions.Get(), standard.input, STDIN_FILENO)) {
    return error;
  }
  if (const int error =
          posix_spawn_file_actions_adddup2(actions.Get(), standard.output, STDOUT_FILENO))
    return error;
  if (const int error =
          posix_spawn_file_actions_adddup2(actions.Get(), standard.error, STDERR_FILENO))
    return error;
  return posix_spawn_file_actions_addclosefrom_np(actions.Get(), STDERR_FILENO + 1);
}

// glibc reports a failed exec (missing file, no execute permission, not a program) as the
// result of posix_spawn itself, so a tool that is not there never counts as started. The
// search path is deliberately not used: argv[0] is always a path to a tool we ship.
// A file without a "#!" line is refused (ENOEXEC), not retried through /bin/sh: glibc keeps
// that fallback only for programs built against glibc older than 2.15.
// Returns 0 or the errno of the failure.
int Spawn(const ArgumentVector& argv, const StandardDescriptors& standard, pid_t& child) {
  SpawnFileActions actions;
  SpawnAttributes attributes;
  if (actions.Error() != 0) return actions.Error();
  if (attributes.Error() != 0) return attributes.Error();
  if (const int error = PrepareDescriptors(actions, standard)) return error;
  if (const int error = PrepareAttributes(attributes)) return error;

  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv)
    arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  return posix_spawn(&child, arguments.front(), actions.Get(), attributes.Get(),
                     arguments.data(), environ);
}

// The child's descriptors 0 to 2 are set up from our own; if ours were closed, pipe2 may
// hand out one of those numbers, and dup2 onto the same number would keep close-on-exec.
// Moving the end above 2 keeps the dup2 in the child meaningful.
bool MoveAboveStandardDescriptors(Descriptor& descriptor) {
  if (descriptor.Get() > STDERR_FILENO) return true;
  const int moved = ::fcntl(descriptor.Get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return false;
  descriptor.Reset(moved);
  return true;
}

// Both ends block, as a tool expects of its standard descriptors. Neither is inherited by
// anybody but the tool it is handed to (close-on-exec, until the start puts it in place).
int OpenBlockingPipe(Descriptor& readEnd, Descriptor& writeEnd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
  readEnd.Reset(ends[0]);
  writeEnd.Reset(ends[1]);
  if (!MoveAboveStandardDescriptors(readEnd) || !MoveAboveStandardDescriptors(writeEnd))
    return errno;
  return 0;
}

// The pipe from one tool to the next. Its size is only asked for: a system that refuses
// leaves the usual one, which works, only with more waking up.
int OpenJoiningPipe(Descriptor& readEnd, Descriptor& writeEnd) {
  if (const int error = OpenBlockingPipe(readEnd, writeEnd)) return error;
#ifdef F_SETPIPE_SZ
  ::fcntl(writeEnd.Get(), F_SETPIPE_SZ, kJoiningPipeBytes);
#endif
  return 0;
}

// Only our end is non-blocking: the tool's end must block when the pipe is full, or a tool
// that does not expect EAGAIN would lose output.
int OpenPipe(Descriptor& readEnd, Descriptor& writeEnd) {
  if (const int error = OpenBlockingPipe(readEnd, writeEnd)) return error;
  const int flags = ::fcntl(readEnd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(readEnd.Get(), F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  return 0;
}

StartFailure ClassifyStartError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return StartFailure::NotFound;
    case EACCES:
    case ENOEXEC:
    case EISDIR:
      return StartFailure::NotExecutable;
    case E2BIG:
      return StartFailure::CommandTooLong;
    default:
      return StartFailure::Other;
  }
}

// The tool, from the moment it is started until it has been waited for. Should anything
// throw in between (a callback, an allocation), the destructor ends the whole group and
// collects the tool, so neither a zombie nor a runaway helper is left.
class StartedChild {
public:
  StartedChild() = default;
  StartedChild(const StartedChild&) = delete;
  StartedChild& operator=(const StartedChild&) = delete;
  ~StartedChild() { EndNow(); }

  // Kills the whole group and collects the child, if it has not been collected yet.
  void EndNow() {
    if (m_pid <= 0) return;
    SignalGroup(SIGKILL);
    int status;
    Reap(status);
  }

  void Adopt(pid_t pid) { m_pid = pid; }

  // Until the child is reaped, its zombie keeps the process id, and with it the group id, from
  // being handed to anybody else; so the group may be signalled right up to the reaping.
  void SignalGroup(int signal) const {
    // A child collected by somebody else no longer holds its id: it may be anybody's now.
    if (m_pid <= 0 || m_lost) return;
    // The tool may have left its group (setsid); then it is the only one to reach.
    if (::kill(-m_pid, signal) != 0) ::kill(m_pid, signal);
  }

  // Whether the child has ended, without collecting it (see SignalGroup).
  bool HasEnded() {
    if (m_pid <= 0) return true;
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
        return info.si_pid == m_pid;
      if (errno == EINTR) continue;
      // ECHILD: somebody else collected it (SIGCHLD set to be ignored does that); it is gone.
      m_lost = true;
      return true;
    }
  }

  // Collects the child; false when its status could not be had.
  bool Reap(int& status) {
    if (m_pid <= 0 || m_lost) {
      m_pid = 0;
      return false;
    }
    pid_t reaped;
    do {
      reaped = ::waitpid(m_pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    m_pid = 0;
    return reaped > 0;
  }

private:
  pid_t m_pid = 0;
  bool m_lost = false;
};

struct Stream {
  Stream(OutputStream which, const RunOptions& options, ToolResult& result)
      : sink(which, options, result) {}

  // The bytes in the pipe now, not yet read.
  std::size_t BytesWaiting() const {
    int count = 0;
    if (!readEnd.IsOpen() || ::ioctl(readEnd.Get(), FIONREAD, &count) != 0 || count < 0) return 0;
    return static_cast<std::size_t>(count);
  }

  Descriptor readEnd;
  Descriptor writeEnd;
  StreamOutput sink;
};

// One tool under watch: its child, the streams of it we read (its standard output is not ours
// when it goes into a pipe to another tool), and how far its ending has come.
struct WatchedTool : WatchedToolState {
  WatchedTool(const RunOptions& options, ToolResult& result, StartedChild& child, Stream* output,
              Stream& error)
      : WatchedToolState(options, result), child(child), streams{output, &error} {}

  bool AnyStreamOpen() const {
    for (const Stream* stream : streams)
      if (stream && stream->readEnd.IsOpen()) return true;
    return false;
  }

  std::size_t BytesWaiting(OutputStream which) const {
    const Stream* stream = streams[which == OutputStream::Output ? 0 : 1];
    return stream ? stream->BytesWaiting() : 0;
  }

  StartedChild& child;
  Stream* streams[2];
  std::optional<Clock::time_point> termSentAt;
  bool killSent = false;
  Milliseconds exitBackoff{1};
};

// Waits for every tool of a run at once, reading their streams as they come; a cancel of any
// of them reaches all.
class ToolWatch {
public:
  explicit ToolWatch(std::initializer_list<WatchedTool*> tools) : m_tools(tools) {
    for (WatchedTool* tool : m_tools) m_watched.Add(*tool);
  }

  void Run() {
    m_watched.Start(Clock::now());
    while (!Step(Clock::now())) Wait(Clock::now());
  }

private:
  // Acts on what has happened so far; true when the waiting is over.
  bool Step(Clock::time_point now) {
    const bool cancelled = m_watched.Cancelled();
    for (WatchedTool* tool : m_tools)
      if (tool->watched && StepTool(*tool, now, cancelled)) StopWatching(*tool);
    if (!m_watched.AnyWatched()) return true;
    m_watched.Tick(now);
    return false;
  }

  // True when the wait for this tool is over.
  static bool StepTool(WatchedTool& tool, Clock::time_point now, bool cancelled) {
    if (!tool.ended && !tool.termSentAt && cancelled) {
      tool.child.SignalGroup(SIGTERM);
      tool.termSentAt = now;
      tool.result.cancelled = true;
    }
    if (!tool.ended && tool.termSentAt && !tool.killSent && now - *tool.termSentAt >= kGrace) {
      tool.child.SignalGroup(SIGKILL);
      tool.killSent = true;
    }
    if (!tool.ended && tool.child.HasEnded()) {
      tool.ended = true;
      // What the tool started in its group goes with it; only a normal end leaves such
      // helpers alone (adb's server must outlive the adb that started it).
      if (tool.result.cancelled) {
        tool.child.SignalGroup(SIGKILL);
        return true;
      }
      tool.afterExit.Ended(now, tool.BytesWaiting(OutputStream::Output),
                           tool.BytesWaiting(OutputStream::Error));
    }
    return tool.ended && tool.StreamsDone(now, cancelled, tool.AnyStreamOpen());
  }

  static void StopWatching(WatchedTool& tool) {
    tool.watched = false;
    for (Stream* stream : tool.streams) {
      if (!stream) continue;
      stream->readEnd.Close();
      stream->sink.Finish(tool.result.outputCut);
    }
  }

  void Wait(Clock::time_point now) {
    Milliseconds timeout = m_watched.Timeout(now);
    m_fds.clear();
    m_polled.clear();
    for (WatchedTool* tool : m_tools) {
      if (!tool->watched) continue;
      if (tool->termSentAt && !tool->killSent)
        timeout = std::min(timeout, WaitUntil(now, *tool->termSentAt + kGrace));
      if (!tool->ended && !tool->AnyStreamOpen()) {
        // Its streams are closed and the tool is about to end, or has closed them early:
        // check often at first, then settle down to the tick.
        timeout = std::min(timeout, tool->exitBackoff);
        tool->exitBackoff = std::min(tool->exitBackoff * 2, kTick);
      }
      for (Stream* stream : tool->streams) {
        if (!stream || !stream->readEnd.IsOpen()) continue;
        m_fds.push_back({stream->readEnd.Get(), POLLIN, 0});
        m_polled.emplace_back(tool, stream);
      }
    }

    const int ready = ::poll(m_fds.data(), m_fds.size(), static_cast<int>(timeout.count()));
    if (ready <= 0) return;  // timeout, or EINTR: the next step looks again
    for (std::size_t i = 0; i < m_fds.size(); ++i)
      if (m_fds[i].revents != 0) ReadOnce(*m_polled[i].first, *m_polled[i].second);
  }

  // One chunk per wake-up, so a tool that never stops writing still leaves room for the tick
  // and for a cancel.
  void ReadOnce(WatchedTool& tool, Stream& stream) {
    const ssize_t count = ::read(stream.readEnd.Get(), m_chunk.data(), m_chunk.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (count <= 0) {
      stream.readEnd.Close();
      stream.sink.Finish();
      tool.afterExit.Closed(stream.sink.Which(), Clock::now());
      return;
    }
    stream.sink.Deliver(std::string_view(m_chunk.data(), static_cast<std::size_t>(count)));
    tool.afterExit.Read(stream.sink.Which(), static_cast<std::size_t>(count), Clock::now());
  }

  std::vector<WatchedTool*> m_tools;
  WatchedTools m_watched;
  std::string m_chunk = std::string(kReadChunkSize, '\0');
  std::vector<pollfd> m_fds;
  std::vector<std::pair<WatchedTool*, Stream*>> m_polled;
};

ToolResult StartFailed(int error) {
  ToolResult result;
  result.startFailure = ClassifyStartError(error);
  result.startError = error;
  return result;
}

// Collects the child and says how it ended.
void Collect(StartedChild& child, ToolResult& result) {
  int status = 0;
  if (!child.Reap(status)) return;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

// strerror() may share one buffer between threads. strerror_r comes in a GNU and a POSIX
// kind, chosen by feature macros; these two overloads take whichever one is declared.
[[maybe_unused]] std::string ErrorText(int returned, const char* buffer) {
  return returned == 0 ? std::string(buffer) : "error " + std::to_string(returned);
}
[[maybe_unused]] std::string ErrorText(const char* returned, const char*) {
  return std::string(returned);
}

}  // namespace

ToolResult RunTool(const ArgumentVector& argv, const RunOptions& options) {
  if (IsCancelled(options)) return CancelledBeforeStart();
  if (argv.empty()) return StartFailed(EINVAL);

  // Declared before the streams, so that on the way out through an exception our read ends
  // are closed first (a tool still writing then gets SIGPIPE) and the group is ended and the
  // tool collected after.
  StartedChild child;
  ToolResult result;
  Stream output(OutputStream::Output, options, result);
  Stream error(OutputStream::Error, options, result);
  if (const int failure = OpenPipe(output.readEnd, output.writeEnd)) return StartFailed(failure);
  if (const int failure = OpenPipe(error.readEnd, error.writeEnd)) return StartFailed(failure);

  pid_t pid = 0;
  if (const int failure =
          Spawn(argv, {kNullInput, output.writeEnd.Get(), error.writeEnd.Get()}, pid))
    return StartFailed(failure);
  child.Adopt(pid);
  // Only the tool (and what it starts) may hold the write ends now, or the end of its output
  // would never show.
  output.writeEnd.Close();
  error.writeEnd.Close();

  result.started = true;
  WatchedTool tool(options, result, child, &output, error);
  ToolWatch({&tool}).Run();

  Collect(child, result);
  result.outputTail = output.sink.TakeTail();
  result.errorTail = error.sink.TakeTail();
  return result;
}

PipelineResult RunPipeline(const ArgumentVector& first, const RunOptions& firstOptions,
                           const ArgumentVector& second, const RunOptions& secondOptions) {
  PipelineResult results;
  if (IsCancelled(firstOptions) || IsCancelled(secondOptions)) {
    results.first = CancelledBeforeStart();
    results.second = CancelledBeforeStart();
    return results;
  }
  if (first.empty()) results.first = StartFailed(EINVAL);
  if (second.empty()) results.second = StartFailed(EINVAL);
  if (first.empty() || second.empty()) return results;

  // The children first, as in RunTool: on the way out our ends of every pipe are closed
  // before both groups are ended and both tools collected.
  StartedChild firstChild;
  StartedChild secondChild;
  Stream firstError(OutputStream::Error, firstOptions, results.first);
  Stream secondOutput(OutputStream::Output, secondOptions, results.second);
  Stream secondError(OutputStream::Error, secondOptions, results.second);
  Descriptor joinRead;
  Descriptor joinWrite;
  if (const int failure = OpenJoiningPipe(joinRead, joinWrite)) {
    results.first = StartFailed(failure);
    results.second = StartFailed(failure);
    return results;
  }
  int firstFailure = OpenPipe(firstError.readEnd, firstError.writeEnd);
  int secondFailure = OpenPipe(secondOutput.readEnd, secondOutput.writeEnd);
  if (!secondFailure) secondFailure = OpenPipe(secondError.readEnd, secondError.writeEnd);

  pid_t pid = 0;
  if (!firstFailure && !secondFailure) {
    firstFailure = Spawn(first, {kNullInput, joinWrite.Get(), firstError.writeEnd.Get()}, pid);
    if (!firstFailure) firstChild.Adopt(pid);
  }
  if (!firstFailure && !secondFailure) {
    secondFailure = Spawn(
        second, {joinRead.Get(), secondOutput.writeEnd.Get(), secondError.writeEnd.Get()}, pid);
    if (!secondFailure) secondChild.Adopt(pid);
  }
  // Only the tools may hold the pipe between them: a second that ends then makes the first's
  // writes fail instead of filling a pipe we hold open, and a first that ends leaves the
  // second at the end of its input.
  joinRead.Close();
  joinWrite.Close();
  firstError.writeEnd.Close();
  secondOutput.writeEnd.Close();
  secondError.writeEnd.Close();
  if (firstFailure || secondFailure) {
    // Neither runs on alone: nobody would read what the first writes.
    firstChild.EndNow();
    if (firstFailure) results.first = StartFailed(firstFailure);
    if (secondFailure) results.second = StartFailed(secondFailure);
    return results;
  }

  results.first.started = true;
  results.second.started = true;
  WatchedTool firstTool(firstOptions, results.first, firstChild, nullptr, firstError);
  WatchedTool secondTool(secondOptions, results.second, secondChild, &secondOutput, secondError);
  ToolWatch({&firstTool, &secondTool}).Run();

  Collect(firstChild, results.first);
  Collect(secondChild, results.second);
  results.first.errorTail = firstError.sink.TakeTail();
  results.second.outputTail = secondOutput.sink.TakeTail();
  results.second.errorTail = secondError.sink.TakeTail();
  return results;
}

std::string StartFailureText(const ToolResult& result) {
  switch (result.startFailure) {
    case StartFailure::NotFound:
      return "no such file";
    case StartFailure::NotExecutable:
      return "not executable";
    case StartFailure::CommandTooLong:
      return std::string(kCommandTooLongText);
    case StartFailure::None:
    case StartFailure::Other:
      break;
  }
  char buffer[256] = "";
  return ErrorText(strerror_r(result.startError, buffer, sizeof buffer), buffer);
}

}  // namespace Vorda::Platform
