#include "platform/process.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "hex_text.h"
#include "platform/windows_text.h"
#include "support/run_options.h"

// The Windows half of process.h, run on process_child.exe (see its opening comment), which
// lies beside this test program.

namespace Vorda::Platform {
namespace {

namespace fs = std::filesystem;
using VordaTest::Capturing;
using VordaTest::CollectLines;
using VordaTest::LastBytes;
using VordaTest::Lines;
using VordaTest::SeenLines;

// Long enough that a tool still sleeping when a check runs shows it was not ended; the child
// sleeps a minute.
constexpr DWORD kEndsSoonMilliseconds = 10000;

fs::path ThisProgram() {
  std::wstring path(32768, L'\0');
  const DWORD length =
      ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return fs::path(path);
}

std::string Utf8(const fs::path& path) { return Utf8FromWide(path.native()); }

const std::string& Child() {
  static const std::string path = Utf8(ThisProgram().parent_path() / L"process_child.exe");
  return path;
}

ArgumentVector ChildWith(std::initializer_list<std::string> arguments) {
  ArgumentVector argv{Child()};
  argv.insert(argv.end(), arguments);
  return argv;
}

// What the child's flood mode writes.
std::string Alphabets(std::size_t count) {
  std::string text(count, '\0');
  for (std::size_t i = 0; i < count; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// A process the test watches by handle, opened while it surely runs, so its id cannot have
// been given to another process by the time it is looked at.
class WatchedProcess {
public:
  explicit WatchedProcess(DWORD id)
      : m_handle(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION |
                                   PROCESS_TERMINATE,
                               FALSE, id)) {}
  WatchedProcess(WatchedProcess&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
  WatchedProcess(const WatchedProcess&) = delete;
  WatchedProcess& operator=(const WatchedProcess&) = delete;
  ~WatchedProcess() {
    if (!m_handle) return;
    ::TerminateProcess(m_handle, 1);
    ::CloseHandle(m_handle);
  }

  bool Opened() const { return m_handle != nullptr; }

  bool Running() const {
    DWORD code = 0;
    return m_handle && ::GetExitCodeProcess(m_handle, &code) && code == STILL_ACTIVE &&
           ::WaitForSingleObject(m_handle, 0) == WAIT_TIMEOUT;
  }

  // Ending is not instant; the limit is only there so a survivor fails the test instead of
  // hanging it.
  bool EndsSoon() const {
    return m_handle && ::WaitForSingleObject(m_handle, kEndsSoonMilliseconds) == WAIT_OBJECT_0;
  }

private:
  HANDLE m_handle = nullptr;
};

// The tool and the copy of itself it started, from its line "pids TOOL COPY".
struct StartedPair {
  std::vector<WatchedProcess> processes;

  bool Read(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::string word;
    DWORD tool = 0;
    DWORD copy = 0;
    if (!(in >> word >> tool >> copy) || word != "pids") return false;
    processes.emplace_back(tool);
    processes.emplace_back(copy);
    return true;
  }
};

class ProcessWindowsTest : public testing::Test {
protected:
  void SetUp() override {
    static std::atomic<int> s_count{0};
    m_folder = fs::temp_directory_path() /
               ("vorda-process-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(++s_count));
    fs::create_directories(m_folder);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }

  const fs::path& Folder() const { return m_folder; }

private:
  fs::path m_folder;
};

// --- Arguments -------------------------------------------------------------------------------

struct ArgumentCase {
  const char* name;
  std::string argument;
};

std::vector<ArgumentCase> AwkwardArguments() {
  std::string longArgument;
  for (int i = 0; i < 2000; ++i) longArgument += "a b\\\"c\\\\ ";
  return {
      {"plain", "devices"},
      {"empty", ""},
      {"blanks", "two  words "},
      {"tabs", "\ta\tb\t"},
      {"quotes", "say \"hi\" \"\""},
      {"lone quote", "\""},
      {"backslash before a quote", "back\\\"quote"},
      {"backslashes before a quote", "back\\\\\\\"quote"},
      {"trailing backslash", "a\\"},
      {"two trailing backslashes", "a\\\\"},
      {"trailing backslash in quotes", "C:\\My Files\\"},
      {"lone backslash", "\\"},
      {"network path", "\\\\server\\share name\\x"},
      {"line breaks", "a\nb\r\nc"},
      {"u with umlaut", "Gr\xc3\xbc\xc3\x9f" "e"},
      {"Japanese", "\xe6\x97\xa5\xe6\x9c\xac \xe8\xaa\x9e"},
      {"emoji", "\xf0\x9f\x98\x80 x"},
      {"percent and carets", "%PATH% ^& |"},
      {"long", longArgument},
  };
}

// The child writes each argument twice, as its C runtime and as CommandLineToArgvW read the
// line: both must give back exactly what was sent.
Lines EchoedAs(const ArgumentVector& arguments) {
  Lines lines;
  for (const std::string& argument : arguments) lines.push_back(Hex(argument));
  lines.push_back("--");
  for (const std::string& argument : arguments) lines.push_back(Hex(argument));
  return lines;
}

// Captured and cut here rather than by onLine, which would pass a long argument's line on in
// pieces.
Lines Echo(const std::string& program, const ArgumentVector& arguments) {
  ArgumentVector argv{program, "echo-args"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ToolResult result = RunTool(argv, Capturing());
  EXPECT_TRUE(result.Succeeded()) << StartFailureText(result);
  EXPECT_EQ(result.errorTail, "");
  Lines lines;
  std::istringstream in(result.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(ProcessWindowsTest, EachArgumentReachesTheToolUnchanged) {
  ArgumentVector all;
  for (const ArgumentCase& c : AwkwardArguments()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Echo(Child(), {c.argument}), EchoedAs({c.argument}));
    all.push_back(c.argument);
  }
  // Together, so that what one argument ends with cannot run into the next.
  EXPECT_EQ(Echo(Child(), all), EchoedAs(all));
}

// A program path with blanks and letters beyond ASCII, as an installation folder may have.
TEST_F(ProcessWindowsTest, ProgramPathMayHoldBlanksAndAnyLetters) {
  const fs::path folder = Folder() / L"Vorda Tools \u00fc \u65e5\u672c";
  fs::create_directories(folder);
  const fs::path copy = folder / L"child \u00e9.exe";
  fs::copy_file(fs::path(ThisProgram().parent_path() / L"process_child.exe"), copy);
  const ArgumentVector arguments{"a\\", "b c"};
  EXPECT_EQ(Echo(Utf8(copy), arguments), EchoedAs(arguments));
}

// --- Standard streams and how the tool ended -------------------------------------------------

// The child reads to the end of its input; anything but the null device would keep it waiting
// (the cancel only keeps a failure from hanging the test).
TEST_F(ProcessWindowsTest, StandardInputEndsAtOnce) {
  CancelToken cancel;
  std::atomic<bool> returned{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 1000 && !returned; ++i) ::Sleep(10);
    cancel.Cancel();
  });
  RunOptions options = Capturing();
  options.cancel = &cancel;
  const ToolResult result = RunTool(ChildWith({"read-stdin"}), options);
  returned = true;
  watchdog.join();
  EXPECT_FALSE(result.cancelled);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output, "0\n");
}

TEST_F(ProcessWindowsTest, ExitStatusIsTheToolsExitCode) {
  const struct {
    const char* code;
    int status;
  } cases[] = {
      {"0", 0},
      {"1", 1},
      {"7", 7},
      // Windows keeps all 32 bits, unlike a POSIX exit status.
      {"256", 256},
      {"0xC0000005", static_cast<int>(0xC0000005u)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const ToolResult result = RunTool(ChildWith({"exit", c.code}));
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.signal, 0);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.Succeeded(), c.status == 0);
  }
}

TEST_F(ProcessWindowsTest, BothStreamsAreCutIntoLinesAtEveryLineEnd) {
  SeenLines seen;
  std::string output;
  std::string error;
  RunOptions options = CollectLines(seen);
  options.captureOutput = true;
  options.onOutput = [&](OutputStream stream, std::string_view bytes) {
    (stream == OutputStream::Output ? output : error).append(bytes);
  };
  const ToolResult result = RunTool(ChildWith({"lines"}), options);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(seen.output, (Lines{"out LF", "out CR LF", "out CR", "out split", "out last, no end"}));
  EXPECT_EQ(seen.error, (Lines{"err CR LF", "err CR", "err LF"}));
  const std::string expectedOutput = "out LF\nout CR LF\r\nout CR\rout split\r\nout last, no end";
  const std::string expectedError = "err CR LF\r\nerr CR\rerr LF\n";
  EXPECT_EQ(output, expectedOutput);
  EXPECT_EQ(error, expectedError);
  EXPECT_EQ(result.output, expectedOutput);
  EXPECT_EQ(result.outputTail, expectedOutput);
  EXPECT_EQ(result.errorTail, expectedError);
}

TEST_F(ProcessWindowsTest, CapturedOutputStopsAtTheLimit) {
  const struct {
    const char* name;
    std::size_t printed;
    bool truncated;
  } cases[] = {
      {"a little", 1000, false},
      {"exactly the limit", kMaxCapturedOutput, false},
      {"one byte more", kMaxCapturedOutput + 1, true},
      {"megabytes more", kMaxCapturedOutput + (3u << 20) + 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult result =
        RunTool(ChildWith({"flood", std::to_string(c.printed)}), Capturing());
    const std::string whole = Alphabets(c.printed);
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(result.outputTruncated, c.truncated);
    ASSERT_EQ(result.output.size(), std::min(c.printed, kMaxCapturedOutput));
    EXPECT_TRUE(result.output == std::string_view(whole).substr(0, kMaxCapturedOutput));
    EXPECT_EQ(result.outputTail, LastBytes(whole, kOutputTailBytes));
  }
}

// --- Tools that cannot be started ------------------------------------------------------------

TEST_F(ProcessWindowsTest, ToolThatCannotBeStartedSaysWhy) {
  const fs::path notAProgram = Folder() / "x.exe";
  std::ofstream(notAProgram) << "echo this is text\r\n";
  const fs::path marker = Folder() / "ran";
  const struct {
    const char* name;
    ArgumentVector argv;
    StartFailure failure;
    std::string text;
  } cases[] = {
      {"missing file", {Utf8(Folder() / "no-such-tool.exe"), "x"}, StartFailure::NotFound,
       "no such file"},
      {"missing folder", {Utf8(Folder() / "no-such-folder" / "adb.exe")}, StartFailure::NotFound,
       "no such file"},
      // The search path is not consulted: a bare name is a file in the working folder.
      {"bare program name", {"cmd.exe", "/c", "echo ran"}, StartFailure::NotFound,
       "no such file"},
      {"empty program path", {""}, StartFailure::NotFound, "no such file"},
      {"text named like a program", {Utf8(notAProgram)}, StartFailure::NotExecutable,
       "not executable"},
      // A quote cannot be written into the program's name on the line; nothing is started
      // rather than a tool that would see other arguments.
      {"quote in the program path",
       {Utf8(Folder() / "a\"b.exe"), "touch", Utf8(marker)}, StartFailure::Other, ""},
      {"NUL in an argument",
       {Child(), "touch", Utf8(marker) + std::string("\0x", 2)}, StartFailure::Other, ""},
      {"no arguments at all", {}, StartFailure::Other, ""},
  };
  for (const auto& c : cases) {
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
    const std::string text = StartFailureText(result);
    if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(calls, 0);
  }
  EXPECT_FALSE(fs::exists(marker));
}

// The system's words, as one phrase without the period and line break they come with; a code
// the system has no words for is named by its number.
TEST(StartFailureTextTest, OtherFailuresInTheSystemsWords) {
  ToolResult result;
  result.startFailure = StartFailure::Other;
  result.startError = ERROR_INVALID_PARAMETER;
  const std::string text = StartFailureText(result);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), '.') << text;
  EXPECT_EQ(text.find("error"), std::string::npos) << text;
  result.startError = 0x2000FFFF;
  EXPECT_EQ(StartFailureText(result), "error 536936447");
}

// --- What the tool inherits and leaves behind ------------------------------------------------

// A handle this process made inheritable (as other code in the program or a library might)
// must not reach the tool: a server outliving the tool would keep it open.
TEST_F(ProcessWindowsTest, OnlyTheStandardHandlesAreInherited) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(writeEnd, "leaked", 6, &written, nullptr));
  const ToolResult result = RunTool(
      ChildWith({"probe-handle", std::to_string(reinterpret_cast<std::uintptr_t>(readEnd))}),
      Capturing());
  ::CloseHandle(readEnd);
  ::CloseHandle(writeEnd);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output, "nothing\n");
}

// adb leaves its server running, holding the output of the adb that started it: the run ends
// once that output has gone quiet, and the server is left alone.
TEST_F(ProcessWindowsTest, RunEndsWhileACopyLeftBehindHoldsTheOutput) {
  StartedPair pair;
  RunOptions options = Capturing();
  options.onLine = [&](OutputStream, std::string_view line) { pair.Read(line); };
  const ToolResult result = RunTool(ChildWith({"leave-behind"}), options);
  ASSERT_EQ(pair.processes.size(), 2u);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_FALSE(result.outputCut);
  EXPECT_EQ(result.output.substr(0, 5), "pids ");
  EXPECT_TRUE(pair.processes[1].Running()) << "the copy left behind was ended";
}

// One that never stops writing does not keep the run going either; the run says its output
// was cut.
TEST_F(ProcessWindowsTest, RunEndsWhileACopyLeftBehindKeepsWriting) {
  StartedPair pair;
  Lines leftover;
  RunOptions options;
  options.onLine = [&](OutputStream, std::string_view line) {
    if (!pair.Read(line)) leftover.emplace_back(line);
  };
  const ToolResult result = RunTool(ChildWith({"leave-chatter"}), options);
  ASSERT_EQ(pair.processes.size(), 2u);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_TRUE(result.outputCut);
  EXPECT_FALSE(leftover.empty());
  EXPECT_EQ(leftover, Lines(leftover.size(), "more"));
}

// A reader that takes its time over the lines still gets all the tool wrote, though the tool
// ended long before: the rest waited in the pipe and in the read under way. The lines are
// numbered: one cut short or lost shows as a wrong number.
TEST_F(ProcessWindowsTest, SlowReaderGetsEveryLineOfAToolThatHasEnded) {
  constexpr std::size_t kLineCount = 80000;
  Lines seen;
  RunOptions options;
  options.onLine = [&](OutputStream stream, std::string_view line) {
    if (stream != OutputStream::Output) return;
    seen.emplace_back(line);
    if (seen.size() % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const ToolResult result = RunTool(ChildWith({"numbered", std::to_string(kLineCount)}), options);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_FALSE(result.outputCut);
  ASSERT_EQ(seen.size(), kLineCount);
  for (std::size_t i = 0; i < kLineCount; ++i) {
    std::string expected = std::to_string(i + 1);
    if (expected.size() < 5) expected.insert(0, 5 - expected.size(), '0');
    ASSERT_EQ(seen[i], expected) << "line " << i + 1;
  }
}

TEST_F(ProcessWindowsTest, TicksComeWhileASilentToolRuns) {
  std::atomic<bool> running{true};
  int ticksWhileRunning = 0;
  RunOptions options;
  options.onTick = [&] {
    if (running) ++ticksWhileRunning;
  };
  const ToolResult result = RunTool(ChildWith({"sleep", "1000"}), options);
  running = false;
  EXPECT_TRUE(result.Succeeded());
  EXPECT_GE(ticksWhileRunning, 3);
}

// --- Cancelling ------------------------------------------------------------------------------

TEST_F(ProcessWindowsTest, CancelEndsTheToolAndWhatItStarted) {
  CancelToken cancel;
  StartedPair pair;
  RunOptions options;
  options.cancel = &cancel;
  options.onLine = [&](OutputStream, std::string_view line) {
    if (pair.Read(line)) cancel.Cancel();
  };
  const ToolResult result = RunTool(ChildWith({"spawn-and-sleep"}), options);
  ASSERT_EQ(pair.processes.size(), 2u);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.exitStatus, -1);
  EXPECT_FALSE(result.Succeeded());
  // The run waits for the tool itself.
  EXPECT_FALSE(pair.processes[0].Running());
  EXPECT_TRUE(pair.processes[1].EndsSoon()) << "the copy the tool started survived";
}

// One chunk is read per wake-up, so a flood leaves room for the cancel.
TEST_F(ProcessWindowsTest, CancelFromAnotherThreadStopsAToolThatNeverStopsWriting) {
  CancelToken cancel;
  std::atomic<std::size_t> bytes{0};
  std::atomic<bool> returned{false};
  RunOptions options = Capturing();
  options.cancel = &cancel;
  options.onOutput = [&](OutputStream, std::string_view piece) { bytes += piece.size(); };
  std::thread stopper([&] {
    while (bytes < (1u << 20) && !returned) ::Sleep(1);
    cancel.Cancel();
  });
  const ToolResult result = RunTool(ChildWith({"flood", "1000000000000"}), options);
  returned = true;
  stopper.join();
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.cancelled);
  EXPECT_GE(bytes.load(), 1u << 20);
  EXPECT_EQ(result.output.substr(0, 30), Alphabets(30));
}

TEST_F(ProcessWindowsTest, ToolIsNotStartedWhenAlreadyCancelled) {
  const fs::path marker = Folder() / "ran";
  CancelToken cancel;
  cancel.Cancel();
  RunOptions options;
  options.cancel = &cancel;
  const ToolResult result = RunTool(ChildWith({"touch", Utf8(marker)}), options);
  EXPECT_FALSE(result.started);
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(fs::exists(marker));
  // The same run without the cancel does create it, so the check above means something.
  EXPECT_TRUE(RunTool(ChildWith({"touch", Utf8(marker)})).Succeeded());
  EXPECT_TRUE(fs::exists(marker));
}

// A callback that throws ends the tool and whatever it started before the exception goes on.
TEST_F(ProcessWindowsTest, CallbackThatThrowsEndsTheTool) {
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
           if (!pair.processes.empty()) throw std::runtime_error("tick");
         };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartedPair pair;
    RunOptions options;
    c.set(options, pair);
    EXPECT_THROW(RunTool(ChildWith({"spawn-and-sleep"}), options), std::runtime_error);
    ASSERT_EQ(pair.processes.size(), 2u);
    EXPECT_FALSE(pair.processes[0].Running());
    EXPECT_TRUE(pair.processes[1].EndsSoon());
  }
}

// --- Several at once, and clean-up ------------------------------------------------------------

TEST_F(ProcessWindowsTest, RunsOnSeveralThreadsAtOnceKeepTheirOutputApart) {
  constexpr int kThreads = 4;
  constexpr int kRunsEach = 5;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int run = 0; run < kRunsEach; ++run) {
        const std::size_t size = 300000 + 1000 * t + run;
        const ToolResult flood = RunTool(ChildWith({"flood", std::to_string(size)}), Capturing());
        const ToolResult exit = RunTool(ChildWith({"exit", std::to_string(t)}));
        if (!flood.Succeeded() || flood.output != Alphabets(size) || !exit.exited ||
            exit.exitStatus != t)
          failures[t] += "run " + std::to_string(run) + " went wrong; ";
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

// Counted by asking about every small handle value rather than with GetProcessHandleCount,
// which Wine answers with 0.
int OpenHandleCount() {
  int count = 0;
  for (std::uintptr_t value = 4; value < (1u << 16); value += 4) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

TEST_F(ProcessWindowsTest, LeavesNoHandleBehind) {
  const auto series = [&] {
    EXPECT_TRUE(RunTool(ChildWith({"lines"}), Capturing()).Succeeded());
    EXPECT_FALSE(RunTool({Utf8(Folder() / "missing.exe")}).started);
    RunOptions throwing;
    throwing.onOutput = [](OutputStream, std::string_view) {
      throw std::runtime_error("reader gives up");
    };
    EXPECT_THROW(RunTool(ChildWith({"flood", "100000000"}), throwing), std::runtime_error);
    CancelToken cancel;
    RunOptions cancelling;
    cancelling.cancel = &cancel;
    cancelling.onTick = [&] { cancel.Cancel(); };
    EXPECT_TRUE(RunTool(ChildWith({"sleep", "60000"}), cancelling).cancelled);
    EXPECT_FALSE(RunTool(ChildWith({"sleep", "60000"}), cancelling).started);
  };
  // Once first, for whatever the system sets up on first use.
  series();
  const int before = OpenHandleCount();
  ASSERT_GT(before, 0);
  series();
  EXPECT_EQ(OpenHandleCount(), before);
}

}  // namespace
}  // namespace Vorda::Platform
