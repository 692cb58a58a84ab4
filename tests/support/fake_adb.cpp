// A stand-in for adb in window tests. It lives (as a symbolic link) where the program looks for
// adb, and uses the folder it was started from for everything it keeps:
//
//   adb.log     every call, one line each (see fake_adb_protocol.h)
//   answers/    what to print: answers/<key of the call's log line, without "-s SERIAL">
//               is written to standard
//               output as it is, so a test chooses every byte the program reads back;
//               answers/<key>.stderr goes to standard error, and answers/<key>.exit, when
//               present, ends the call with that status before it does anything else;
//               answers/<key>.hang makes the call hang (after a pull has written half a
//               file) until it is killed, its process id in hanging.pid
//   device/     the device's storage: push, pull, the program's two "rm" commands and its
//               "ls 'F'/*.EXT" act on it, and its loop over a record's files asks their sizes;
//               it has no shell_v2, so a shell command longer than 4,096 bytes with its
//               "shell:" is refused, as adb refuses it
//   devices.track, devices.long
//               what "track-devices" and "devices -l" print (no device when missing); these
//               two calls come from the window's device watcher, not from a button, and are
//               not logged. track-devices prints the file again whenever it changes and
//               never ends by itself, like the real one; once devices.long is there, a call
//               with "-s SERIAL" it does not list fails as adb's does ("error: device
//               'SERIAL' not found", status 1)
//   serialnumbers/<key of SERIAL>
//               what "-s SERIAL shell getprop ro.serialno" prints (an empty line when
//               missing: a device that tells none); the watcher asks it, and it is not logged
//
// The folder comes from argv[0] as given, not from /proc/self/exe: that would resolve the link
// and land in the build folder that every test shares.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "fake_adb_protocol.h"

namespace fs = std::filesystem;

namespace {

void AppendToLog(const fs::path& logFile, const std::string& line) {
  std::ofstream log(logFile, std::ios::binary | std::ios::app);
  log << line << '\n';
}

bool PrintAnswer(const fs::path& answerFile) {
  std::ifstream answer(answerFile, std::ios::binary);
  if (!answer) return false;
  const std::string bytes{std::istreambuf_iterator<char>(answer), std::istreambuf_iterator<char>()};
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
  return true;
}

// device/<devicePath>, or nothing when the path could lead out of the device folder.
std::optional<fs::path> OnDevice(const fs::path& deviceRoot, const std::string& devicePath) {
  const fs::path relative = fs::path(devicePath).relative_path();
  if (relative.empty()) return std::nullopt;
  for (const fs::path& part : relative) {
    if (part == "..") return std::nullopt;
  }
  return deviceRoot / relative;
}

fs::path BaseName(fs::path path) {
  path = path.lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  return path.filename();
}

// Copies the way adb does: into an existing folder under the source's own name, otherwise to
// the destination name itself; folders with everything in them.
bool Transfer(const fs::path& from, fs::path to, bool createParents) {
  std::error_code error;
  if (fs::is_directory(to)) to /= BaseName(from);
  if (createParents) fs::create_directories(to.parent_path(), error);
  if (fs::is_directory(from)) {
    fs::create_directories(to, error);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  } else {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  }
  if (error) std::cerr << "adb: error: cannot write '" << to.string() << "': " << error.message() << '\n';
  return !error;
}

int Push(const fs::path& deviceRoot, const std::string& localPath, const std::string& devicePath) {
  const std::optional<fs::path> target = OnDevice(deviceRoot, devicePath);
  if (!target) {
    std::cerr << "adb: error: refusing device path '" << devicePath << "'\n";
    return 1;
  }
  if (!fs::exists(localPath)) {
    std::cerr << "adb: error: cannot stat '" << localPath << "': No such file or directory\n";
    return 1;
  }
  return Transfer(localPath, *target, true) ? 0 : 1;
}

int Pull(const fs::path& deviceRoot, const std::string& devicePath, const std::string& localPath) {
  const std::optional<fs::path> source = OnDevice(deviceRoot, devicePath);
  if (!source || !fs::exists(*source)) {
    std::cerr << "adb: error: remote object '" << devicePath << "' does not exist\n";
    return 1;
  }
  return Transfer(*source, localPath, false) ? 0 : 1;
}

// One word of the device's shell written the way the program quotes paths: single-quoted
// pieces, with \' between them for a quote. Anything else (an unquoted blank, $, a double
// quote...) is not a path the program would send, and is not taken as one.
std::optional<std::string> SingleQuotedWord(std::string_view word) {
  if (word.empty()) return std::nullopt;
  std::string text;
  std::size_t i = 0;
  while (i < word.size()) {
    if (word[i] == '\'') {
      const std::size_t end = word.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      text.append(word.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (word.substr(i, 2) == "\\'") {
      text += '\'';
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return text;
}

// The program removes things with exactly two device commands: rm 'P' and rm -r 'P'.
struct RemoveCommand {
  std::string path;
  bool recursive;
};

std::optional<RemoveCommand> ParseRemoveCommand(std::string_view command) {
  for (const bool recursive : {true, false}) {
    const std::string_view prefix = recursive ? "rm -r " : "rm ";
    if (!command.starts_with(prefix)) continue;
    if (std::optional<std::string> path = SingleQuotedWord(command.substr(prefix.size())))
      return RemoveCommand{std::move(*path), recursive};
  }
  return std::nullopt;
}

// ... and lists with one: ls 'F'/*.EXT, the folder quoted and the pattern not.
struct ListCommand {
  std::string folder;
  std::string extension;
};

std::optional<ListCommand> ParseListCommand(std::string_view command) {
  if (!command.starts_with("ls ")) return std::nullopt;
  const std::string_view word = command.substr(3);
  const std::size_t pattern = word.rfind("/*.");
  if (pattern == std::string_view::npos) return std::nullopt;
  const std::string_view extension = word.substr(pattern + 3);
  if (extension.empty() || extension.find_first_of("'\"/* \\$`") != std::string_view::npos)
    return std::nullopt;
  std::optional<std::string> folder = SingleQuotedWord(word.substr(0, pattern));
  if (!folder) return std::nullopt;
  return ListCommand{std::move(*folder), std::string(extension)};
}

// Like the device's shell and ls: each match by its full path, sorted; hidden files are not
// matched; no match is ls's complaint about the pattern, which nothing expanded.
int List(const fs::path& deviceRoot, const ListCommand& command) {
  const std::string pattern = command.folder + "/*." + command.extension;
  std::vector<std::string> matches;
  const std::optional<fs::path> folder = OnDevice(deviceRoot, command.folder);
  std::error_code error;
  if (folder && fs::is_directory(*folder, error)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(*folder, error)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with('.') && name.ends_with("." + command.extension))
        matches.push_back(command.folder + "/" + name);
    }
  }
  if (matches.empty()) {
    std::cerr << "ls: " << pattern << ": No such file or directory\n";
    return 1;
  }
  std::sort(matches.begin(), matches.end());
  for (const std::string& match : matches) std::cout << match << '\n';
  return 0;
}

// ... and asks for the sizes of a record's files with one: for f in 'P'...; do (a size or "-"
// for each, in turn).
constexpr std::string_view kSizesLoopStart = "for f in ";
constexpr std::string_view kSizesLoopBody =
    "; do if [ -f \"$f\" ]; then stat -c %s \"$f\" 2>/dev/null || echo '?'; else echo -; fi; done";

std::optional<std::vector<std::string>> ParseSizesCommand(std::string_view command) {
  if (!command.starts_with(kSizesLoopStart) || !command.ends_with(kSizesLoopBody))
    return std::nullopt;
  std::string_view words = command.substr(kSizesLoopStart.size());
  words.remove_suffix(kSizesLoopBody.size());
  std::vector<std::string> paths;
  // A word ends at the first blank outside quotes.
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i <= words.size(); ++i) {
    if (i < words.size() && words[i] == '\'') quoted = !quoted;
    if (i < words.size() && (quoted || words[i] != ' ')) continue;
    std::optional<std::string> path = SingleQuotedWord(words.substr(start, i - start));
    if (!path) return std::nullopt;
    paths.push_back(std::move(*path));
    start = i + 1;
  }
  return paths;
}

int PrintSizes(const fs::path& deviceRoot, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const std::optional<fs::path> file = OnDevice(deviceRoot, path);
    std::error_code error;
    if (file && fs::is_regular_file(*file, error))
      std::cout << fs::file_size(*file, error) << '\n';
    else
      std::cout << "-\n";
  }
  return 0;
}

int Remove(const fs::path& deviceRoot, const RemoveCommand& command) {
  const std::optional<fs::path> target = OnDevice(deviceRoot, command.path);
  std::error_code error;
  if (!target || !fs::exists(fs::symlink_status(*target))) {
    std::cerr << "rm: " << command.path << ": No such file or directory\n";
    return 1;
  }
  if (fs::is_directory(fs::symlink_status(*target)) && !command.recursive) {
    std::cerr << "rm: " << command.path << ": Is a directory\n";
    return 1;
  }
  fs::remove_all(*target, error);
  return error ? 1 : 0;
}

void PrintErrorAnswer(const fs::path& file) {
  std::ifstream answer(file, std::ios::binary);
  if (!answer) return;
  const std::string bytes{std::istreambuf_iterator<char>(answer), std::istreambuf_iterator<char>()};
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

std::optional<int> ReadExitStatus(const fs::path& file) {
  std::ifstream in(file);
  int status = 0;
  if (!(in >> status)) return std::nullopt;
  return status;
}

// A tool that never ends by itself: a transfer over a slow cable, a device that stopped
// answering. A pull first leaves half a file, as a real one does when it is stopped.
[[noreturn]] void Hang(const fs::path& home, const fs::path& deviceRoot,
                       const std::vector<std::string>& args) {
  if (args.size() == 3 && args[0] == "pull") {
    fs::path to = args[2];
    if (fs::is_directory(to)) to /= BaseName(args[1]);
    std::ofstream(to, std::ios::binary) << "half of the file";
  }
  (void)deviceRoot;
  {
    std::ofstream pid(home / "hanging.pid.new");
    pid << ::getpid() << '\n';
  }
  fs::rename(home / "hanging.pid.new", home / "hanging.pid");
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

std::string ReadOr(const fs::path& file, const std::string& otherwise) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return otherwise;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Ends when its reader goes away (the write fails) or when it is killed.
[[noreturn]] void TrackDevices(const fs::path& file) {
  std::string shown;
  bool first = true;
  for (;;) {
    const std::string now = ReadOr(file, "0000");
    if (first || now != shown) {
      if (std::fwrite(now.data(), 1, now.size(), stdout) != now.size() || std::fflush(stdout) != 0)
        std::exit(0);
      shown = now;
      first = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Whether adb's server knows the serial: true when the test set no devices at all (the fake then
// answers every call), otherwise when the test's list of devices holds it.
bool Knows(const fs::path& home, const std::string& serial) {
  std::ifstream list(home / "devices.long");
  if (!list) return true;
  std::string line;
  std::getline(list, line);  // "List of devices attached"
  while (std::getline(list, line))
    if (line.substr(0, line.find(' ')) == serial) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path home = fs::path(argc > 0 ? argv[0] : "").parent_path();
  if (home.empty()) home = ".";
  const fs::path deviceRoot = home / VordaFakeAdb::kDeviceFolderName;

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string line = VordaFakeAdb::LogLine(args);
  // The device a call names is logged; what the call does and answers does not depend on it,
  // unless the server does not know it: then adb refuses the call, as the real one does.
  std::string serial;
  if (args.size() >= 2 && args[0] == "-s") {
    serial = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args == std::vector<std::string>{"track-devices"}) TrackDevices(home / "devices.track");
  if (args == std::vector<std::string>{"devices", "-l"}) {
    if (!PrintAnswer(home / "devices.long")) std::fputs("List of devices attached\n\n", stdout);
    return 0;
  }
  if (!serial.empty() && args == std::vector<std::string>{"shell", "getprop ro.serialno"}) {
    if (!Knows(home, serial)) {
      std::cerr << "error: device '" << serial << "' not found\n";
      return 1;
    }
    if (!PrintAnswer(home / VordaFakeAdb::kSerialNumbersFolderName /
                     VordaFakeAdb::AnswerKey(serial)))
      std::fputs("\n", stdout);
    return 0;
  }
  AppendToLog(home / VordaFakeAdb::kLogFileName, line);
  if (!serial.empty() && !Knows(home, serial)) {
    std::cerr << "error: device '" << serial << "' not found\n";
    return 1;
  }
  // adb itself refuses a legacy shell command (a device without shell_v2, as this one is)
  // longer than one 4,096-byte message, before it asks the device anything.
  if (!args.empty() && args[0] == "shell") {
    std::string service = "shell:";
    for (std::size_t i = 1; i < args.size(); ++i) service += (i > 1 ? " " : "") + args[i];
    if (service.size() > 4096) {
      std::cerr << "error: shell command too long\n";
      return 1;
    }
  }
  const fs::path answer = home / VordaFakeAdb::kAnswersFolderName /
                          VordaFakeAdb::AnswerKey(VordaFakeAdb::LogLine(args));
  const bool answered = PrintAnswer(answer);
  PrintErrorAnswer(fs::path(answer) += ".stderr");
  if (const std::optional<int> status = ReadExitStatus(fs::path(answer) += ".exit")) return *status;
  if (fs::exists(fs::path(answer) += ".hang")) Hang(home, deviceRoot, args);

  if (args.size() == 3 && args[0] == "push") return Push(deviceRoot, args[1], args[2]);
  if (args.size() == 3 && args[0] == "pull") return Pull(deviceRoot, args[1], args[2]);
  // Several sources into one folder: like the real adb, a missing one is reported and the
  // others still come.
  if (args.size() > 3 && args[0] == "pull") {
    if (!fs::is_directory(args.back())) {
      std::cerr << "adb: error: target '" << args.back() << "' is not a directory\n";
      return 1;
    }
    int status = 0;
    for (std::size_t i = 1; i + 1 < args.size(); ++i)
      status |= Pull(deviceRoot, args[i], args.back());
    return status;
  }
  if (args.size() == 2 && args[0] == "shell" && !answered) {
    if (const std::optional<RemoveCommand> remove = ParseRemoveCommand(args[1])) {
      return Remove(deviceRoot, *remove);
    }
    if (const std::optional<ListCommand> list = ParseListCommand(args[1])) {
      return List(deviceRoot, *list);
    }
    if (const std::optional<std::vector<std::string>> paths = ParseSizesCommand(args[1]))
      return PrintSizes(deviceRoot, *paths);
  }
  return 0;
}
