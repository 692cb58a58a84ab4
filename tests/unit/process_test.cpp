#include "platform/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "support/run_options.h"

namespace Vorda::Platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using VordaTest::Capturing;
using VordaTest::CollectLines;
using VordaTest::LastBytes;
using VordaTest::Lines;
using VordaTest::SeenLines;

const std::string kPrintf = "/usr/bin/printf";
const std::string kShell = "/bin/sh";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Zeros(std::size_t count) { return std::string(count, '0'); }

// "1\n2\n...count\n", as seq prints it.
std::string Sequence(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += std::to_string(i) + '\n';
  return text;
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

// Still running, not merely a zombie waiting for its parent to collect it.
bool IsRunning(pid_t pid) {
  if (pid <= 0) return false;
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const auto nameEnd = stat.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] != 'Z';
}

// A process started by a test script: its process id is read from the file the script wrote,
// and it is killed when the test ends whatever happened.
class Grandchild {
public:
  explicit Grandchild(const fs::path& pidFile) : m_pid(ReadPid(pidFile)) {}
  Grandchild(const Grandchild&) = delete;
  Grandchild& operator=(const Grandchild&) = delete;
  ~Grandchild() {
    if (m_pid > 0) ::kill(m_pid, SIGKILL);
  }

  pid_t Pid() const { return m_pid; }
  bool Running() const { return IsRunning(m_pid); }

  // A signal takes a moment to be acted on; ten seconds is only there so a survivor fails the
  // test instead of hanging it.
  bool EndsSoon() const {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Running()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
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

// --- Lines as they arrive ------------------------------------------------------------------

struct LinesCase {
  std::string name;
  std::string command;  // shell text whose standard output is cut into lines
  Lines expected;
};

std::ostream& operator<<(std::ostream& out, const LinesCase& c) { return out << c.name; }

Lines ZeroPieces(std::size_t length) {
  Lines pieces;
  for (; length > kMaxLineLength; length -= kMaxLineLength) pieces.push_back(Zeros(kMaxLineLength));
  pieces.push_back(Zeros(length));
  return pieces;
}

std::string Printf(const std::string& format, const std::string& argument = "") {
  return kPrintf + " '" + format + "' " + (argument.empty() ? "" : "'" + argument + "'");
}

std::vector<LinesCase> LinesCases() {
  const std::string progress1 = "frame=    1 fps=0.0 q=28.0 size=       0kB time=00:00:00.03";
  const std::string progress2 = "frame=    2 fps=0.0 q=28.0 size=       0kB time=00:00:00.06";
  return {
      {"LineFeeds", Printf("a\\nb\\n"), {"a", "b"}},
      {"EmptyLinesBetweenLineFeedsAreKept", Printf("a\\n\\nb\\n"), {"a", "", "b"}},
      {"CarriageReturns", Printf("a\\rb\\r"), {"a", "b"}},
      {"CrLfIsOneLineEnd", Printf("abc\\r\\ndef\\r\\n"), {"abc", "def"}},
      {"CrLfSplitBetweenWrites", Printf("abc\\r") + "; sleep 0.2; " + Printf("\\ndef\\n"),
       {"abc", "def"}},
      {"FfmpegProgress", Printf(progress1 + "\\r" + progress2 + "\\r"), {progress1, progress2}},
      {"ProgressEndedByALineFeed", Printf(progress1 + "\\r" + progress2 + "\\n"),
       {progress1, progress2}},
      {"PartialLastLine", Printf("first\\nsecond"), {"first", "second"}},
      {"PartialLineCompletedLater", Printf("sec") + "; sleep 0.2; " + Printf("ond\\n"),
       {"second"}},
      {"PrintsNothing", "true", {}},
      {"OtherBytesUnchanged", Printf("a\\000b\\tc\\377\\n"), {"a\0b\tc\xff"s}},
      {"LineOfExactlyTheLongest", Printf("%0" + std::to_string(kMaxLineLength) + "d\\n", "0"),
       {Zeros(kMaxLineLength)}},
      {"LineOneLongerThanTheLongest",
       Printf("%0" + std::to_string(kMaxLineLength + 1) + "d\\n", "0"),
       {Zeros(kMaxLineLength), "0"}},
      {"LongLineInPieces", Printf("%010000d\\nend\\n", "0"),
       {Zeros(4096), Zeros(4096), Zeros(1808), "end"}},
      // More than a pipe holds, so the reading has to go on while the tool still writes.
      {"MoreThanThePipeHolds", Printf("%0200000d\\n", "0"), ZeroPieces(200000)},
  };
}

class ProcessLinesTest : public testing::TestWithParam<LinesCase> {};

// The same text on standard output and on standard error gives the same lines, each on the
// stream it came from.
TEST_P(ProcessLinesTest, EachStreamIsCutIntoLines) {
  for (const bool toError : {false, true}) {
    SCOPED_TRACE(toError ? "standard error" : "standard output");
    SeenLines seen;
    const std::string command = (toError ? "exec 1>&2; " : "") + GetParam().command;
    const ToolResult result = RunTool({kShell, "-c", command}, CollectLines(seen));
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
  RunTool({Script("both", "echo one; sleep 0.2; echo two >&2; sleep 0.2; echo three")}, options);
  const std::vector<std::pair<OutputStream, std::string>> expected = {
      {OutputStream::Output, "one"}, {OutputStream::Error, "two"}, {OutputStream::Output, "three"}};
  EXPECT_EQ(order, expected);
}

// --- Captured output and tails ---------------------------------------------------------------

// Output that is not made of lines (a length, then text) arrives as it was written, whatever
// pieces the reads cut it into.
TEST_F(ProcessTest, RawOutputArrivesUnchangedOnItsStream) {
  std::string output;
  std::string error;
  RunOptions options;
  options.onOutput = [&](OutputStream stream, std::string_view bytes) {
    (stream == OutputStream::Output ? output : error).append(bytes);
  };
  RunTool({Script("framed", "printf '0005abcd\\n'; printf 'e\\r' >&2; sleep 0.1; printf '0000'")},
          options);
  EXPECT_EQ(output, "0005abcd\n0000");
  EXPECT_EQ(error, "e\r");
}

TEST_F(ProcessTest, CapturedOutputHoldsTheBytesUnchanged) {
  const ToolResult result = RunTool({kPrintf, "a\\000b\\r\\377\\n\\r"}, Capturing());
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output, "a\0b\r\xff\n\r"s);
  EXPECT_EQ(result.outputTail, "a\0b\r\xff\n\r"s);
  EXPECT_FALSE(result.outputTruncated);
}

TEST_F(ProcessTest, OutputOfAFailingToolIsStillDelivered) {
  SeenLines seen;
  RunOptions options = CollectLines(seen);
  options.captureOutput = true;
  const ToolResult result =
      RunTool({Script("fails", "echo partial; echo reason >&2; exit 1")}, options);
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
  const std::string filler = "head -c 3000000 /dev/zero | tr '\\0' x";
  const std::string bigOutput = std::string(3000000, 'x') + Sequence(1, 3000);
  const std::string bigError = std::string(3000000, 'x') + Sequence(5001, 8000);
  const struct {
    const char* name;
    std::string body;
    std::string output;
    std::string error;
  } cases[] = {
      {"megabytes on both", filler + "; seq 1 3000; { " + filler + "; seq 5001 8000; } >&2",
       bigOutput, bigError},
      {"megabytes on error only", "echo done; { " + filler + "; seq 5001 8000; } >&2", "done\n",
       bigError},
      {"a little on each", "echo out; echo err >&2", "out\n", "err\n"},
      {"nothing", "true", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool capture : {false, true}) {
      RunOptions options;
      options.captureOutput = capture;
      const ToolResult result = RunTool({Script("prints", c.body)}, options);
      EXPECT_TRUE(result.Succeeded());
      EXPECT_EQ(result.outputTail, LastBytes(c.output, kOutputTailBytes));
      EXPECT_EQ(result.errorTail, LastBytes(c.error, kErrorTailBytes));
      EXPECT_EQ(result.output, capture ? c.output : "");
    }
  }
}

TEST_F(ProcessTest, CapturedOutputStopsAtTheLimit) {
  // seq's output up to three million is about 21 MB, of which the first 16 MiB are kept.
  const std::string whole = Sequence(1, 3000000);
  ASSERT_GT(whole.size(), kMaxCapturedOutput);
  const struct {
    const char* name;
    ArgumentVector argv;
    std::string expected;
    bool truncated;
  } cases[] = {
      {"more than the limit", {"/usr/bin/seq", "1", "3000000"}, whole, true},
      {"exactly the limit",
       {kShell, "-c", "head -c " + std::to_string(kMaxCapturedOutput) + " /dev/zero"},
       std::string(kMaxCapturedOutput, '\0'), false},
      {"one byte more",
       {kShell, "-c", "head -c " + std::to_string(kMaxCapturedOutput + 1) + " /dev/zero"},
       std::string(kMaxCapturedOutput + 1, '\0'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult result = RunTool(c.argv, Capturing());
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(result.outputTruncated, c.truncated);
    ASSERT_EQ(result.output.size(), std::min(c.expected.size(), kMaxCapturedOutput));
    EXPECT_TRUE(result.output == std::string_view(c.expected).substr(0, kMaxCapturedOutput));
    // The tail goes on to the real end, past what was kept.
    EXPECT_EQ(result.outputTail, LastBytes(c.expected, kOutputTailBytes));
  }
}

long PeakMemoryKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A quarter of a gigabyte in one line, captured and cut into pieces, must not be held: the
// peak memory of this process grows by far less than what the tool printed.
TEST_F(ProcessTest, MemoryStaysBoundedWhateverTheToolPrints) {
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

// --- Tools that cannot be started ----------------------------------------------------------

TEST_F(ProcessTest, ToolThatCannotBeStartedSaysWhy) {
  const fs::path marker = Folder() / "shell-ran";
  fs::create_directory(Folder() / "folder");
  const std::string invalid = std::strerror(EINVAL);
  const struct {
    const char* name;
    ArgumentVector argv;
    StartFailure failure;
    std::string text;
  } cases[] = {
      {"missing file", {(Folder() / "no-such-tool").string(), "x"}, StartFailure::NotFound,
       "no such file"},
      {"missing folder", {"../Tools/no-such-folder/adb"}, StartFailure::NotFound, "no such file"},
      {"a file where a folder should be",
       {Script("plain", "true") + "/adb"}, StartFailure::NotFound, "no such file"},
      // The search path is not consulted: a bare name is a file in the working folder.
      {"bare program name", {"printf", "x"}, StartFailure::NotFound, "no such file"},
      {"empty program path", {""}, StartFailure::NotFound, "no such file"},
      {"not executable", {Script("not-executable", "echo ran", fs::perms::owner_read)},
       StartFailure::NotExecutable, "not executable"},
      {"a folder", {(Folder() / "folder").string()}, StartFailure::NotExecutable,
       "not executable"},
      // Without a "#!" line the kernel refuses the file; it must not be handed to a shell.
      {"no interpreter line",
       {[&] {
         const fs::path path = Folder() / "no-interpreter";
         std::ofstream(path) << "touch '" << marker.string() << "'\necho ran\n";
         fs::permissions(path, fs::perms::owner_all);
         return path.string();
       }()},
       StartFailure::NotExecutable, "not executable"},
      {"no arguments at all", {}, StartFailure::Other, invalid},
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
    EXPECT_EQ(StartFailureText(result), c.text);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(calls, 0);
  }
  EXPECT_FALSE(fs::exists(marker));
}

TEST(StartFailureTextTest, OtherFailuresInTheSystemsWords) {
  ToolResult result;
  result.startFailure = StartFailure::Other;
  result.startError = EMFILE;
  EXPECT_EQ(StartFailureText(result), "Too many open files");
  result.startError = ENOMEM;
  EXPECT_EQ(StartFailureText(result), "Cannot allocate memory");
}

// --- Arguments, how the tool ended, working folder -------------------------------------------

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

  const ToolResult result = RunTool(argv, Capturing());

  std::string expected = std::to_string(values.size()) + '\0';
  for (const std::string& value : values) expected += value + '\0';
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output, expected);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ProcessTest, ResultTellsAnExitFromASignal) {
  const struct {
    const char* body;
    ArgumentVector arguments;
    bool exited;
    int status;
    int signal;
  } cases[] = {
      {"exit 0", {}, true, 0, 0},
      {"exit 3", {}, true, 3, 0},
      {"exit 255", {}, true, 255, 0},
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

TEST_F(ProcessTest, ToolPathIsRelativeToTheWorkingFolder) {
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
TEST_F(ProcessTest, StandardInputIsTheNullDevice) {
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
TEST_F(ProcessTest, NothingReachesOurOwnOutputOrError) {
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

// --- A slow reader ---------------------------------------------------------------------------

// A tool that prints `count` numbered lines ("00001" on) and ends at once: it makes its pipe
// big enough to hold them all (as Windows' pipes are anyway), so the lines wait there for the
// reader long after it has gone. Its process id goes to standard error first.
ArgumentVector PrintsNumberedLinesAtOnce(int count) {
  // F_SETPIPE_SZ is 1031; a mebibyte is as much as a process may ask for without privileges.
  return {"/usr/bin/perl", "-e",
          "$| = 1; print STDERR \"$$\\n\"; $| = 0; "
          "fcntl(STDOUT, 1031, 1 << 20) or die \"pipe size: $!\"; "
          "printf \"%05d\\n\", $_ for 1.." + std::to_string(count)};
}

// The lines are whole and in order from the first: one cut short or lost shows as a wrong
// number.
void ExpectNumberedLines(const Lines& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string expected = std::to_string(i + 1);
    if (expected.size() < 5) expected.insert(0, 5 - expected.size(), '0');
    ASSERT_EQ(lines[i], expected) << "line " << i + 1;
  }
}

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
  EXPECT_EQ(seen.size(), std::size_t{kLineCount});
  ExpectNumberedLines(seen);
}

// A cancel still stops the reading of what an ended tool left in the pipe; the result is the
// tool's own, said to be cut, and the line the cut went through is not passed on.
TEST_F(ProcessTest, CancelAfterTheToolEndedCutsTheRestOfItsOutput) {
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

// --- Background grandchildren (adb leaves its server running) --------------------------------

// A grandchild that holds the tool's streams and says nothing does not keep the run going, and
// nothing the tool wrote is lost: its last line goes on even without an ending.
TEST_F(ProcessTest, CaptureEndsWhileABackgroundGrandchildRuns) {
  const std::string pidFile = (Folder() / "pid").string();
  const struct {
    const char* name;
    std::string body;
    std::string output;
  } cases[] = {
      {"holds standard error", "sleep 30 > /dev/null &\necho $! > \"$1\"\necho started",
       "started\n"},
      {"holds both, the last line without an ending",
       "sleep 30 &\necho $! > \"$1\"\nprintf started", "started"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SeenLines seen;
    RunOptions options = CollectLines(seen);
    options.captureOutput = true;
    const ToolResult result = RunTool({Script("starts-server", c.body), pidFile}, options);
    const Grandchild server(pidFile);

    EXPECT_TRUE(result.Succeeded());
    EXPECT_FALSE(result.outputCut);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(seen.output, Lines{"started"});
    // Had the run waited for the grandchild, the grandchild would be gone by now.
    EXPECT_TRUE(server.Running());
  }
}

// Something the tool left behind that never stops writing must not keep the run going either;
// the run says its output was cut, and hands on no line the cut went through.
TEST_F(ProcessTest, RunEndsWhileABackgroundGrandchildKeepsWriting) {
  const std::string pidFile = (Folder() / "pid").string();
  const struct {
    const char* name;
    std::string chatter;
    bool wholeLines;
  } cases[] = {
      {"whole lines", "while :; do echo more; sleep 0.01; done", true},
      {"a line that never ends", "printf 'never ends'; while :; do printf .; sleep 0.01; done",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tool =
        Script("starts-chatter", "echo own\n(" + c.chatter + ") &\necho $! > \"$1\"\nexit 6");
    SeenLines seen;
    const ToolResult result = RunTool({tool, pidFile}, CollectLines(seen));
    const Grandchild chatter(pidFile);

    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, 6);
    EXPECT_TRUE(result.outputCut);
    ASSERT_FALSE(seen.output.empty());
    EXPECT_EQ(seen.output.front(), "own");
    const Lines leftover(seen.output.begin() + 1, seen.output.end());
    EXPECT_EQ(leftover, Lines(c.wholeLines ? leftover.size() : 0, "more"));
    if (c.wholeLines) {
      EXPECT_FALSE(leftover.empty());
    }
  }
}

// A descriptor this process opened without close-on-exec (as another part of the program or
// a library might) must not reach the tool: a grandchild outliving the tool would keep it
// open, and whoever reads the other end would never see its end.
TEST_F(ProcessTest, DescriptorsAboveStandardErrorAreNotInherited) {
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

// --- Progress ticks --------------------------------------------------------------------------

TEST_F(ProcessTest, TicksComeWhileASilentToolRuns) {
  const fs::path done = Folder() / "done";
  int ticksWhileRunning = 0;
  RunOptions options;
  options.onTick = [&] {
    if (!fs::exists(done)) ++ticksWhileRunning;
  };
  const ToolResult result =
      RunTool({Script("slow", "sleep 1; touch \"$1\""), done.string()}, options);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_GE(ticksWhileRunning, 3);
}

// --- Cancelling ------------------------------------------------------------------------------

// Every case prints "ready" once it is set up; the cancel comes from the line callback then.
TEST_F(ProcessTest, CancelEndsTheToolAndItsGroup) {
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
      {"waits for a child of its own",
       "sleep 60 & echo $! > \"$1\"; echo ready; wait", false, -1, SIGTERM},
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

TEST_F(ProcessTest, CancelFromAnotherThreadStopsAToolThatNeverStopsWriting) {
  CancelToken cancel;
  std::atomic<long> lines{0};
  std::atomic<bool> returned{false};
  RunOptions options = Capturing();
  options.cancel = &cancel;
  options.onLine = [&](OutputStream, std::string_view) { ++lines; };
  std::thread stopper([&] {
    while (lines.load() < 100000 && !returned.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cancel.Cancel();
  });
  const ToolResult result = RunTool({"/usr/bin/yes"}, options);
  returned = true;
  stopper.join();

  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.signal, SIGTERM);
  EXPECT_GE(lines.load(), 100000);
  EXPECT_EQ(result.output.substr(0, 6), "y\ny\ny\n");
}

TEST_F(ProcessTest, ToolIsNotStartedWhenAlreadyCancelled) {
  const fs::path marker = Folder() / "ran";
  CancelToken cancel;
  cancel.Cancel();
  RunOptions options;
  options.cancel = &cancel;
  const ToolResult result = RunTool({Script("touches", "touch \"$1\""), marker.string()}, options);
  EXPECT_FALSE(result.started);
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_FALSE(fs::exists(marker));
}

// A cancel coming after the tool ended by itself does not turn its success into a cancel; it
// only stops the wait for a grandchild that holds the output open. The tool has ended when it
// is a zombie: it is collected only once the run is over.
TEST_F(ProcessTest, CancelAfterTheToolEndedKeepsItsResult) {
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

// --- Several at once -------------------------------------------------------------------------

TEST_F(ProcessTest, RunsOnSeveralThreadsAtOnceKeepTheirOutputApart) {
  const std::string tool = Script("numbers", "seq \"$1\" \"$2\"; echo \"$1\" >&2; exit \"$3\"");
  constexpr int kThreads = 4;
  constexpr int kRunsEach = 5;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int run = 0; run < kRunsEach; ++run) {
        const int first = t * 100000 + run * 1000;
        Lines lines;
        RunOptions options = Capturing();
        options.onLine = [&](OutputStream stream, std::string_view line) {
          if (stream == OutputStream::Output) lines.emplace_back(line);
        };
        const ToolResult result = RunTool(
            {tool, std::to_string(first), std::to_string(first + 20000), std::to_string(t)},
            options);
        if (!result.exited || result.exitStatus != t ||
            result.output != Sequence(first, first + 20000) || lines.size() != 20001 ||
            result.errorTail != std::to_string(first) + "\n")
          failures[t] += "run " + std::to_string(run) + " went wrong; ";
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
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
TEST_F(ProcessTest, ToolGetsDefaultSignalHandling) {
  {
    const ScopedIgnoredSignal ignored(SIGPIPE);
    EXPECT_EQ(RunTool({Script("pipe", "kill -PIPE $$; exit 0")}).signal, SIGPIPE);
  }
  {
    const ScopedBlockedSignal blocked(SIGTERM);
    EXPECT_EQ(RunTool({Script("term", "kill -TERM $$; exit 0")}).signal, SIGTERM);
  }
}

int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A callback that throws ends the tool and whatever it started before the exception goes on.
TEST_F(ProcessTest, CallbackThatThrowsEndsTheToolsGroup) {
  const std::string pidFile = (Folder() / "pid").string();
  const std::string tool = Script("waits", "sleep 60 & echo $! > \"$1\"; echo ready; wait");
  const struct {
    const char* name;
    std::function<void(RunOptions&)> set;
  } cases[] = {
      {"line", [](RunOptions& o) {
         o.onLine = [](OutputStream, std::string_view) { throw std::runtime_error("line"); };
       }},
      {"tick", [&](RunOptions& o) {
         o.onTick = [&] {
           if (fs::exists(pidFile)) throw std::runtime_error("tick");
         };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(pidFile);
    RunOptions options;
    c.set(options);
    EXPECT_THROW(RunTool({tool, pidFile}, options), std::runtime_error);
    const Grandchild child(pidFile);
    ASSERT_GT(child.Pid(), 0);
    EXPECT_TRUE(child.EndsSoon());
  }
}

TEST_F(ProcessTest, LeavesNoDescriptorOrChildBehind) {
  const std::string missing = (Folder() / "missing").string();
  const int before = OpenDescriptorCount();

  EXPECT_TRUE(RunTool({kPrintf, "x"}, Capturing()).Succeeded());
  EXPECT_FALSE(RunTool({missing}).started);
  EXPECT_TRUE(RunTool({kPrintf, ""}).Succeeded());
  // The tool is still writing when the reader gives up.
  RunOptions throwing;
  throwing.onLine = [](OutputStream, std::string_view) {
    throw std::runtime_error("reader gives up");
  };
  EXPECT_THROW(RunTool({kPrintf, "%0200000d\\n%0200000d", "0", "0"}, throwing),
               std::runtime_error);
  RunOptions tickThrows;
  tickThrows.onTick = [] { throw std::runtime_error("tick gives up"); };
  EXPECT_THROW(RunTool({"/bin/sleep", "60"}, tickThrows), std::runtime_error);
  CancelToken cancel;
  RunOptions cancelling;
  cancelling.cancel = &cancel;
  cancelling.onTick = [&] { cancel.Cancel(); };
  EXPECT_TRUE(RunTool({"/bin/sleep", "60"}, cancelling).cancelled);
  EXPECT_FALSE(RunTool({"/bin/sleep", "60"}, cancelling).started);

  EXPECT_EQ(OpenDescriptorCount(), before);
  int status;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a child was left unwaited";
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace Vorda::Platform
