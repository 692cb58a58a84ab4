#include "shell.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <fstream>
#include <set>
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

// Device paths matching a glob in the last component, sorted.
std::vector<std::string> Glob(const Device& device, const std::string& pattern) {
  std::vector<std::string> matches;
  const std::size_t slash = pattern.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash);
  const std::string last = pattern.substr(slash == std::string::npos ? 0 : slash + 1);
  if (folder.find('*') != std::string::npos) return matches;
  const auto host = device.Map(folder.empty() ? "/" : folder);
  std::error_code error;
  if (!host || !fs::is_directory(*host, error)) return matches;
  for (const auto& entry : fs::directory_iterator(*host, error)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') continue;
    if (fnmatch(last.c_str(), name.c_str(), 0) == 0) matches.push_back(folder + "/" + name);
  }
  std::sort(matches.begin(), matches.end());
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
    const auto host = device.Map(arg.text);
    std::error_code error;
    if (!host || !fs::exists(*host, error)) {
      out += NoSuchFile("ls", arg.text);
    } else if (fs::is_directory(*host, error)) {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(*host, error)) {
        std::string name = entry.path().filename().string();
        if (name.front() != '.') names.push_back(std::move(name));
      }
      std::sort(names.begin(), names.end());
      for (const auto& name : names) out += name + "\n";
    } else {
      out += arg.text + "\n";
    }
  }
  return out;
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
    const auto host = device.Map(path);
    std::error_code error;
    if (!host) {
      out += "rm: " + path + ": Permission denied\n";
    } else if (!fs::exists(fs::symlink_status(*host, error))) {
      if (!force) out += NoSuchFile("rm", path);
    } else if (*host == device.Storage()) {
      out += "rm: " + path + ": Device or resource busy\n";
    } else if (fs::is_directory(fs::symlink_status(*host, error)) && !recursive) {
      out += "rm: " + path + ": Is a directory\n";
    } else {
      fs::remove_all(*host, error);
      if (error) out += "rm: " + path + ": " + error.message() + "\n";
    }
  }
  return out;
}

std::vector<std::string> ReadPackages(const Device& device) {
  std::vector<std::string> packages;
  std::ifstream in(device.PackageList());
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) packages.push_back(line);
  return packages;
}

void WritePackages(const Device& device, const std::vector<std::string>& packages) {
  std::ofstream out(device.PackageList(), std::ios::trunc);
  for (const auto& package : packages) out << package << '\n';
}

// A real device reads the package name from the APK's binary manifest. Sample packages carry
// it as text instead (package="com.example.app"); without one the file's stem is used.
std::string PackageName(const fs::path& apk) {
  std::ifstream in(apk, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const std::string marker = "package=\"";
  const std::size_t start = bytes.find(marker);
  if (start != std::string::npos) {
    const std::size_t from = start + marker.size();
    const std::size_t end = bytes.find('"', from);
    const std::string name = bytes.substr(from, end == std::string::npos ? 0 : end - from);
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_';
    });
    if (plain) return name;
  }
  return apk.stem().string();
}

std::string Pm(Device& device, const std::vector<Word>& args) {
  if (args.empty()) return "Failure [missing command]\n";
  std::lock_guard lock(device.PackageMutex());
  auto packages = ReadPackages(device);
  const std::string& verb = args[0].text;
  if (verb == "install") {
    if (args.size() < 2) return "Failure [INSTALL_FAILED_INVALID_URI]\n";
    const std::string& apk = args.back().text;
    const auto host = device.Map(apk);
    std::error_code error;
    if (!host || !fs::is_regular_file(*host, error) || host->extension() != ".apk")
      return "Failure [INSTALL_FAILED_INVALID_APK]\n";
    const std::string package = PackageName(*host);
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
