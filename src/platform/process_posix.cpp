#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

extern char** environ;

namespace Vorda::Platform {

namespace {

constexpr std::size_t kReadChunkSize = 64 * 1024;

class Descriptor {
public:
  Descriptor() = default;
  explicit Descriptor(int fd) : m_fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  int Get() const { return m_fd; }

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
  SpawnFileActions() { m_ready = posix_spawn_file_actions_init(&m_actions) == 0; }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  ~SpawnFileActions() {
    if (m_ready) posix_spawn_file_actions_destroy(&m_actions);
  }

  bool Ready() const { return m_ready; }
  posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
  posix_spawn_file_actions_t m_actions;
  bool m_ready = false;
};

class SpawnAttributes {
public:
  SpawnAttributes() { m_ready = posix_spawnattr_init(&m_attributes) == 0; }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() {
    if (m_ready) posix_spawnattr_destroy(&m_attributes);
  }

  bool Ready() const { return m_ready; }
  posix_spawnattr_t* Get() { return &m_attributes; }

private:
  posix_spawnattr_t m_attributes;
  bool m_ready = false;
};

// The tool must not inherit what this process has done to its signals: a blocked signal
// (GUI toolkits block some in their threads) or an ignored SIGPIPE would change how the
// tool behaves when, for instance, the reader of its output goes away.
bool ResetSignalsInChild(SpawnAttributes& attributes) {
  sigset_t noSignals;
  sigset_t defaultSignals;
  sigemptyset(&noSignals);
  sigemptyset(&defaultSignals);
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
    sigaddset(&defaultSignals, signal);
  return posix_spawnattr_setsigmask(attributes.Get(), &noSignals) == 0 &&
         posix_spawnattr_setsigdefault(attributes.Get(), &defaultSignals) == 0 &&
         posix_spawnattr_setflags(attributes.Get(),
                                  POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
}

// Standard input comes from the null device so a tool that asks a question cannot wait
// for an answer nobody will type. Descriptors 3 and up are closed: adb leaves a server
// running in the background, and any descriptor it kept (our output pipe, or a pipe of
// another tool started at the same moment) would stay open as long as that server lives.
bool PrepareDescriptors(SpawnFileActions& actions, int outputWriteEnd) {
  if (posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY,
                                       0) != 0)
    return false;
  if (outputWriteEnd >= 0 &&
      posix_spawn_file_actions_adddup2(actions.Get(), outputWriteEnd, STDOUT_FILENO) != 0)
    return false;
  return posix_spawn_file_actions_addclosefrom_np(actions.Get(), STDERR_FILENO + 1) == 0;
}

// glibc reports a failed exec (missing file, no execute permission, not a program) as the
// result of posix_spawn itself, so a tool that is not there never counts as started. The
// search path is deliberately not used: argv[0] is always a path to a tool we ship.
// A file without a "#!" line is refused (ENOEXEC), not retried through /bin/sh: glibc keeps
// that fallback only for programs built against glibc older than 2.15.
bool Spawn(const ArgumentVector& argv, int outputWriteEnd, pid_t& child) {
  if (argv.empty() || argv.front().empty()) return false;

  SpawnFileActions actions;
  SpawnAttributes attributes;
  if (!actions.Ready() || !attributes.Ready()) return false;
  if (!PrepareDescriptors(actions, outputWriteEnd) || !ResetSignalsInChild(attributes))
    return false;

  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv)
    arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  return posix_spawn(&child, arguments.front(), actions.Get(), attributes.Get(),
                     arguments.data(), environ) == 0;
}

int WaitForExit(pid_t child) {
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(child, &status, 0);
  } while (result < 0 && errno == EINTR);
  if (result != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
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

class StartedChild {
public:
  StartedChild() = default;
  StartedChild(const StartedChild&) = delete;
  StartedChild& operator=(const StartedChild&) = delete;
  ~StartedChild() { Wait(); }

  void Adopt(pid_t pid) { m_pid = pid; }

  int Wait() {
    if (m_pid <= 0) return -1;
    const int status = WaitForExit(m_pid);
    m_pid = 0;
    return status;
  }

private:
  pid_t m_pid = 0;
};

}  // namespace

int RunProcess(const ArgumentVector& argv) {
  pid_t child = 0;
  if (!Spawn(argv, -1, child)) return -1;
  return WaitForExit(child);
}

bool RunProcessReadingOutput(const ArgumentVector& argv,
                             const std::function<void(std::string_view)>& onOutput) {
  // Declared before the pipe so that, should onOutput throw, the read end is closed first
  // (a child still writing then gets SIGPIPE instead of blocking on a full pipe) and the
  // child is still waited for, leaving no zombie behind.
  StartedChild child;

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  Descriptor readEnd(ends[0]);
  Descriptor writeEnd(ends[1]);
  if (!MoveAboveStandardDescriptors(readEnd) || !MoveAboveStandardDescriptors(writeEnd))
    return false;

  pid_t pid = 0;
  if (!Spawn(argv, writeEnd.Get(), pid)) return false;
  child.Adopt(pid);
  // Only the child may hold the write end now, or the end of its output would never show.
  writeEnd.Close();

  std::string chunk(kReadChunkSize, '\0');
  for (;;) {
    const ssize_t count = ::read(readEnd.Get(), chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    onOutput(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
  }
  readEnd.Close();
  child.Wait();
  return true;
}

}  // namespace Vorda::Platform
