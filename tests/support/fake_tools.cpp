#include "support/fake_tools.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "support/fake_adb_protocol.h"
#include "support/temporary_folder.h"

#ifndef VORDA_FAKE_ADB
#error "VORDA_FAKE_ADB must name the fake adb program"
#endif

namespace fs = std::filesystem;

namespace VordaTest {

namespace {

// mkdtemp rather than a guessed name: ctest runs several test programs at once.
fs::path MakeUniqueFolder() {
  // mkdtemp overwrites the X's in place, so it needs a writable string, and pattern then holds the
  // real name.
  std::string pattern = (fs::temp_directory_path() / "vorda-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot create " + pattern);
  }
  // Resolves symbolic links, so paths built on the root compare equal to those the system reports
  // for the working folder.
  return fs::canonical(pattern);
}


}  // namespace

FakeWorkspace::FakeWorkspace(std::string workFolderName)
    : m_root(MakeUniqueFolder()),
      m_workFolderName(std::move(workFolderName)),
      m_previousFolder(fs::current_path()) {
  // The destructor does not run when a constructor throws, so the half-built tree is removed here.
  // Entering the work folder comes last, which is why there is no folder to go back to on failure.
  try {
    fs::create_directories(ToolsFolder());
    fs::create_symlink(VORDA_FAKE_ADB, ToolsFolder() / "adb");
    fs::create_directories(WorkPath());
    fs::current_path(WorkPath());
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
    throw;
  }
}

FakeWorkspace::~FakeWorkspace() {
  std::error_code ignored;
  // Leave the tree before removing it, or the process would stand in a deleted folder. The
  // error_code overloads keep failures from throwing out of a destructor, which would end the
  // program.
  fs::current_path(m_previousFolder, ignored);
  fs::remove_all(m_root, ignored);
}

fs::path FakeWorkspace::ToolsFolder() const { return m_root / "Tools" / "platform-tools"; }

fs::path FakeWorkspace::AdbLogPath() const { return ToolsFolder() / VordaFakeAdb::kLogFileName; }

fs::path FakeWorkspace::WorkPath(const std::string& relative) const {
  const fs::path work = m_root / m_workFolderName;
  // Appending an empty path would add a trailing separator, so the folder itself is returned
  // instead.
  return relative.empty() ? work : work / relative;
}

fs::path FakeWorkspace::DevicePath(const std::string& devicePath) const {
  // Appending an absolute path would replace everything to its left; relative_path() drops the
  // leading '/' so the result stays under the device folder.
  return ToolsFolder() / VordaFakeAdb::kDeviceFolderName / fs::path(devicePath).relative_path();
}

// The key hashes the whole escaped line, so the arguments must match the call exactly, in order
// and number: {"shell", "ls"} and {"shell ls"} name different files.
void FakeWorkspace::Answer(const AdbCall& argsAfterAdb, const std::string& bytes) const {
  const std::string key = VordaFakeAdb::AnswerKey(VordaFakeAdb::LogLine(argsAfterAdb));
  WriteWholeFile(ToolsFolder() / VordaFakeAdb::kAnswersFolderName / key, bytes);
}

void FakeWorkspace::Fail(const AdbCall& argsAfterAdb, const std::string& errorBytes,
                         int exitStatus) const {
  const std::string key = VordaFakeAdb::AnswerKey(VordaFakeAdb::LogLine(argsAfterAdb));
  const fs::path answers = ToolsFolder() / VordaFakeAdb::kAnswersFolderName;
  WriteWholeFile(answers / (key + ".stderr"), errorBytes);
  WriteWholeFile(answers / (key + ".exit"), std::to_string(exitStatus));
}

void FakeWorkspace::StopFailing(const AdbCall& argsAfterAdb) const {
  const std::string key = VordaFakeAdb::AnswerKey(VordaFakeAdb::LogLine(argsAfterAdb));
  const fs::path answers = ToolsFolder() / VordaFakeAdb::kAnswersFolderName;
  fs::remove(answers / (key + ".stderr"));
  fs::remove(answers / (key + ".exit"));
}

void FakeWorkspace::SetDevices(const std::vector<Device>& devices) const {
  std::string lines;
  std::string longList = "List of devices attached\n";
  for (const Device& device : devices) {
    lines += device.serial + "\t" + device.state + "\n";
    // As adb prints it: the serial padded to 22 columns ("%-22s"), a blank, the state.
    std::string serial = device.serial;
    // Pads only short serials, because resize would cut off the end of one longer than 22
    // characters.
    if (serial.size() < 22) serial.resize(22, ' ');
    longList += serial + " " + device.state + " product:sim" +
                (device.model.empty() ? "" : " model:" + device.model) + " device:sim transport_id:1\n";
  }
  // Four hex digits and the terminating NUL. One device "ABC" in state "device" makes the 11-byte
  // line "ABC\tdevice\n", so the prefix is "000b"; four digits reach up to 65535 bytes.
  char length[5];
  std::snprintf(length, sizeof length, "%04zx", lines.size());
  // The long list first: the watcher asks for it once it has seen the change.
  WriteWholeFile(ToolsFolder() / "devices.long", longList + "\n");
  WriteWholeFile(ToolsFolder() / "devices.track", length + lines);
}

void FakeWorkspace::SetSerialNumber(const std::string& serial, const std::string& number) const {
  const fs::path file = ToolsFolder() / VordaFakeAdb::kSerialNumbersFolderName /
                        VordaFakeAdb::AnswerKey(serial);
  // Renamed into place: a half-written answer would be taken as the device's for good.
  fs::path next = file;
  next += ".next";
  WriteWholeFile(next, number + "\n");
  fs::rename(next, file);
}

void FakeWorkspace::Hang(const AdbCall& argsAfterAdb) const {
  const std::string key = VordaFakeAdb::AnswerKey(VordaFakeAdb::LogLine(argsAfterAdb));
  WriteWholeFile(ToolsFolder() / VordaFakeAdb::kAnswersFolderName / (key + ".hang"), "");
}

std::optional<pid_t> FakeWorkspace::HangingAdb() const {
  std::ifstream in(ToolsFolder() / "hanging.pid");
  pid_t pid = 0;
  // Extraction fails both when the file is absent and when it holds no number yet, so a caller can
  // simply ask again.
  if (!(in >> pid)) return std::nullopt;
  return pid;
}

void FakeWorkspace::AnswerShell(const std::string& shellCommand, const std::string& bytes) const {
  Answer({"shell", shellCommand}, bytes);
}

std::vector<AdbCall> FakeWorkspace::AdbCalls() const {
  std::vector<AdbCall> calls;
  std::ifstream log(AdbLogPath(), std::ios::binary);
  // Escaping keeps line ends out of the arguments, so one getline is one call. A log that does not
  // exist fails to open and leaves the list empty.
  for (std::string line; std::getline(log, line);) calls.push_back(VordaFakeAdb::ParseLogLine(line));
  return calls;
}

// Deletes the link, not the program it points to.
void FakeWorkspace::RemoveAdb() const { fs::remove(ToolsFolder() / "adb"); }

void FakeWorkspace::LinkTool(const std::string& relative, const fs::path& program) const {
  const fs::path link = m_root / "Tools" / relative;
  fs::create_directories(link.parent_path());
  // create_symlink fails if the name is taken, so the old entry goes first; remove accepts a name
  // that does not exist.
  fs::remove(link);
  fs::create_symlink(program, link);
}

// The script is kept in the root and linked into place: "platform-tools/adb" becomes script-adb
// there. Writing to the tool's own path could follow the existing link and change the program
// behind it.
void FakeWorkspace::PutScriptTool(const std::string& relative, const std::string& body) const {
  const fs::path script = m_root / ("script-" + fs::path(relative).filename().string());
  WriteWholeFile(script, "#!/bin/sh\n" + body);
  fs::permissions(script, fs::perms::owner_all);
  LinkTool(relative, script);
}

void FakeWorkspace::PutDeviceFile(const std::string& devicePath, const std::string& bytes) const {
  WriteWholeFile(DevicePath(devicePath), bytes);
}

void FakeWorkspace::PutWorkFile(const std::string& relative, const std::string& bytes) const {
  WriteWholeFile(WorkPath(relative), bytes);
}

RecordingTool::RecordingTool(const fs::path& program, const fs::path& log, const std::string& then)
    : m_log(log) {
  // One record per run: the working folder, then each argument, NUL-separated, then a line end.
  WriteWholeFile(program,
                 "#!/bin/sh\n"
                 "{ printf '%s\\0' \"$(pwd)\" \"$@\"; printf '\\n'; } >> '" + m_log.string() + "'\n" +
                     then + "\n");
  fs::permissions(program, fs::perms::owner_all);
}

// Rereads the whole log on each attempt, up to 500 times with 10 ms pauses. With expected at 0 it
// returns after the first read. On timeout it returns what it has, without an error, so callers
// must check the count.
std::vector<RecordingTool::Run> RecordingTool::Runs(std::size_t expected) const {
  std::vector<Run> runs;
  for (int attempt = 0; attempt < 500; ++attempt) {
    runs.clear();
    std::ifstream log(m_log, std::ios::binary);
    for (std::string record; std::getline(log, record);) {
      Run run;
      std::size_t start = 0;
      // Each field ends in NUL, so "/w", NUL, "a", NUL gives the folder "/w" and one argument "a".
      // An empty argument is kept as an empty string.
      for (std::size_t end; (end = record.find('\0', start)) != std::string::npos; start = end + 1) {
        if (start == 0) run.workingFolder = record.substr(0, end);
        else run.arguments.push_back(record.substr(start, end - start));
      }
      runs.push_back(run);
    }
    if (runs.size() >= expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return runs;
}

FakeDesktopOpener::FakeDesktopOpener(const FakeWorkspace& workspace, int exitStatus)
    : RecordingTool(workspace.Root() / "bin" / "xdg-open", workspace.Root() / "opened.log",
                    exitStatus == 0 ? std::string()
                                    : "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                                      "exit " + std::to_string(exitStatus)) {
  const char* path = getenv("PATH");
  m_previousPath = path ? path : "";
  setenv("PATH", ((workspace.Root() / "bin").string() + ":" + m_previousPath).c_str(), 1);
}

FakeDesktopOpener::~FakeDesktopOpener() { setenv("PATH", m_previousPath.c_str(), 1); }

std::vector<std::string> ListTree(const fs::path& folder) {
  std::vector<std::string> entries;
  std::error_code error;
  // A folder that cannot be opened sets error and skips the loop; an error further on ends the
  // walk with the entries found so far.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string entry = it->path().lexically_relative(folder).generic_string();
    // is_directory() follows links, so the second test keeps a link to a folder from being marked
    // as one.
    if (it->is_directory() && !it->is_symlink()) entry += '/';
    entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace VordaTest
