#include "shell.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <vector>

namespace VordaSim {
namespace fs = std::filesystem;

namespace {

struct Word {
  std::string text;
  bool glob = false;  // an unquoted '*' appears in it
};

std::string Variable(const Device& device, std::string_view name) {
  if (name == "EXTERNAL_STORAGE") return device.ExternalStorage();
  return {};
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Expands "$NAME" at line[i] ('$' there); advances i past it.
void Expand(const Device& device, std::string_view line, std::size_t& i, std::string& out) {
  std::size_t j = i + 1;
  while (j < line.size() && IsNameChar(line[j])) ++j;
  if (j == i + 1) {
    out.push_back('$');
  } else {
    out += Variable(device, line.substr(i + 1, j - i - 1));
  }
  i = j;
}

// Splits a command line into words. False on an unterminated quote.
bool SplitWords(const Device& device, std::string_view line, std::vector<Word>& words) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
    if (i >= line.size()) break;
    Word word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\n') {
      const char c = line[i];
      if (c == '\'') {
        const std::size_t end = line.find('\'', i + 1);
        if (end == std::string_view::npos) return false;
        word.text.append(line.substr(i + 1, end - i - 1));
        i = end + 1;
      } else if (c == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') {
          if (line[i] == '\\' && i + 1 < line.size() &&
              (line[i + 1] == '"' || line[i + 1] == '\\' || line[i + 1] == '$')) {
            word.text.push_back(line[i + 1]);
            i += 2;
          } else if (line[i] == '$') {
            Expand(device, line, i, word.text);
          } else {
            word.text.push_back(line[i++]);
          }
        }
        if (i >= line.size()) return false;
        ++i;
      } else if (c == '\\' && i + 1 < line.size()) {
        word.text.push_back(line[i + 1]);
        i += 2;
      } else if (c == '$') {
        Expand(device, line, i, word.text);
      } else {
        if (c == '*') word.glob = true;
        word.text.push_back(c);
        ++i;
      }
    }
    words.push_back(std::move(word));
  }
  // "</dev/null" (or "<" "/dev/null") only feeds stdin, which these commands never read.
  std::vector<Word> kept;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (words[k].text == "</dev/null") continue;
    if (words[k].text == "<" && k + 1 < words.size()) {
      ++k;
      continue;
    }
    kept.push_back(std::move(words[k]));
  }
  words = std::move(kept);
  return true;
}

std::string NoSuchFile(std::string_view program, std::string_view path) {
  return std::string(program) + ": " + std::string(path) + ": No such file or directory\n";
}

// The names in a folder of the storage, without "." and "..", sorted; nothing when it is not
// a folder that can be read.
std::optional<std::vector<std::string>> FolderNames(const Device& device,
                                                    const std::string& relative) {
  UniqueFd folder = device.Files().Open(relative, O_RDONLY | O_DIRECTORY);
  DIR* entries = folder ? ::fdopendir(folder.Get()) : nullptr;
  if (!entries) return std::nullopt;
  folder.Release();  // the DIR owns it now
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(entries);
  std::sort(names.begin(), names.end());
  return names;
}

// Whether something is there: a link that leads out of the storage counts as the link itself,
// as one that leads nowhere does.
bool Exists(const Device& device, const std::string& relative) {
  if (device.Files().Open(relative, O_PATH)) return true;
  std::string name;
  const UniqueFd folder = device.Files().OpenParent(relative, name);
  struct stat info {};
  return folder && ::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Device paths matching a glob in the last component, sorted.
std::vector<std::string> Glob(const Device& device, const std::string& pattern) {
  std::vector<std::string> matches;
  const std::size_t slash = pattern.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash);
  const std::string last = pattern.substr(slash == std::string::npos ? 0 : slash + 1);
  // fnmatch would stop at a NUL and match far more than was written.
  if (folder.find('*') != std::string::npos || last.find('\0') != std::string::npos)
    return matches;
  const auto relative = device.Relative(folder.empty() ? "/" : folder);
  const auto names = relative ? FolderNames(device, *relative) : std::nullopt;
  if (!names) return matches;
  for (const auto& name : *names) {
    if (name.front() == '.') continue;
    if (fnmatch(last.c_str(), name.c_str(), 0) == 0) matches.push_back(folder + "/" + name);
  }
  return matches;
}

std::string Ls(Device& device, const std::vector<Word>& args) {
  std::string out;
  for (const auto& arg : args) {
    if (!arg.text.empty() && arg.text.front() == '-') continue;
    if (arg.glob) {
      const auto matches = Glob(device, arg.text);
      if (matches.empty()) out += NoSuchFile("ls", arg.text);
      for (const auto& match : matches) out += match + "\n";
      continue;
    }
    const auto relative = device.Relative(arg.text);
    if (!relative) {
      out += NoSuchFile("ls", arg.text);
    } else if (const auto names = FolderNames(device, *relative)) {
      for (const auto& name : *names)
        if (name.front() != '.') out += name + "\n";
    } else if (Exists(device, *relative)) {
      out += arg.text + "\n";
    } else {
      out += NoSuchFile("ls", arg.text);
    }
  }
  return out;
}

// Removes the folder `name` in `folder` with everything in it; 0 or the first errno met. Every
// folder is opened with O_NOFOLLOW from the one above it, so a link inside is removed as a
// link and what it points at stays.
int RemoveTree(int folder, const std::string& name) {
  UniqueFd tree(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!tree) return errno;
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
  {
    const int listed = ::dup(tree.Get());
    DIR* list = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!list) {
      const int error = errno;
      if (listed >= 0) ::close(listed);
      return error;
    }
    while (const dirent* entry = ::readdir(list)) {
      const std::string_view entryName = entry->d_name;
      if (entryName == "." || entryName == "..") continue;
      struct stat info {};
      const bool isFolder = ::fstatat(tree.Get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISDIR(info.st_mode);
      entries.emplace_back(entryName, isFolder);
    }
    ::closedir(list);  // one descriptor a level while going down
  }
  int first = 0;
  for (const auto& [entryName, isFolder] : entries) {
    int error = 0;
    if (isFolder)
      error = RemoveTree(tree.Get(), entryName);
    else if (::unlinkat(tree.Get(), entryName.c_str(), 0) != 0)
      error = errno;
    if (error != 0 && first == 0) first = error;
  }
  if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && first == 0) first = errno;
  return first;
}

std::string Rm(Device& device, const std::vector<Word>& args) {
  bool recursive = false;
  bool force = false;
  std::vector<std::string> paths;
  for (const auto& arg : args) {
    if (arg.text.size() > 1 && arg.text.front() == '-') {
      recursive = recursive || arg.text.find_first_of("rR") != std::string::npos;
      force = force || arg.text.find('f') != std::string::npos;
    } else if (arg.glob) {
      const auto matches = Glob(device, arg.text);
      if (matches.empty()) paths.push_back(arg.text);
      paths.insert(paths.end(), matches.begin(), matches.end());
    } else {
      paths.push_back(arg.text);
    }
  }
  std::string out;
  for (const auto& path : paths) {
    const auto relative = device.Relative(path);
    if (!relative) {
      out += "rm: " + path + ": Permission denied\n";
      continue;
    }
    if (relative->empty()) {
      out += "rm: " + path + ": Device or resource busy\n";
      continue;
    }
    // The last part is removed from the folder holding it and never followed: a link goes
    // as a link, whatever it points at.
    std::string name;
    const UniqueFd folder = device.Files().OpenParent(*relative, name);
    struct stat info {};
    if (!folder || ::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) {
        if (!force) out += NoSuchFile("rm", path);
      } else {
        out += "rm: " + path + ": " + ErrorText(errno) + "\n";
      }
    } else if (S_ISDIR(info.st_mode) && !recursive) {
      out += "rm: " + path + ": Is a directory\n";
    } else {
      const int error = S_ISDIR(info.st_mode) ? RemoveTree(folder.Get(), name)
                        : ::unlinkat(folder.Get(), name.c_str(), 0) == 0 ? 0
                                                                          : errno;
      if (error != 0) out += "rm: " + path + ": " + ErrorText(error) + "\n";
    }
  }
  return out;
}

// The whole of a small file of the storage; empty when there is none.
std::string ReadStorageFile(const Device& device, std::string_view relative) {
  const UniqueFd file = device.Files().Open(relative, O_RDONLY | O_NONBLOCK);
  std::string bytes;
  char chunk[4096];
  while (file) {
    const ssize_t count = ::read(file.Get(), chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    bytes.append(chunk, std::size_t(count));
  }
  return bytes;
}

std::vector<std::string> ReadPackages(const Device& device) {
  std::vector<std::string> packages;
  const std::string text = ReadStorageFile(device, Device::kPackageList);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) packages.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return packages;
}

void WritePackages(const Device& device, const std::vector<std::string>& packages) {
  std::string text;
  for (const auto& package : packages) text += package + '\n';
  const UniqueFd file = device.Files().Open(Device::kPackageList,
                                            O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0666);
  std::string_view rest = text;
  while (file && !rest.empty()) {
    const ssize_t written = ::write(file.Get(), rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    rest.remove_prefix(std::size_t(written));
  }
}

// A real device reads the package name from the APK's binary manifest. Sample packages carry
// it as text instead (package="com.example.app"); without one the file's stem is used. The
// file is read a piece at a time: an APK may be large.
std::string PackageName(int apk, const std::string& stem) {
  constexpr std::string_view marker = "package=\"";
  constexpr std::size_t kLongestName = 1024;
  std::string window;
  bool markerFound = false;
  bool nameEnded = false;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(apk, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    window.append(chunk, std::size_t(count));
    if (!markerFound) {
      const std::size_t at = window.find(marker);
      if (at == std::string::npos) {
        // Keep what could be the start of a marker cut by the chunk's end.
        if (window.size() >= marker.size()) window.erase(0, window.size() - (marker.size() - 1));
        continue;
      }
      markerFound = true;
      window.erase(0, at + marker.size());
    }
    const std::size_t end = window.find('"');
    if (end != std::string::npos) {
      window.resize(end);
      nameEnded = true;
      break;
    }
    if (window.size() > kLongestName) return stem;
  }
  if (!nameEnded) return stem;
  const bool plain = !window.empty() && std::all_of(window.begin(), window.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_';
  });
  return plain ? window : stem;
}

std::string Pm(Device& device, const std::vector<Word>& args) {
  if (args.empty()) return "Failure [missing command]\n";
  std::lock_guard lock(device.PackageMutex());
  auto packages = ReadPackages(device);
  const std::string& verb = args[0].text;
  if (verb == "install") {
    if (args.size() < 2) return "Failure [INSTALL_FAILED_INVALID_URI]\n";
    const std::string& apk = args.back().text;
    const auto relative = device.Relative(apk);
    const UniqueFd file =
        relative ? device.Files().Open(*relative, O_RDONLY | O_NONBLOCK) : UniqueFd();
    struct stat info {};
    if (!file || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        fs::path(*relative).extension() != ".apk")
      return "Failure [INSTALL_FAILED_INVALID_APK]\n";
    const std::string package = PackageName(file.Get(), fs::path(*relative).stem().string());
    if (std::find(packages.begin(), packages.end(), package) == packages.end()) {
      packages.push_back(package);
      std::sort(packages.begin(), packages.end());
      WritePackages(device, packages);
    }
    return "Success\n";
  }
  if (verb == "uninstall") {
    if (args.size() < 2) return "Failure [DELETE_FAILED_INTERNAL_ERROR]\n";
    const auto found = std::find(packages.begin(), packages.end(), args.back().text);
    if (found == packages.end()) return "Failure [DELETE_FAILED_INTERNAL_ERROR]\n";
    packages.erase(found);
    WritePackages(device, packages);
    return "Success\n";
  }
  if (verb == "list" && args.size() >= 2 && args[1].text == "packages") {
    std::string out;
    for (const auto& package : packages) out += "package:" + package + "\n";
    return out;
  }
  return "Failure [unknown command " + verb + "]\n";
}

}  // namespace

std::string RunShell(Device& device, std::string_view commandLine) {
  std::vector<Word> words;
  if (!SplitWords(device, commandLine, words)) return "/system/bin/sh: syntax error: unterminated quoted string\n";
  if (words.empty()) return {};
  const std::string program = words.front().text;
  const std::vector<Word> args(words.begin() + 1, words.end());
  if (program == "echo") {
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) out += (i ? " " : "") + args[i].text;
    return out + "\n";
  }
  if (program == "ls") return Ls(device, args);
  if (program == "rm") return Rm(device, args);
  if (program == "pm") return Pm(device, args);
  return "/system/bin/sh: " + program + ": not found\n";
}

}  // namespace VordaSim
