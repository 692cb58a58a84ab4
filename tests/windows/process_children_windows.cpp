// The process tests' tools on Windows: process_child.exe (see its opening comment), which lies
// beside the test program, in the mode each tool needs.

#include "support/process_children.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <utility>

#include "child_program.h"
#include "hex_text.h"
#include "platform/windows_text.h"

namespace VordaTest {

namespace fs = std::filesystem;
using Vorda::Platform::Utf8FromWide;

namespace {

// Long enough that a tool still sleeping when a check runs shows it was not ended; the child
// sleeps a minute.
constexpr DWORD kEndsSoonMilliseconds = 10000;

std::string Utf8(const fs::path& path) { return Utf8FromWide(path.native()); }

ArgumentVector ChildWith(std::initializer_list<std::string> arguments) {
  ArgumentVector argv{ChildProgram()};
  argv.insert(argv.end(), arguments);
  return argv;
}

// Opened while the process surely runs, so its id cannot have been given to another process
// by the time it is looked at.
class WindowsWatchedProcess : public WatchedProcess {
public:
  explicit WindowsWatchedProcess(DWORD id)
      : m_handle(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION |
                                   PROCESS_TERMINATE,
                               FALSE, id)) {}
  WindowsWatchedProcess(const WindowsWatchedProcess&) = delete;
  WindowsWatchedProcess& operator=(const WindowsWatchedProcess&) = delete;
  ~WindowsWatchedProcess() override {
    if (!m_handle) return;
    ::TerminateProcess(m_handle, 1);
    ::CloseHandle(m_handle);
  }

  bool Running() const override {
    DWORD code = 0;
    return m_handle && ::GetExitCodeProcess(m_handle, &code) && code == STILL_ACTIVE &&
           ::WaitForSingleObject(m_handle, 0) == WAIT_TIMEOUT;
  }

  bool EndsSoon() const override {
    return m_handle && ::WaitForSingleObject(m_handle, kEndsSoonMilliseconds) == WAIT_OBJECT_0;
  }

private:
  HANDLE m_handle = nullptr;
};

}  // namespace

const std::string& ChildProgram() {
  static const std::string path = Utf8(ChildProgramPath());
  return path;
}

fs::path ChildProgramPath() {
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return fs::path(path).parent_path() / L"process_child.exe";
}

namespace {

// The words of the child's "write" mode that write the pieces and exit.
void AddPieces(ArgumentVector& argv, const fs::path& folder, const std::vector<Piece>& pieces,
               int exitCode) {
  // Runs on several threads at once, so every file gets a number of its own.
  static std::atomic<int> s_count{0};
  for (const Piece& piece : pieces) {
    const fs::path file = folder / ("piece-" + std::to_string(++s_count));
    std::ofstream(file, std::ios::binary) << piece.bytes;
    if (piece.pauseFirst) argv.push_back("pause");
    argv.push_back(piece.stream == OutputStream::Error ? "err" : "out");
    argv.push_back(Utf8(file));
  }
  argv.push_back("exit");
  argv.push_back(std::to_string(exitCode));
}

}  // namespace

ArgumentVector WritesPieces(const fs::path& folder, const std::vector<Piece>& pieces,
                            int exitCode) {
  ArgumentVector argv{ChildProgram(), "write"};
  AddPieces(argv, folder, pieces, exitCode);
  return argv;
}

ArgumentVector TakesInput(const fs::path& folder, std::uint64_t count, bool copies,
                          const std::vector<Piece>& pieces, int exitCode) {
  ArgumentVector argv{ChildProgram(), "write", "input",
                      count == kAllInput ? "all" : std::to_string(count),
                      copies ? "copy" : "skip"};
  AddPieces(argv, folder, pieces, exitCode);
  return argv;
}

// The child exits with 90 when a write fails (process_child.cpp).
bool EndedByBrokenPipe(const Vorda::Platform::ToolResult& result) {
  return result.started && result.exited && result.exitStatus == 90;
}

ArgumentVector EchoesArguments(const fs::path&, const ArgumentVector& arguments) {
  ArgumentVector argv{ChildProgram(), "echo-args"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// Two lists of hex lines, the C runtime's and CommandLineToArgvW's, parted by "--".
std::vector<ArgumentVector> EchoedArguments(const std::string& output) {
  std::vector<ArgumentVector> readings(1);
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line == "--") {
      readings.emplace_back();
      continue;
    }
    const std::optional<std::string> bytes = Unhex(line);
    readings.back().push_back(bytes ? *bytes : "not hex: " + line);
  }
  if (readings.size() != 2) return {{"not two lists parted by --"}};
  return readings;
}

ArgumentVector Floods(std::optional<std::uint64_t> count) {
  return ChildWith({"flood", count ? std::to_string(*count) : "1000000000000"});
}

ArgumentVector SleepsThenTouches(int milliseconds, const fs::path& afterwards) {
  return ChildWith({"sleep", std::to_string(milliseconds), Utf8(afterwards)});
}

ArgumentVector Touches(const fs::path& file) { return ChildWith({"touch", Utf8(file)}); }

ArgumentVector PrintsNumberedLinesAtOnce(int count) {
  return ChildWith({"numbered", std::to_string(count)});
}

ArgumentVector StartsGrandchildAndWaits(const fs::path&) { return ChildWith({"spawn-and-sleep"}); }

ArgumentVector LeavesGrandchild(const fs::path&, bool holdsOutput, bool lineEnds) {
  ArgumentVector argv = ChildWith({"leave-behind"});
  if (!holdsOutput) argv.push_back("err-only");
  if (!lineEnds) argv.push_back("no-end");
  return argv;
}

ArgumentVector LeavesChatter(const fs::path&, bool wholeLines, int exitCode) {
  ArgumentVector argv = ChildWith({"leave-chatter", std::to_string(exitCode)});
  if (!wholeLines) argv.push_back("no-end");
  return argv;
}

// Windows keeps all 32 bits, unlike a POSIX exit status.
std::vector<int> ExitCodesBeyondAByte() { return {256, static_cast<int>(0xC0000005u)}; }

int SignalOfACancelledTool() { return 0; }

std::unique_ptr<WatchedProcess> Watch(std::uint32_t id) {
  return std::make_unique<WindowsWatchedProcess>(static_cast<DWORD>(id));
}

std::vector<StartFailureCase> StartFailureCases(const fs::path& folder, const fs::path& marker) {
  const fs::path notAProgram = folder / "x.exe";
  std::ofstream(notAProgram) << "echo this is text\r\n";
  return {
      {"missing file", {Utf8(folder / "no-such-tool.exe"), "x"}, StartFailure::NotFound,
       "no such file"},
      {"missing folder", {Utf8(folder / "no-such-folder" / "adb.exe")}, StartFailure::NotFound,
       "no such file"},
      // The search path is not consulted: a bare name is a file in the working folder.
      {"bare program name", {"cmd.exe", "/c", "echo ran"}, StartFailure::NotFound,
       "no such file"},
      {"empty program path", {""}, StartFailure::NotFound, "no such file"},
      {"text named like a program", {Utf8(notAProgram)}, StartFailure::NotExecutable,
       "not executable"},
      // A quote cannot be written into the program's name on the line; nothing is started
      // rather than a tool that would see other arguments.
      {"quote in the program path", {Utf8(folder / "a\"b.exe"), "touch", Utf8(marker)},
       StartFailure::Other, std::nullopt},
      {"NUL in an argument", {ChildProgram(), "touch", Utf8(marker) + std::string("\0x", 2)},
       StartFailure::Other, std::nullopt},
      {"no arguments at all", {}, StartFailure::Other, std::nullopt},
      // Past CreateProcessW's 32,767 characters: worded as what it is, never as a tool that
      // is not there.
      {"a command line longer than Windows takes",
       {ChildProgram(), "touch", Utf8(marker), std::string(40000, 'x')},
       StartFailure::CommandTooLong, std::string(Vorda::Platform::kCommandTooLongText)},
  };
}

std::vector<SystemWordsCase> SystemWordsCases() {
  return {
      // Wine's words are not Windows' own.
      {ERROR_INVALID_PARAMETER, std::nullopt, true},
      {0x2000FFFF, "error 536936447", false},
  };
}

// Counted by asking about every small handle value rather than with GetProcessHandleCount,
// which Wine answers with 0.
int OpenResourceCount() {
  int count = 0;
  for (std::uintptr_t value = 4; value < (1u << 16); value += 4) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

bool FirstRunKeepsResources() { return true; }

bool ChildLeftUncollected() { return false; }

}  // namespace VordaTest
