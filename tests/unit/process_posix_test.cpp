// What RunTool does on POSIX systems only: signals, process groups, descriptors, the working
// folder. What every system shares is in process_shared_test.cpp.

#include "platform/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/tool_paths.h"
#include "process_running_posix.h"
#include "support/process_children.h"
#include "support/run_options.h"

namespace Vorda::Platform {
namespace {

namespace fs = std::filesystem;
using VordaTest::Capturing;
using VordaTest::IsRunning;
using VordaTest::ExpectNumberedLines;
using VordaTest::Lines;
using VordaTest::PrintsNumberedLinesAtOnce;
using VordaTest::SeenLines;

const std::string kShell = "/bin/sh";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts another open file in place of one of this process's standard descriptors while it
// lives, so the tests can see what a child inherits.
class ScopedRedirect {
public:
  ScopedRedirect(int target, int replacement) : m_target(target) {
    std::fflush(stdout);
    std::fflush(stderr);
    m_saved = ::dup(target);
    ::dup2(replacement, target);
  }
  ScopedRedirect(const ScopedRedirect&) = delete;
  ScopedRedirect& operator=(const ScopedRedirect&) = delete;
  ~ScopedRedirect() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(m_saved, m_target);
    ::close(m_saved);
  }

private:
  int m_target;
  int m_saved;
};

class ScopedWorkingFolder {
public:
  explicit ScopedWorkingFolder(const fs::path& folder) : m_saved(fs::current_path()) {
    fs::current_path(folder);
  }
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;
  ~ScopedWorkingFolder() { fs::current_path(m_saved); }

private:
  fs::path m_saved;
};

pid_t ReadPid(const fs::path& pidFile) {
  pid_t pid = 0;
  std::istringstream(ReadFile(pidFile)) >> pid;
  return pid;
}

// A process started by a test script: its process id is read from the file the script wrote,
// and it is killed when the test ends whatever happened.
class Grandchild {
public:
  explicit Grandchild(const fs::path& pidFile)
      : m_pid(ReadPid(pidFile)), m_watch(VordaTest::Watch(static_cast<std::uint32_t>(m_pid))) {}

  pid_t Pid() const { return m_pid; }
  bool Running() const { return m_watch->Running(); }
  bool EndsSoon() const { return m_watch->EndsSoon(); }

private:
  pid_t m_pid = 0;
  std::unique_ptr<VordaTest::WatchedProcess> m_watch;
};

class ProcessPosixTest : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vorda-process-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }

  const fs::path& Folder() const { return m_folder; }

  std::string Script(const std::string& name, const std::string& body,
                     fs::perms permissions = fs::perms::owner_all) {
    const fs::path path = m_folder / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, permissions);
    return path.string();
  }

private:
  fs::path m_folder;
};

long PeakMemoryKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A quarter of a gigabyte in one line, captured and cut into pieces, must not be held: the
// peak memory of this process grows by far less than what the tool printed.
TEST_F(ProcessPosixTest, MemoryStaysBoundedWhateverTheToolPrints) {
  constexpr std::size_t kPrinted = 256u << 20;
  const long before = PeakMemoryKilobytes();
  std::size_t pieces = 0;
  std::size_t longestPiece = 0;
  RunOptions options = Capturing();
  options.onLine = [&](OutputStream, std::string_view piece) {
    ++pieces;
    longestPiece = std::max(longestPiece, piece.size());
  };
  const ToolResult result =
      RunTool({kShell, "-c", "head -c " + std::to_string(kPrinted) + " /dev/zero"}, options);
  const long grownKilobytes = PeakMemoryKilobytes() - before;

  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output.size(), kMaxCapturedOutput);
  EXPECT_TRUE(result.outputTruncated);
  EXPECT_EQ(pieces, kPrinted / kMaxLineLength);
  EXPECT_EQ(longestPiece, kMaxLineLength);
  EXPECT_LT(grownKilobytes, long(kPrinted / 2 / 1024));
}

TEST_F(ProcessPosixTest, ResultTellsAnExitFromASignal) {
  const struct {
    const char* body;
    ArgumentVector arguments;
    bool exited;
    int status;
    int signal;
  } cases[] = {
      {"exit \"$#\"", {"a b", "", "c;d", "$(x)"}, true, 4, 0},
      // Closing its output early does not make the tool count as ended.
      {"exec >&- 2>&-; sleep 0.3; exit 5", {}, true, 5, 0},
      {"kill -KILL $$", {}, false, -1, SIGKILL},
      {"kill -TERM $$; exit 0", {}, false, -1, SIGTERM},
      {"kill -SEGV $$; exit 0", {}, false, -1, SIGSEGV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ArgumentVector argv{Script("ends", c.body)};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const ToolResult result = RunTool(argv);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.startFailure, StartFailure::None);
    EXPECT_EQ(result.exited, c.exited);
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.Succeeded(), c.exited && c.status == 0);
  }
}

TEST_F(ProcessPosixTest, ToolPathIsRelativeToTheWorkingFolder) {
  Script("Tools/platform-tools/adb", "printf '%s\\n' \"$@\"; exit 4");
  fs::create_directory(Folder() / "work");
  const ScopedWorkingFolder inWork(Folder() / "work");

  const ToolResult result = RunTool({kAdbPath, "devices", "-l"}, Capturing());
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exitStatus, 4);
  EXPECT_EQ(result.output, "devices\n-l\n");
}

// --- Standard descriptors ------------------------------------------------------------------

// Our own standard input is replaced by a pipe holding data: a tool that inherited it would
// read that data instead of meeting the end of input at once.
TEST_F(ProcessPosixTest, StandardInputIsTheNullDevice) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "typed\n", 6), 6);
  ::close(ends[1]);
  const std::string copy = (Folder() / "copy").string();
  ToolResult fromCat;
  ToolResult toFile;
  {
    const ScopedRedirect input(STDIN_FILENO, ends[0]);
    fromCat = RunTool({Script("cat", "cat")}, Capturing());
    toFile = RunTool({Script("cat-to-file", "cat > \"$1\""), copy});
  }
  ::close(ends[0]);
  EXPECT_TRUE(fromCat.Succeeded());
  EXPECT_EQ(fromCat.output, "");
  EXPECT_TRUE(toFile.Succeeded());
  EXPECT_EQ(ReadFile(copy), "");
}

// Both streams come to us through pipes; nothing reaches this process's own standard output
// or error, captured or not.
TEST_F(ProcessPosixTest, NothingReachesOurOwnOutputOrError) {
  const std::string both = Script("both", "echo out; echo err >&2");
  const fs::path outFile = Folder() / "stdout";
  const fs::path errorFile = Folder() / "stderr";
  ToolResult results[2];
  {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int error = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    ASSERT_GE(error, 0);
    const ScopedRedirect redirectOut(STDOUT_FILENO, out);
    const ScopedRedirect redirectError(STDERR_FILENO, error);
    ::close(out);
    ::close(error);
    results[0] = RunTool({both});
    results[1] = RunTool({both}, Capturing());
  }
  EXPECT_EQ(ReadFile(outFile), "");
  EXPECT_EQ(ReadFile(errorFile), "");
  for (const ToolResult& result : results) {
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(result.outputTail, "out\n");
    EXPECT_EQ(result.errorTail, "err\n");
  }
  EXPECT_EQ(results[0].output, "");
  EXPECT_EQ(results[1].output, "out\n");
}

// A cancel still stops the reading of what an ended tool left in the pipe; the result is the
// tool's own, said to be cut, and the line the cut went through is not passed on.
TEST_F(ProcessPosixTest, CancelAfterTheToolEndedCutsTheRestOfItsOutput) {
  constexpr int kLineCount = 80000;
  CancelToken cancel;
  pid_t tool = 0;
  Lines seen;
  RunOptions options;
  options.cancel = &cancel;
  options.onLine = [&](OutputStream stream, std::string_view line) {
    if (stream == OutputStream::Error && tool == 0) tool = std::atoi(std::string(line).c_str());
    if (stream != OutputStream::Output) return;
    seen.emplace_back(line);
    if (seen.size() % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  options.onTick = [&] {
    if (tool > 0 && !IsRunning(tool)) cancel.Cancel();
  };
  const ToolResult result = RunTool(PrintsNumberedLinesAtOnce(kLineCount), options);

  EXPECT_TRUE(cancel.IsCancelled());
  EXPECT_TRUE(result.Succeeded()) << result.errorTail;
  EXPECT_FALSE(result.cancelled);
  EXPECT_TRUE(result.outputCut);
  EXPECT_LT(seen.size(), std::size_t{kLineCount});
  ExpectNumberedLines(seen);
}

// A descriptor this process opened without close-on-exec (as another part of the program or
// a library might) must not reach the tool: a grandchild outliving the tool would keep it
// open, and whoever reads the other end would never see its end.
TEST_F(ProcessPosixTest, DescriptorsAboveStandardErrorAreNotInherited) {
  const std::string pidFile = (Folder() / "pid").string();
  const std::string tool =
      Script("starts-server", "sleep 30 < /dev/null > /dev/null 2>&1 &\necho $! > \"$1\"");
  for (const bool capture : {false, true}) {
    SCOPED_TRACE(capture ? "captured" : "not captured");
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0);
    RunOptions options;
    options.captureOutput = capture;
    const ToolResult result = RunTool({tool, pidFile}, options);
    const Grandchild server(pidFile);
    ::close(leaked[1]);
    ASSERT_EQ(::fcntl(leaked[0], F_SETFL, O_NONBLOCK), 0);
    char byte;
    const ssize_t count = ::read(leaked[0], &byte, 1);
    const int readError = errno;
    ::close(leaked[0]);

    EXPECT_TRUE(result.Succeeded());
    ASSERT_TRUE(server.Running());
    EXPECT_EQ(count, 0) << "the grandchild still holds the write end (errno " << readError
                        << ")";
  }
}

// --- Cancelling ------------------------------------------------------------------------------

// Every case prints "ready" once it is set up; the cancel comes from the line callback then.
TEST_F(ProcessPosixTest, CancelEndsTheToolAndItsGroup) {
  const std::string pidFile = (Folder() / "pid").string();
  const struct {
    const char* name;
    std::string body;
    bool exited;
    int status;
    int signal;
  } cases[] = {
      {"ends on the polite signal", "echo ready; exec sleep 60", false, -1, SIGTERM},
      {"ignores the polite signal", "trap '' TERM; echo ready; exec sleep 60", false, -1,
       SIGKILL},
      // A tool may clean up and exit on the polite signal; what it exits with is kept.
      {"exits on the polite signal",
       "trap 'exit 7' TERM; echo ready; while :; do sleep 0.05; done", true, 7, 0},
      // The child outlives the tool unless it is killed after the tool has gone.
      {"leaves a child that ignores the polite signal",
       "sh -c 'trap \"\" TERM; echo $$ > \"$0\"; echo ready; exec sleep 60' \"$1\" & wait",
       false, -1, SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(pidFile);
    CancelToken cancel;
    SeenLines seen;
    RunOptions options;
    options.cancel = &cancel;
    options.onLine = [&](OutputStream stream, std::string_view line) {
      (stream == OutputStream::Output ? seen.output : seen.error).emplace_back(line);
      if (line == "ready") cancel.Cancel();
    };
    const ToolResult result = RunTool({Script("cancelled", c.body), pidFile}, options);
    const Grandchild child(pidFile);

    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(result.exited, c.exited);
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(seen.output, Lines{"ready"});
    if (child.Pid() > 0) {
      EXPECT_TRUE(child.EndsSoon()) << "pid " << child.Pid() << " survived";
    }
  }
}

// A cancel coming after the tool ended by itself does not turn its success into a cancel; it
// only stops the wait for a grandchild that holds the output open. The tool has ended when it
// is a zombie: it is collected only once the run is over.
TEST_F(ProcessPosixTest, CancelAfterTheToolEndedKeepsItsResult) {
  const std::string pidFile = (Folder() / "pid").string();
  const std::string toolPidFile = (Folder() / "tool-pid").string();
  CancelToken cancel;
  RunOptions options;
  options.cancel = &cancel;
  options.onTick = [&] {
    const pid_t tool = ReadPid(toolPidFile);
    if (tool > 0 && !IsRunning(tool)) cancel.Cancel();
  };
  const ToolResult result = RunTool(
      {Script("leaves", "echo $$ > \"$2\"; sleep 30 > /dev/null & echo $! > \"$1\""), pidFile,
       toolPidFile},
      options);
  const Grandchild server(pidFile);
  EXPECT_TRUE(cancel.IsCancelled());
  EXPECT_TRUE(result.Succeeded());
  EXPECT_FALSE(result.cancelled);
  EXPECT_TRUE(server.Running());
}

// --- Signals and clean-up ------------------------------------------------------------------

class ScopedIgnoredSignal {
public:
  explicit ScopedIgnoredSignal(int signal) : m_signal(signal) {
    m_saved = std::signal(signal, SIG_IGN);
  }
  ScopedIgnoredSignal(const ScopedIgnoredSignal&) = delete;
  ScopedIgnoredSignal& operator=(const ScopedIgnoredSignal&) = delete;
  ~ScopedIgnoredSignal() { std::signal(m_signal, m_saved); }

private:
  int m_signal;
  void (*m_saved)(int);
};

class ScopedBlockedSignal {
public:
  explicit ScopedBlockedSignal(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &m_saved);
  }
  ScopedBlockedSignal(const ScopedBlockedSignal&) = delete;
  ScopedBlockedSignal& operator=(const ScopedBlockedSignal&) = delete;
  ~ScopedBlockedSignal() { pthread_sigmask(SIG_SETMASK, &m_saved, nullptr); }

private:
  sigset_t m_saved;
};

// A tool must die of SIGPIPE or SIGTERM as usual even when this process ignores or blocks
// them; otherwise a tool whose reader went away would carry on, and a cancel would not reach
// it.
TEST_F(ProcessPosixTest, ToolGetsDefaultSignalHandling) {
  {
    const ScopedIgnoredSignal ignored(SIGPIPE);
    EXPECT_EQ(RunTool({Script("pipe", "kill -PIPE $$; exit 0")}).signal, SIGPIPE);
  }
  {
    const ScopedBlockedSignal blocked(SIGTERM);
    EXPECT_EQ(RunTool({Script("term", "kill -TERM $$; exit 0")}).signal, SIGTERM);
  }
}

// --- Two tools joined by a pipe ----------------------------------------------------------------

// The first of a pipeline dies of SIGPIPE when its reader has gone, as in a shell's pipeline,
// though this process ignores the signal: a first that inherited that would only get an error,
// which a tool may not check before it has written on for long.
TEST_F(ProcessPosixTest, FirstOfAPipelineDiesOfSigpipeEvenWhenWeIgnoreIt) {
  const ScopedIgnoredSignal ignored(SIGPIPE);
  const PipelineResult result =
      RunPipeline({"/usr/bin/yes", "frame"}, {}, {Script("gives-up", "exit 1")}, {});
  EXPECT_TRUE(result.first.started);
  EXPECT_FALSE(result.first.exited);
  EXPECT_EQ(result.first.signal, SIGPIPE);
  EXPECT_TRUE(result.second.exited);
  EXPECT_EQ(result.second.exitStatus, 1);
}

// A cancel gives each tool of a pipeline the polite signal and, to one that ignores it, the
// hard one after the grace; both are ended however the other takes it.
TEST_F(ProcessPosixTest, CancelOfAPipelineKeepsTheGraceForEachTool) {
  const std::string ignores = Script("ignores", "trap '' TERM; echo ready >&2; exec sleep 60");
  const std::string readsOn = Script("reads-on", "echo ready >&2; exec cat > /dev/null");
  const std::string writesOn = Script("writes-on", "echo ready >&2; exec yes frame");
  const struct {
    const char* name;
    std::string first;
    std::string second;
    int firstSignal;
    int secondSignal;
  } cases[] = {
      {"the first ignores the polite signal", ignores, readsOn, SIGKILL, SIGTERM},
      {"the second ignores the polite signal", writesOn, ignores, SIGTERM, SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CancelToken cancel;
    int ready = 0;
    RunOptions options;
    options.cancel = &cancel;
    options.onLine = [&](OutputStream, std::string_view line) {
      if (line == "ready" && ++ready == 2) cancel.Cancel();
    };
    const PipelineResult result = RunPipeline({c.first}, options, {c.second}, options);
    for (const ToolResult* tool : {&result.first, &result.second}) {
      EXPECT_TRUE(tool->started);
      EXPECT_TRUE(tool->cancelled);
      EXPECT_FALSE(tool->exited);
    }
    EXPECT_EQ(result.first.signal, c.firstSignal);
    EXPECT_EQ(result.second.signal, c.secondSignal);
  }
}

// What the first reads is the null device, not our own standard input; what the second reads
// is only the first's output.
TEST_F(ProcessPosixTest, PipelineReadsNothingOfOurOwnStandardInput) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "typed\n", 6), 6);
  ::close(ends[1]);
  PipelineResult result;
  {
    const ScopedRedirect input(STDIN_FILENO, ends[0]);
    result = RunPipeline({Script("cat-first", "cat; echo first")}, {},
                         {Script("cat-second", "cat; echo second")}, Capturing());
  }
  ::close(ends[0]);
  EXPECT_TRUE(result.first.Succeeded());
  EXPECT_TRUE(result.second.Succeeded());
  EXPECT_EQ(result.second.output, "first\nsecond\n");
}

// A descriptor this process opened without close-on-exec must reach neither tool of a pipeline:
// a server either tool leaves behind would keep it open.
TEST_F(ProcessPosixTest, PipelineToolsInheritNothingAboveStandardError) {
  const std::string firstPidFile = (Folder() / "first-pid").string();
  const std::string secondPidFile = (Folder() / "second-pid").string();
  const std::string startsServer =
      Script("starts-server", "sleep 30 < /dev/null > /dev/null 2>&1 &\necho $! > \"$1\"");
  int leaked[2];
  ASSERT_EQ(::pipe(leaked), 0);
  const PipelineResult result =
      RunPipeline({startsServer, firstPidFile}, {}, {startsServer, secondPidFile}, {});
  const Grandchild firstServer(firstPidFile);
  const Grandchild secondServer(secondPidFile);
  ::close(leaked[1]);
  ASSERT_EQ(::fcntl(leaked[0], F_SETFL, O_NONBLOCK), 0);
  char byte;
  const ssize_t count = ::read(leaked[0], &byte, 1);
  ::close(leaked[0]);

  EXPECT_TRUE(result.first.Succeeded());
  EXPECT_TRUE(result.second.Succeeded());
  ASSERT_TRUE(firstServer.Running());
  ASSERT_TRUE(secondServer.Running());
  EXPECT_EQ(count, 0) << "a server still holds the write end";
}

}  // namespace
}  // namespace Vorda::Platform
