#include "packages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <mutex>

namespace VordaSim {
namespace fs = std::filesystem;

namespace {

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

// Adds the package to the list (once).
void AddPackage(Device& device, std::vector<std::string>& packages, const std::string& package) {
  if (std::find(packages.begin(), packages.end(), package) != packages.end()) return;
  packages.push_back(package);
  std::sort(packages.begin(), packages.end());
  WritePackages(device, packages);
}

}  // namespace

std::string PackageManager(Device& device, const std::vector<std::string>& args) {
  if (args.empty()) return "Failure [missing command]\n";
  std::lock_guard lock(device.PackageMutex());
  auto packages = ReadPackages(device);
  const std::string& verb = args[0];
  if (verb == "install") {
    if (args.size() < 2) return "Failure [INSTALL_FAILED_INVALID_URI]\n";
    const std::string& apk = args.back();
    const auto relative = device.Relative(apk);
    const UniqueFd file =
        relative ? device.Files().Open(*relative, O_RDONLY | O_NONBLOCK) : UniqueFd();
    struct stat info {};
    if (!file || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        fs::path(*relative).extension() != ".apk")
      return "Failure [INSTALL_FAILED_INVALID_APK]\n";
    AddPackage(device, packages,
               PackageName(file.Get(), fs::path(*relative).stem().string()));
    return "Success\n";
  }
  if (verb == "uninstall") {
    if (args.size() < 2) return "Failure [DELETE_FAILED_INTERNAL_ERROR]\n";
    const auto found = std::find(packages.begin(), packages.end(), args.back());
    if (found == packages.end()) return "Failure [DELETE_FAILED_INTERNAL_ERROR]\n";
    packages.erase(found);
    WritePackages(device, packages);
    return "Success\n";
  }
  if (verb == "list" && args.size() >= 2 && args[1] == "packages") {
    std::string out;
    for (const auto& package : packages) out += "package:" + package + "\n";
    return out;
  }
  return "Failure [unknown command " + verb + "]\n";
}

std::string InstallStreamed(Device& device, int apk) {
  std::lock_guard lock(device.PackageMutex());
  auto packages = ReadPackages(device);
  // Without a file name there is no stem to fall back on: a package that does not name
  // itself cannot be installed, as a phone refuses an APK without a manifest.
  const std::string package = PackageName(apk, std::string());
  if (package.empty()) return "Failure [INSTALL_PARSE_FAILED_MANIFEST_MALFORMED]\n";
  AddPackage(device, packages, package);
  return "Success\n";
}

bool IsRefusal(const std::string& answer) { return answer.rfind("Failure", 0) == 0; }

}  // namespace VordaSim
