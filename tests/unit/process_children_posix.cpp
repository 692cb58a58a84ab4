// The process tests' tools on Linux: /bin/sh scripts written into the test's folder.

#include "support/process_children.h"

#include "process_running_posix.h"

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace VordaTest {

namespace fs = std::filesystem;

namespace {

// Builds the command lines that the process tests run as tools, and looks at the processes those
// tools leave behind. Where a tool needs more than a one-line command, its script is written into
// the caller's folder, and the returned vector starts with the script's path. Scripts that leave a
// grandchild print a "pids" line with both process ids, and an id read from it can go to Watch,
// which follows the process through /proc and kills it at the end. The folder must exist
// beforehand, and nothing here removes the files again.
const std::string kShell = "/bin/sh";

// Runs on several threads at once, so every file gets a number of its own.
std::string FreshName(const std::string& stem) {
  static std::atomic<int> s_count{0};
  return stem + "-" + std::to_string(++s_count);
}

// The test folders hold no quotes, so single quotes keep every path whole.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The children are run through /bin/sh rather than started by their own path: the tests run
// on several threads, and a script still open for writing in this process while another
// thread forks is held open by that child until it execs, so starting the script then fails
// with "Text file busy". /bin/sh only reads it.
std::string Script(const fs::path& folder, const std::string& stem, const std::string& body) {
  const fs::path path = folder / FreshName(stem);
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before it is run; Linux refuses to execute a file that is still open for writing.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all);
  return path.string();
}

// Reads to the end of the stream instead of asking for the size, which /proc files report as 0. A
// file that cannot be opened gives an empty string, which IsRunning takes as "no such process".
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PosixWatchedProcess : public WatchedProcess {
public:
  explicit PosixWatchedProcess(pid_t pid) : m_pid(pid) {}
  ~PosixWatchedProcess() override {
    // The check also keeps ids of 0 and below away from kill, where 0 would signal the tests' own
    // process group and -1 every process they may signal.
    if (IsRunning(m_pid)) ::kill(m_pid, SIGKILL);
  }

  bool Running() const override { return IsRunning(m_pid); }

  bool EndsSoon() const override {
    // Polls every 10 ms and gives up after ten seconds; a process that has become a zombie already
    // counts as ended.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Running()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

private:
  pid_t m_pid;
};

// The grandchild starts writing only once the tool has named it, so that the line naming it
// is whole and comes first.
std::string StartsHeldBack(const fs::path& folder, const std::string& grandchild,
                           const std::string& pidsLine) {
  // Opening a fifo for reading blocks until someone opens it for writing, so the background
  // subshell waits there while the pids line is printed. The final echo lets it go. $! in that
  // line is the subshell's id.
  const std::string gate = Quoted(folder / FreshName("gate"));
  return "mkfifo " + gate + "\n(read go < " + gate + "; " + grandchild + ") &\n" + pidsLine +
         "\necho go > " + gate;
}

std::string WritingScript(const fs::path& folder, const std::vector<Piece>& pieces, int exitCode) {
  std::string body;
  for (const Piece& piece : pieces) {
    // The bytes go through a file and cat, not through the script's text, so NULs, quotes and
    // missing line ends arrive unchanged.
    const fs::path file = folder / FreshName("piece");
    std::ofstream(file, std::ios::binary) << piece.bytes;
    if (piece.pauseFirst) body += "sleep 0.2\n";
    body += "cat " + Quoted(file) + (piece.stream == OutputStream::Error ? " >&2" : "") + "\n";
  }
  return body + "exit " + std::to_string(exitCode);
}

}  // namespace

bool IsRunning(pid_t pid) {
  // An id of 0 is what a failed parse yields, and it must not count as a process.
  if (pid <= 0) return false;
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself hold spaces or ")", so the search runs
  // from the end. In "42 (a) b) S 1" the state is the S two places after the last ")". Z marks a
  // zombie: ended, but not yet collected by its parent.
  const auto nameEnd = stat.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] != 'Z';
}

ArgumentVector WritesPieces(const fs::path& folder, const std::vector<Piece>& pieces,
                            int exitCode) {
  return {"/bin/sh", Script(folder, "writes", WritingScript(folder, pieces, exitCode))};
}

ArgumentVector TakesInput(const fs::path& folder, std::uint64_t count, bool copies,
                          const std::vector<Piece>& pieces, int exitCode) {
  std::string taking;
  if (count == kAllInput)
    taking = "cat";
  else if (count > 0)
    taking = "head -c " + std::to_string(count);
  if (!taking.empty()) taking += copies ? "\n" : " > /dev/null\n";
  return {"/bin/sh", Script(folder, "takes", taking + WritingScript(folder, pieces, exitCode))};
}

bool EndedByBrokenPipe(const Vorda::Platform::ToolResult& result) {
  return result.started && !result.exited && result.signal == SIGPIPE;
}

ArgumentVector EchoesArguments(const fs::path& folder, const ArgumentVector& arguments) {
  ArgumentVector argv{"/bin/sh", Script(folder, "echoes", "printf '%s\\0' \"$@\"")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// Each argument ends with a NUL; anything after the last one shows as one more argument.
std::vector<ArgumentVector> EchoedArguments(const std::string& output) {
  // Output of "a", NUL, NUL, "b" gives "a", "" and "unended: b".
  ArgumentVector arguments;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find('\0', start)) != std::string::npos; start = end + 1)
    arguments.push_back(output.substr(start, end - start));
  if (start < output.size()) arguments.push_back("unended: " + output.substr(start));
  return {arguments};
}

ArgumentVector Floods(std::optional<std::uint64_t> count) {
  // A line is 25 letters and a newline, 26 bytes, so a count of 52 gives two whole lines and 30
  // cuts the second after four letters. With a count, the shell reports head's exit status, which
  // hides that yes died of SIGPIPE.
  if (!count) return {"/usr/bin/yes", "abcdefghijklmnopqrstuvwxy"};
  return {kShell, "-c", "/usr/bin/yes abcdefghijklmnopqrstuvwxy | head -c " + std::to_string(*count)};
}

ArgumentVector SleepsThenTouches(int milliseconds, const fs::path& afterwards) {
  // 250 becomes "sleep 0.250000". The path is passed as $0 rather than pasted into the command, so
  // it needs no escaping.
  return {kShell, "-c", "sleep " + std::to_string(milliseconds / 1000.0) + "; touch \"$0\"",
          afterwards.string()};
}

ArgumentVector Touches(const fs::path& file) { return {"/usr/bin/touch", file.string()}; }

// Lines up to 99999 take 6 bytes, so 80000 of them are 480000 bytes and fit in the 1048576-byte
// pipe; the tool can then end before anyone has read them.
ArgumentVector PrintsNumberedLinesAtOnce(int count) {
  // The tool makes its pipe big enough to hold all the lines (as Windows' pipes are anyway).
  // F_SETPIPE_SZ is 1031; a mebibyte is as much as a process may ask for without privileges.
  // Its process id goes to standard error first.
  return {"/usr/bin/perl", "-e",
          "$| = 1; print STDERR \"$$\\n\"; $| = 0; "
          "fcntl(STDOUT, 1031, 1 << 20) or die \"pipe size: $!\"; "
          "printf \"%05d\\n\", $_ for 1.." + std::to_string(count)};
}

ArgumentVector StartsGrandchildAndWaits(const fs::path& folder) {
  return {"/bin/sh", Script(folder, "waits", "sleep 60 &\necho \"pids $$ $!\"\nwait")};
}

ArgumentVector LeavesGrandchild(const fs::path& folder, bool holdsOutput, bool lineEnds) {
  return {"/bin/sh", Script(folder, "leaves",
                 std::string(holdsOutput ? "sleep 30 &" : "sleep 30 > /dev/null &") +
                     "\nprintf 'pids %s %s" + (lineEnds ? "\\n" : "") + "' $$ $!")};
}

ArgumentVector LeavesChatter(const fs::path& folder, bool wholeLines, int exitCode) {
  const std::string chatter = wholeLines
                                  ? "while :; do echo more; sleep 0.01; done"
                                  : "printf 'never ends'; while :; do printf .; sleep 0.01; done";
  return {"/bin/sh", Script(folder, "chatters",
                 StartsHeldBack(folder, chatter, "echo \"pids $$ $!\"") + "\nexit " +
                     std::to_string(exitCode))};
}

// A POSIX exit status keeps just the low eight bits, so there are no such codes to try here.
std::vector<int> ExitCodesBeyondAByte() { return {}; }

int SignalOfACancelledTool() { return SIGTERM; }

std::unique_ptr<WatchedProcess> Watch(std::uint32_t id) {
  // The returned object kills the process when destroyed, so it must live as long as the test
  // needs the process.
  return std::make_unique<PosixWatchedProcess>(static_cast<pid_t>(id));
}

std::vector<StartFailureCase> StartFailureCases(const fs::path& folder, const fs::path& marker) {
  fs::create_directory(folder / "folder");
  const fs::path plain = folder / "plain";
  std::ofstream(plain) << "#!/bin/sh\ntrue\n";
  fs::permissions(plain, fs::perms::owner_all);
  const fs::path notExecutable = folder / "not-executable";
  std::ofstream(notExecutable) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  fs::permissions(notExecutable, fs::perms::owner_read);
  const fs::path noInterpreter = folder / "no-interpreter";
  std::ofstream(noInterpreter) << "touch '" << marker.string() << "'\necho ran\n";
  fs::permissions(noInterpreter, fs::perms::owner_all);
  const fs::path touches = folder / "touches";
  std::ofstream(touches) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  fs::permissions(touches, fs::perms::owner_all);
  return {
      {"missing file", {(folder / "no-such-tool").string(), "x"}, StartFailure::NotFound,
       "no such file"},
      {"missing folder", {"../Tools/no-such-folder/adb"}, StartFailure::NotFound, "no such file"},
      {"a file where a folder should be", {plain.string() + "/adb"}, StartFailure::NotFound,
       "no such file"},
      // The search path is not consulted: a bare name is a file in the working folder.
      {"bare program name", {"touch", marker.string()}, StartFailure::NotFound, "no such file"},
      {"empty program path", {""}, StartFailure::NotFound, "no such file"},
      {"not executable", {notExecutable.string()}, StartFailure::NotExecutable,
       "not executable"},
      {"a folder", {(folder / "folder").string()}, StartFailure::NotExecutable,
       "not executable"},
      // Without a "#!" line the kernel refuses the file; it must not be handed to a shell.
      {"no interpreter line", {noInterpreter.string()}, StartFailure::NotExecutable,
       "not executable"},
      {"no arguments at all", {}, StartFailure::Other, std::string(std::strerror(EINVAL))},
      // One argument past the kernel's 128 KiB for each: E2BIG, worded as what it is, never
      // as a tool that is not there.
      {"an argument longer than the system takes", {touches.string(), std::string(256 << 10, 'x')},
       StartFailure::CommandTooLong, std::string(Vorda::Platform::kCommandTooLongText)},
  };
}

std::vector<SystemWordsCase> SystemWordsCases() {
  // The texts are glibc's wording for these error numbers.
  return {
      {EMFILE, "Too many open files", true},
      {ENOMEM, "Cannot allocate memory", true},
  };
}

int OpenResourceCount() {
  int count = 0;
  // The iterator's own descriptor is counted as well, so compare two results rather than trusting
  // one as exact.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

bool FirstRunKeepsResources() { return false; }

bool ChildLeftUncollected() {
  int status;
  // With WNOHANG, 0 means a child is still running and a positive result is an ended one, which
  // this call collects; both count as left over. Only ECHILD proves there are no children.
  return !(::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD);
}

}  // namespace VordaTest
