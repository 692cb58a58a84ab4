#include "platform/process.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_output.h"
#include "platform/windows_command_line.h"
#include "platform/windows_text.h"

// Windows has no polite stop for a program without a window: a cancel ends the tool and
// everything it started at once (through its job object), and kGraceMilliseconds does not
// apply. There is no signal either; ToolResult::signal stays 0.

namespace Vorda::Platform {

namespace {

using Clock = ProcessClock;
using Milliseconds = std::chrono::milliseconds;

constexpr DWORD kReadChunkSize = 64 * 1024;
// The exit code a cancelled tool is ended with: the one Windows gives a console program ended
// by Ctrl+C, the nearest thing to the operator stopping it. It tells a tool we ended from one
// that exited by itself just before the cancel reached it.
constexpr DWORD kCancelledExitCode = 0xC000013A;
constexpr DWORD kJoiningPipeBytes = 1 << 20;

class Handle {
public:
  Handle() = default;
  explicit Handle(HANDLE handle) { Reset(handle); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }

  HANDLE Get() const { return m_handle; }
  bool IsOpen() const { return m_handle != nullptr; }

  // Some calls fail with INVALID_HANDLE_VALUE, others with null; both mean none here.
  void Reset(HANDLE handle) {
    Close();
    m_handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }

  void Close() {
    if (m_handle) ::CloseHandle(m_handle);
    m_handle = nullptr;
  }

private:
  HANDLE m_handle = nullptr;
};

struct Stream {
  Stream(OutputStream which, const RunOptions& options, ToolResult& result)
      : sink(which, options, result) {}
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() { CloseReadEnd(); }

  // A read still under way writes into the buffer and the OVERLAPPED when it completes, so
  // it is cancelled and waited for before either goes.
  void CloseReadEnd() {
    if (pending) {
      ::CancelIoEx(readEnd.Get(), &overlapped);
      DWORD ignored = 0;
      ::GetOverlappedResult(readEnd.Get(), &overlapped, &ignored, TRUE);
      pending = false;
    }
    readEnd.Close();
  }

  // The bytes written and not yet handed on: those in the pipe, and those a read under way has
  // taken. That read is stopped first; had it taken bytes between the two looks, neither
  // would count them. Either way it stays pending, to be finished (or started again) as usual.
  std::size_t BytesWaiting() {
    if (!readEnd.IsOpen()) return 0;
    std::size_t waiting = 0;
    if (pending) {
      ::CancelIoEx(readEnd.Get(), &overlapped);
      DWORD count = 0;
      if (::GetOverlappedResult(readEnd.Get(), &overlapped, &count, TRUE)) waiting += count;
    }
    DWORD available = 0;
    if (::PeekNamedPipe(readEnd.Get(), nullptr, 0, nullptr, &available, nullptr))
      waiting += available;
    return waiting;
  }

  Handle readEnd;  // ours, overlapped
  Handle writeEnd;  // the tool's, until it has been started
  Handle readDone;  // set when a read completes
  OVERLAPPED overlapped{};
  bool pending = false;
  std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kReadChunkSize);
  StreamOutput sink;
};

// An anonymous pipe (CreatePipe) cannot be read with overlapped I/O, and a blocking read
// would wait as long as any process the tool left behind keeps the pipe open; so each stream
// gets a named pipe of its own, overlapped on our side. The name is unique within this
// process, and FILE_FLAG_FIRST_PIPE_INSTANCE makes the start fail rather than share a pipe
// somebody else already created under it.
DWORD OpenPipe(Stream& stream) {
  static std::atomic<unsigned long long> s_pipeCount{0};
  const std::wstring name = L"\\\\.\\pipe\\vorda-tool-" + std::to_wstring(::GetCurrentProcessId()) +
                            L"-" + std::to_wstring(++s_pipeCount);
  stream.readEnd.Reset(::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
      kReadChunkSize, 0, nullptr));
  if (!stream.readEnd.IsOpen()) return ::GetLastError();
  // The tool's end is a plain blocking one: a program does not expect its output to be
  // overlapped. FILE_READ_ATTRIBUTES lets it ask what its output is.
  stream.writeEnd.Reset(::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
  if (!stream.writeEnd.IsOpen()) return ::GetLastError();
  stream.readDone.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stream.readDone.IsOpen()) return ::GetLastError();

  // The pipe is connected by the open above; this only confirms that it is our end that got it.
  OVERLAPPED connect{};
  connect.hEvent = stream.readDone.Get();
  if (::ConnectNamedPipe(stream.readEnd.Get(), &connect)) return 0;
  const DWORD error = ::GetLastError();
  if (error == ERROR_PIPE_CONNECTED) return 0;
  if (error == ERROR_IO_PENDING) {
    ::CancelIoEx(stream.readEnd.Get(), &connect);
    DWORD ignored = 0;
    ::GetOverlappedResult(stream.readEnd.Get(), &connect, &ignored, TRUE);
    return ERROR_PIPE_NOT_CONNECTED;
  }
  return error;
}

// The pipe from one tool to the next, handed to them as their standard handles: an anonymous
// pipe does, since neither we nor they need overlapped reads of it. The size is a hint; a pipe
// that holds a whole frame of a film lets the writer and the reader each go on without waiting
// for the other's every step.
DWORD OpenJoiningPipe(Handle& readEnd, Handle& writeEnd) {
  HANDLE ends[2] = {nullptr, nullptr};
  if (!::CreatePipe(&ends[0], &ends[1], nullptr, kJoiningPipeBytes)) return ::GetLastError();
  readEnd.Reset(ends[0]);
  writeEnd.Reset(ends[1]);
  return 0;
}

// Standard input is the null device, so a tool that asks a question reads its end at once
// instead of waiting for an answer nobody will type.
DWORD OpenNullInput(Handle& input) {
  input.Reset(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
  return input.IsOpen() ? 0 : ::GetLastError();
}

// The Job object the tools of one run are in, with whatever they start: a cancel ends them all
// with one call. Closing our last handle to the job ends whatever is still in it, so if this
// program dies while a tool runs, the tool does not run on without anybody reading its output.
class ToolJob {
public:
  DWORD Create() {
    m_job.Reset(::CreateJobObjectW(nullptr, nullptr));
    if (!m_job.IsOpen()) return ::GetLastError();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(m_job.Get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits))
      return ::GetLastError();
    return 0;
  }

  HANDLE Get() const { return m_job.Get(); }

  void EndAll() const { ::TerminateJobObject(m_job.Get(), kCancelledExitCode); }

  // For tools that have ended by themselves: what they started may outlive them (adb's server
  // must outlive the adb that started it), so the job stops ending its members when we let go.
  void Release() {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    ::SetInformationJobObject(m_job.Get(), JobObjectExtendedLimitInformation, &limits,
                              sizeof limits);
    m_released = true;
  }

  bool Released() const { return m_released; }

private:
  Handle m_job;
  bool m_released = false;
};

class AttributeList {
public:
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  AttributeList() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    m_storage = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
    m_list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_storage.get());
    if (!::InitializeProcThreadAttributeList(m_list, 1, 0, &size)) {
      m_error = ::GetLastError();
      m_list = nullptr;
    }
  }
  ~AttributeList() {
    if (m_list) ::DeleteProcThreadAttributeList(m_list);
  }

  DWORD Error() const { return m_error; }
  LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return m_list; }

private:
  std::unique_ptr<std::max_align_t[]> m_storage;
  LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
  DWORD m_error = 0;
};

// The tool inherits its three standard handles and nothing else. Handles are inherited by
// every process started while they are inheritable, so ours become inheritable only for the
// moment of the start, and the list keeps out what any other thread has made inheritable at
// the same moment (its own tool's pipes, which would otherwise stay open as long as a server
// our tool leaves behind).
class InheritableDuringStart {
public:
  explicit InheritableDuringStart(const HANDLE (&handles)[3]) : m_handles(handles) {
    for (const HANDLE handle : m_handles)
      if (!::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) && !m_error)
        m_error = ::GetLastError();
  }
  InheritableDuringStart(const InheritableDuringStart&) = delete;
  InheritableDuringStart& operator=(const InheritableDuringStart&) = delete;
  ~InheritableDuringStart() {
    for (const HANDLE handle : m_handles) ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  }

  DWORD Error() const { return m_error; }

private:
  const HANDLE (&m_handles)[3];
  DWORD m_error = 0;
};

// The tool, from its start until this call is done with it. Should anything throw in between
// (a callback, an allocation), the destructor ends the tool and all it started: the job, which
// must outlive it, is ended whole.
class StartedChild {
public:
  explicit StartedChild(ToolJob& job) : m_job(job) {}
  StartedChild(const StartedChild&) = delete;
  StartedChild& operator=(const StartedChild&) = delete;
  ~StartedChild() {
    if (!m_process.IsOpen() || m_job.Released()) return;
    m_job.EndAll();
    // No zombie to collect on Windows; the wait is so the tool has really gone (its files
    // closed) when the exception reaches the caller.
    ::WaitForSingleObject(m_process.Get(), INFINITE);
  }

  // Started suspended, which keeps the tool from starting anything before it is in the job,
  // where whatever it starts will be too; it runs once resumed.
  DWORD Start(const std::wstring& program, std::wstring& commandLine, const HANDLE (&standard)[3]) {
    AttributeList attributes;
    if (attributes.Error() != 0) return attributes.Error();
    if (!::UpdateProcThreadAttribute(attributes.Get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                     const_cast<HANDLE*>(standard), sizeof standard, nullptr,
                                     nullptr))
      return ::GetLastError();

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = standard[0];
    startup.StartupInfo.hStdOutput = standard[1];
    startup.StartupInfo.hStdError = standard[2];
    startup.lpAttributeList = attributes.Get();

    PROCESS_INFORMATION started{};
    {
      const InheritableDuringStart inheritable(standard);
      if (inheritable.Error() != 0) return inheritable.Error();
      // A program started from a program without a console would open a console window of
      // its own; CREATE_NO_WINDOW gives it a hidden one.
      if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                            CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                            nullptr, nullptr, &startup.StartupInfo, &started))
        return ::GetLastError();
    }
    m_process.Reset(started.hProcess);
    m_thread.Reset(started.hThread);
    // A tool that could not be put in the job could not be cancelled; it does not run.
    if (!::AssignProcessToJobObject(m_job.Get(), m_process.Get())) {
      const DWORD error = ::GetLastError();
      Abandon();
      return error;
    }
    return 0;
  }

  DWORD Resume() {
    if (::ResumeThread(m_thread.Get()) == static_cast<DWORD>(-1)) {
      const DWORD error = ::GetLastError();
      Abandon();
      return error;
    }
    m_thread.Close();
    return 0;
  }

  // Ends a tool that was started but is not to run on, and lets go of it: the other tool of
  // its pipeline could not be started, or it could not be put in its job. Harmless when no
  // tool was started.
  void Abandon() {
    if (!m_process.IsOpen()) return;
    ::TerminateProcess(m_process.Get(), kCancelledExitCode);
    ::WaitForSingleObject(m_process.Get(), INFINITE);
    m_process.Close();
    m_thread.Close();
  }

  HANDLE Process() const { return m_process.Get(); }

  bool HasEnded() const { return ::WaitForSingleObject(m_process.Get(), 0) == WAIT_OBJECT_0; }

  void EndAll() const { m_job.EndAll(); }

  std::optional<DWORD> ExitCode() const {
    DWORD code = 0;
    if (!::GetExitCodeProcess(m_process.Get(), &code)) return std::nullopt;
    return code;
  }

private:
  ToolJob& m_job;
  Handle m_process;
  Handle m_thread;  // until it has been resumed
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

  std::size_t BytesWaiting(OutputStream which) {
    Stream* stream = streams[which == OutputStream::Output ? 0 : 1];
    return stream ? stream->BytesWaiting() : 0;
  }

  StartedChild& child;
  Stream* streams[2];
  bool endedByCancel = false;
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
    for (WatchedTool* tool : m_tools)
      for (Stream* stream : tool->streams)
        if (stream) StartRead(*tool, *stream);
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
    if (!tool.ended && !tool.endedByCancel && cancelled) {
      tool.child.EndAll();
      tool.endedByCancel = true;
      tool.result.cancelled = true;
    }
    if (!tool.ended && tool.child.HasEnded()) {
      tool.ended = true;
      if (tool.result.cancelled) return true;
      tool.afterExit.Ended(now, tool.BytesWaiting(OutputStream::Output),
                           tool.BytesWaiting(OutputStream::Error));
    }
    return tool.ended && tool.StreamsDone(now, cancelled, tool.AnyStreamOpen());
  }

  static void StopWatching(WatchedTool& tool) {
    tool.watched = false;
    for (Stream* stream : tool.streams) {
      if (!stream) continue;
      stream->CloseReadEnd();
      stream->sink.Finish(tool.result.outputCut);
    }
  }

  // Wakes for a completed read, a tool's end, or the next moment Step has to act on.
  void Wait(Clock::time_point now) {
    const Milliseconds timeout = m_watched.Timeout(now);
    HANDLE waitFor[MAXIMUM_WAIT_OBJECTS];
    DWORD count = 0;
    for (WatchedTool* tool : m_tools) {
      if (!tool->watched) continue;
      for (Stream* stream : tool->streams)
        if (stream && stream->pending) waitFor[count++] = stream->readDone.Get();
      if (!tool->ended) waitFor[count++] = tool->child.Process();
    }
    if (count == 0 ||
        ::WaitForMultipleObjects(count, waitFor, FALSE, static_cast<DWORD>(timeout.count())) ==
            WAIT_FAILED) {
      ::Sleep(static_cast<DWORD>(timeout.count()));
      return;
    }
    for (WatchedTool* tool : m_tools) {
      if (!tool->watched) continue;
      for (Stream* stream : tool->streams)
        if (stream && stream->pending) FinishRead(*tool, *stream);
    }
  }

  // A read that completes at once still sets its event, so what it read is taken on the next
  // wake-up like any other: one chunk per stream and wake-up, which leaves room for the tick
  // and a cancel however fast the tool writes.
  static void StartRead(WatchedTool& tool, Stream& stream) {
    stream.overlapped = {};
    stream.overlapped.hEvent = stream.readDone.Get();
    if (::ReadFile(stream.readEnd.Get(), stream.buffer.get(), kReadChunkSize, nullptr,
                   &stream.overlapped) ||
        ::GetLastError() == ERROR_IO_PENDING) {
      stream.pending = true;
      return;
    }
    // ERROR_BROKEN_PIPE: every write end has been closed.
    EndStream(tool, stream);
  }

  static void FinishRead(WatchedTool& tool, Stream& stream) {
    DWORD count = 0;
    if (!::GetOverlappedResult(stream.readEnd.Get(), &stream.overlapped, &count, FALSE)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_IO_INCOMPLETE) return;
      stream.pending = false;
      // Stopped by BytesWaiting before it took anything.
      if (error == ERROR_OPERATION_ABORTED)
        StartRead(tool, stream);
      else
        EndStream(tool, stream);
      return;
    }
    stream.pending = false;
    // A write of no bytes completes a read with none; only a broken pipe ends the stream.
    if (count > 0) {
      stream.sink.Deliver(std::string_view(stream.buffer.get(), count));
      tool.afterExit.Read(stream.sink.Which(), count, Clock::now());
    }
    StartRead(tool, stream);
  }

  static void EndStream(WatchedTool& tool, Stream& stream) {
    stream.CloseReadEnd();
    stream.sink.Finish();
    tool.afterExit.Closed(stream.sink.Which(), Clock::now());
  }

  std::vector<WatchedTool*> m_tools;
  WatchedTools m_watched;
};

StartFailure ClassifyStartError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return StartFailure::NotFound;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_BAD_FORMAT:
    case ERROR_ACCESS_DENIED:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_EXE_MARKED_INVALID:
    case ERROR_INVALID_EXE_SIGNATURE:
      return StartFailure::NotExecutable;
    case ERROR_FILENAME_EXCED_RANGE:
      return StartFailure::CommandTooLong;
    default:
      return StartFailure::Other;
  }
}

ToolResult StartFailed(DWORD error) {
  ToolResult result;
  result.startFailure = ClassifyStartError(error);
  result.startError = static_cast<int>(error);
  return result;
}

// How the tool ended: a cancelled tool that shows the code the job was ended with did not exit
// by itself.
void Collect(const WatchedTool& tool) {
  const std::optional<DWORD> code = tool.child.ExitCode();
  if (code && !(tool.endedByCancel && *code == kCancelledExitCode)) {
    tool.result.exited = true;
    tool.result.exitStatus = static_cast<int>(*code);
  }
}

// The program path and the command line, in UTF-16. The search path is deliberately not used:
// argv[0] is always a path to a tool we ship, and CreateProcessW does not look elsewhere for a
// program it is given by name.
DWORD WideArguments(const ArgumentVector& argv, std::wstring& program,
                    std::wstring& commandLine) {
  if (argv.front().empty()) return ERROR_FILE_NOT_FOUND;
  const std::optional<std::string> line = WindowsCommandLine(argv);
  if (!line) return ERROR_INVALID_PARAMETER;
  // What CreateProcessW itself answers to a longer line, told before it is asked.
  if (WindowsCommandLineLength(argv) > kMaxWindowsCommandLine) return ERROR_FILENAME_EXCED_RANGE;
  program = WideFromUtf8(argv.front());
  commandLine = WideFromUtf8(*line);
  if (program.empty() || commandLine.empty()) return ERROR_NO_UNICODE_TRANSLATION;
  return 0;
}

}  // namespace

ToolResult RunTool(const ArgumentVector& argv, const RunOptions& options) {
  if (IsCancelled(options)) return CancelledBeforeStart();
  if (argv.empty()) return StartFailed(ERROR_INVALID_PARAMETER);
  std::wstring program;
  std::wstring commandLine;
  if (const DWORD failure = WideArguments(argv, program, commandLine))
    return StartFailed(failure);

  // Declared before the streams, so that on the way out through an exception our read ends
  // are closed first and the tool ended after; the job before the tool, which ends through it.
  ToolJob job;
  StartedChild child(job);
  ToolResult result;
  Stream output(OutputStream::Output, options, result);
  Stream error(OutputStream::Error, options, result);
  Handle input;
  if (const DWORD failure = job.Create()) return StartFailed(failure);
  if (const DWORD failure = OpenNullInput(input)) return StartFailed(failure);
  if (const DWORD failure = OpenPipe(output)) return StartFailed(failure);
  if (const DWORD failure = OpenPipe(error)) return StartFailed(failure);

  const HANDLE standard[3] = {input.Get(), output.writeEnd.Get(), error.writeEnd.Get()};
  DWORD failure = child.Start(program, commandLine, standard);
  if (!failure) failure = child.Resume();
  // Only the tool (and what it starts) may hold the write ends now, or the end of its output
  // would never show.
  input.Close();
  output.writeEnd.Close();
  error.writeEnd.Close();
  if (failure) return StartFailed(failure);

  result.started = true;
  WatchedTool tool(options, result, child, &output, error);
  ToolWatch({&tool}).Run();

  Collect(tool);
  if (!tool.endedByCancel) job.Release();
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
  std::wstring programs[2];
  std::wstring commandLines[2];
  const DWORD firstWords = first.empty() ? static_cast<DWORD>(ERROR_INVALID_PARAMETER)
                                         : WideArguments(first, programs[0], commandLines[0]);
  const DWORD secondWords = second.empty() ? static_cast<DWORD>(ERROR_INVALID_PARAMETER)
                                           : WideArguments(second, programs[1], commandLines[1]);
  if (firstWords) results.first = StartFailed(firstWords);
  if (secondWords) results.second = StartFailed(secondWords);
  if (firstWords || secondWords) return results;

  // As in RunTool: the job first, then the tools, then our ends of their pipes.
  ToolJob job;
  StartedChild firstChild(job);
  StartedChild secondChild(job);
  Stream firstError(OutputStream::Error, firstOptions, results.first);
  Stream secondOutput(OutputStream::Output, secondOptions, results.second);
  Stream secondError(OutputStream::Error, secondOptions, results.second);
  Handle input;
  Handle joinRead;
  Handle joinWrite;
  DWORD shared = job.Create();
  if (!shared) shared = OpenJoiningPipe(joinRead, joinWrite);
  if (shared) {
    results.first = StartFailed(shared);
    results.second = StartFailed(shared);
    return results;
  }
  DWORD firstFailure = OpenNullInput(input);
  if (!firstFailure) firstFailure = OpenPipe(firstError);
  DWORD secondFailure = OpenPipe(secondOutput);
  if (!secondFailure) secondFailure = OpenPipe(secondError);

  // Both are started held back, and run only once both have started: neither runs alone.
  const HANDLE firstStandard[3] = {input.Get(), joinWrite.Get(), firstError.writeEnd.Get()};
  const HANDLE secondStandard[3] = {joinRead.Get(), secondOutput.writeEnd.Get(),
                                    secondError.writeEnd.Get()};
  if (!firstFailure && !secondFailure)
    firstFailure = firstChild.Start(programs[0], commandLines[0], firstStandard);
  if (!firstFailure && !secondFailure)
    secondFailure = secondChild.Start(programs[1], commandLines[1], secondStandard);
  if (!firstFailure && !secondFailure) firstFailure = firstChild.Resume();
  if (!firstFailure && !secondFailure) secondFailure = secondChild.Resume();
  // Only the tools may hold the pipe between them: a second that ends then breaks the first's
  // writes instead of leaving them to fill a pipe we hold open, and a first that ends leaves
  // the second at the end of its input.
  input.Close();
  joinRead.Close();
  joinWrite.Close();
  firstError.writeEnd.Close();
  secondOutput.writeEnd.Close();
  secondError.writeEnd.Close();
  if (firstFailure || secondFailure) {
    firstChild.Abandon();
    secondChild.Abandon();
    if (firstFailure) results.first = StartFailed(firstFailure);
    if (secondFailure) results.second = StartFailed(secondFailure);
    return results;
  }

  results.first.started = true;
  results.second.started = true;
  WatchedTool firstTool(firstOptions, results.first, firstChild, nullptr, firstError);
  WatchedTool secondTool(secondOptions, results.second, secondChild, &secondOutput, secondError);
  ToolWatch({&firstTool, &secondTool}).Run();

  Collect(firstTool);
  Collect(secondTool);
  if (!firstTool.endedByCancel && !secondTool.endedByCancel) job.Release();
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
  const DWORD error = static_cast<DWORD>(result.startError);
  wchar_t* words = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  std::string text = length > 0 ? Utf8FromWide(std::wstring_view(words, length)) : std::string();
  if (words) ::LocalFree(words);
  // The system's sentences end in a period and a line break; ours are phrases put inside
  // longer messages.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.'))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(error) : text;
}

}  // namespace Vorda::Platform
