#include "platform/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/captured_output.h"
#include "platform/tool_paths.h"

namespace Vorda::Platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kPrintf = "/usr/bin/printf";

struct Capture {
  bool started = false;
  int calls = 0;
  std::string bytes;
  CapturedOutput lines;
};

Capture CaptureOutput(const ArgumentVector& argv) {
  Capture capture;
  CapturedOutputBuilder builder;
  capture.started = RunProcessReadingOutput(argv, [&](std::string_view piece) {
    ++capture.calls;
    capture.bytes.append(piece);
    builder.Append(piece);
  });
  capture.lines = builder.Finish();
  return capture;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Zeros(std::size_t count) { return std::string(count, '0'); }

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

// A grandchild left running by a test script: its process id is read from the file the
// script wrote, and it is killed when the test ends whatever happened.
class Grandchild {
public:
  explicit Grandchild(const fs::path& pidFile) {
    std::istringstream(ReadFile(pidFile)) >> m_pid;
  }
  Grandchild(const Grandchild&) = delete;
  Grandchild& operator=(const Grandchild&) = delete;
  ~Grandchild() {
    if (m_pid > 0) ::kill(m_pid, SIGKILL);
  }

  pid_t Pid() const { return m_pid; }

  // Still running, not merely a zombie waiting for its new parent to collect it.
  bool Running() const {
    if (m_pid <= 0) return false;
    const std::string stat = ReadFile("/proc/" + std::to_string(m_pid) + "/stat");
    const auto nameEnd = stat.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < stat.size() &&
           stat[nameEnd + 2] != 'Z';
  }

private:
  pid_t m_pid = 0;
};

class ProcessTest : public testing::Test {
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

// --- Output read through the pipe, cut into lines -----------------------------------------

struct LinesCase {
  std::string name;
  ArgumentVector printfArguments;
  CapturedOutput expected;
};

std::ostream& operator<<(std::ostream& out, const LinesCase& c) { return out << c.name; }

CapturedOutput ZeroPieces(std::size_t length) {
  CapturedOutput pieces;
  for (; length >= CapturedOutputBuilder::kMaxEntryLength;
       length -= CapturedOutputBuilder::kMaxEntryLength)
    pieces.push_back(Zeros(CapturedOutputBuilder::kMaxEntryLength));
  pieces.push_back(Zeros(length));
  return pieces;
}

std::vector<LinesCase> LinesCases() {
  return {
      {"CrLfLine", {"%s", "abc\r\n"}, {"abc"}},
      {"NoFinalLineFeed", {"%s", "first\nsecond"}, {"first", "second"}},
      {"PrintsNothing", {""}, {}},
      {"LongLine", {"%05000d\n", "0"}, {Zeros(2047), Zeros(2047), Zeros(906)}},
      {"LineFillingTheBuffer", {"%02047d\n", "0"}, {Zeros(2047), ""}},
      {"LineOneShortOfTheBuffer", {"%02046d\n", "0"}, {Zeros(2046)}},
      // More than a pipe holds, so the reading has to go on while the tool still writes.
      {"MoreThanThePipeHolds", {"%0200000d\n", "0"}, ZeroPieces(200000)},
  };
}

class ProcessLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(ProcessLinesTest, OutputArrivesAsEntries) {
  ArgumentVector argv{kPrintf};
  argv.insert(argv.end(), GetParam().printfArguments.begin(), GetParam().printfArguments.end());
  const Capture capture = CaptureOutput(argv);
  EXPECT_TRUE(capture.started);
  EXPECT_EQ(capture.lines, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Printf, ProcessLinesTest, testing::ValuesIn(LinesCases()),
                         [](const testing::TestParamInfo<LinesCase>& info) {
                           return info.param.name;
                         });

TEST_F(ProcessTest, OutputBytesArriveUnchanged) {
  const Capture capture = CaptureOutput({kPrintf, "a\\000b\\r\\377\\n\\r"});
  EXPECT_TRUE(capture.started);
  EXPECT_EQ(capture.bytes, "a\0b\r\xff\n\r"s);
}

TEST_F(ProcessTest, OutputOfAFailingToolIsStillDelivered) {
  const Capture capture = CaptureOutput({Script("fails", "echo partial; exit 1")});
  EXPECT_TRUE(capture.started);
  EXPECT_EQ(capture.lines, CapturedOutput{"partial"});
}

// --- Tools that cannot be started ----------------------------------------------------------

TEST_F(ProcessTest, ToolThatCannotBeStartedGivesFailureAndNoOutput) {
  const fs::path marker = Folder() / "shell-ran";
  fs::create_directory(Folder() / "folder");
  const struct {
    const char* name;
    ArgumentVector argv;
  } cases[] = {
      {"missing file", {(Folder() / "no-such-tool").string(), "x"}},
      {"missing folder", {"../Tools/no-such-folder/adb"}},
      {"not executable", {Script("not-executable", "echo ran", fs::perms::owner_read)}},
      {"a folder", {(Folder() / "folder").string()}},
      // The search path is not consulted: a bare name is a file in the working folder.
      {"bare program name", {"printf", "x"}},
      // Without a "#!" line the kernel refuses the file; it must not be handed to a shell.
      {"no interpreter line",
       {[&] {
         const fs::path path = Folder() / "no-interpreter";
         std::ofstream(path) << "touch '" << marker.string() << "'\necho ran\n";
         fs::permissions(path, fs::perms::owner_all);
         return path.string();
       }()}},
      {"empty program path", {""}},
      {"no arguments at all", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Capture capture = CaptureOutput(c.argv);
    EXPECT_FALSE(capture.started);
    EXPECT_EQ(capture.calls, 0);
    EXPECT_EQ(RunProcess(c.argv), -1);
  }
  EXPECT_FALSE(fs::exists(marker));
}

// --- Arguments, exit status, working folder ------------------------------------------------

TEST_F(ProcessTest, EachArgumentReachesTheToolUnchanged) {
  const std::string marker = (Folder() / "created").string();
  const ArgumentVector values = {
      "say \"hi\"",        "$(touch " + marker + ")", "`touch " + marker + "`",
      "a; touch " + marker, "a & touch " + marker,    "a | touch " + marker,
      "line one\nline two", "100% %s %n",             "*",
      "'single'",           " blanks around ",        "",
      "\\n",                "caf\xc3\xa9",            "> " + marker,
  };
  ArgumentVector argv{Script("echo-arguments", "printf '%s\\0' \"$#\" \"$@\"")};
  argv.insert(argv.end(), values.begin(), values.end());

  const Capture capture = CaptureOutput(argv);

  std::string expected = std::to_string(values.size()) + '\0';
  for (const std::string& value : values) expected += value + '\0';
  EXPECT_TRUE(capture.started);
  EXPECT_EQ(capture.bytes, expected);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ProcessTest, RunProcessReturnsTheExitStatus) {
  const struct {
    const char* body;
    ArgumentVector arguments;
    int expected;
  } cases[] = {
      {"exit 0", {}, 0},
      {"exit 3", {}, 3},
      {"exit 255", {}, 255},
      {"exit \"$#\"", {"a b", "", "c;d", "$(x)"}, 4},
      // Killed rather than exited: no status to report.
      {"kill -KILL $$", {}, -1},
      {"kill -TERM $$; exit 0", {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ArgumentVector argv{Script("status", c.body)};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(RunProcess(argv), c.expected);
  }
}

TEST_F(ProcessTest, ToolPathIsRelativeToTheWorkingFolder) {
  Script("Tools/platform-tools/adb", "printf '%s\\n' \"$@\"; exit 4");
  fs::create_directory(Folder() / "work");
  const ScopedWorkingFolder inWork(Folder() / "work");

  const Capture capture = CaptureOutput({kAdbPath, "devices", "-l"});
  EXPECT_TRUE(capture.started);
  EXPECT_EQ(capture.lines, (CapturedOutput{"devices", "-l"}));
  EXPECT_EQ(RunProcess({kAdbPath, "version"}), 4);
}

// --- Standard descriptors ------------------------------------------------------------------

// Our own standard input is replaced by a pipe holding data: a tool that inherited it would
// read that data instead of meeting the end of input at once.
TEST_F(ProcessTest, StandardInputIsTheNullDevice) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "typed\n", 6), 6);
  ::close(ends[1]);
  const std::string copy = (Folder() / "copy").string();
  Capture capture;
  int status;
  {
    const ScopedRedirect input(STDIN_FILENO, ends[0]);
    capture = CaptureOutput({Script("cat", "cat")});
    status = RunProcess({Script("cat-to-file", "cat > \"$1\""), copy});
  }
  ::close(ends[0]);
  EXPECT_TRUE(capture.started);
  EXPECT_EQ(capture.bytes, "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(copy), "");
}

TEST_F(ProcessTest, ErrorOutputIsInheritedAndNotCaptured) {
  const std::string both = Script("both", "echo out; echo err >&2");
  const fs::path errorFile = Folder() / "stderr";
  Capture capture;
  {
    const int error = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(error, 0);
    const ScopedRedirect redirect(STDERR_FILENO, error);
    ::close(error);
    capture = CaptureOutput({both});
  }
  EXPECT_EQ(capture.lines, CapturedOutput{"out"});
  EXPECT_EQ(ReadFile(errorFile), "err\n");
}

TEST_F(ProcessTest, RunProcessLeavesStandardOutputAndErrorInherited) {
  const std::string both = Script("both", "echo out; echo err >&2");
  const fs::path outFile = Folder() / "stdout";
  const fs::path errorFile = Folder() / "stderr";
  int status;
  {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int error = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    ASSERT_GE(error, 0);
    const ScopedRedirect redirectOut(STDOUT_FILENO, out);
    const ScopedRedirect redirectError(STDERR_FILENO, error);
    ::close(out);
    ::close(error);
    status = RunProcess({both});
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(outFile), "out\n");
  EXPECT_EQ(ReadFile(errorFile), "err\n");
}

// --- Background grandchildren (adb leaves its server running) --------------------------------

TEST_F(ProcessTest, CaptureEndsWhileABackgroundGrandchildRuns) {
  const std::string pidFile = (Folder() / "pid").string();
  const std::string tool =
      Script("starts-server", "sleep 30 > /dev/null &\necho $! > \"$1\"\necho started");

  const Capture capture = CaptureOutput({tool, pidFile});
  const Grandchild server(pidFile);

  EXPECT_EQ(capture.lines, CapturedOutput{"started"});
  // Had the capture waited for the grandchild, the grandchild would be gone by now.
  EXPECT_TRUE(server.Running());
}

// A descriptor this process opened without close-on-exec (as another part of the program or
// a library might) must not reach the tool: a grandchild outliving the tool would keep it
// open, and whoever reads the other end would never see its end.
TEST_F(ProcessTest, DescriptorsAboveStandardErrorAreNotInherited) {
  const std::string pidFile = (Folder() / "pid").string();
  const std::string tool =
      Script("starts-server", "sleep 30 < /dev/null > /dev/null 2>&1 &\necho $! > \"$1\"");
  const std::function<bool()> runners[] = {
      [&] { return RunProcess({tool, pidFile}) == 0; },
      [&] { return CaptureOutput({tool, pidFile}).started; },
  };
  for (const auto& run : runners) {
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0);
    const bool ran = run();
    const Grandchild server(pidFile);
    ::close(leaked[1]);
    ASSERT_EQ(::fcntl(leaked[0], F_SETFL, O_NONBLOCK), 0);
    char byte;
    const ssize_t count = ::read(leaked[0], &byte, 1);
    const int readError = errno;
    ::close(leaked[0]);

    EXPECT_TRUE(ran);
    ASSERT_TRUE(server.Running());
    EXPECT_EQ(count, 0) << "the grandchild still holds the write end (errno " << readError
                        << ")";
  }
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
// them; otherwise a tool whose reader went away would carry on.
TEST_F(ProcessTest, ToolGetsDefaultSignalHandling) {
  {
    const ScopedIgnoredSignal ignored(SIGPIPE);
    EXPECT_EQ(RunProcess({Script("pipe", "kill -PIPE $$; exit 0")}), -1);
  }
  {
    const ScopedBlockedSignal blocked(SIGTERM);
    EXPECT_EQ(RunProcess({Script("term", "kill -TERM $$; exit 0")}), -1);
  }
}

int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(ProcessTest, LeavesNoDescriptorOrChildBehind) {
  const std::string missing = (Folder() / "missing").string();
  const int before = OpenDescriptorCount();

  EXPECT_TRUE(CaptureOutput({kPrintf, "x"}).started);
  EXPECT_FALSE(CaptureOutput({missing}).started);
  EXPECT_EQ(RunProcess({missing}), -1);
  EXPECT_EQ(RunProcess({kPrintf, ""}), 0);
  // The tool is still writing when the reader gives up: closing our end first makes it stop,
  // so the wait that follows cannot block.
  EXPECT_THROW(RunProcessReadingOutput({kPrintf, "%0200000d", "0"},
                                       [](std::string_view) {
                                         throw std::runtime_error("reader gives up");
                                       }),
               std::runtime_error);

  EXPECT_EQ(OpenDescriptorCount(), before);
  int status;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a child was left unwaited";
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace Vorda::Platform
