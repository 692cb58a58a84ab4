#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// What every connection shares: the storage folder, the device paths mapped into it, the log.

namespace VordaSim {

class Device {
 public:
  Device(std::filesystem::path storage, std::string externalStorage, std::string logPath);

  const std::string& ExternalStorage() const { return external_; }
  const std::filesystem::path& Storage() const { return storage_; }

  // The host path of a device path under $EXTERNAL_STORAGE or /data/local/tmp, or nothing
  // when the path is elsewhere or leaves the storage folder through "..".
  std::optional<std::filesystem::path> Map(std::string_view devicePath) const;

  // The file holding the installed packages, one a line.
  std::filesystem::path PackageList() const { return storage_ / ".vorda-sim-packages"; }

  void Log(std::string_view line);

  // How fast data leaves for the computer, in KiB a second; 0 for as fast as it can (a cable
  // is slower than loopback, and some tests need a transfer that lasts).
  void SetThrottle(long kibPerSecond) { throttle_ = kibPerSecond; }
  long Throttle() const { return throttle_; }
  std::mutex& PackageMutex() { return packages_; }

 private:
  std::filesystem::path storage_;
  std::string external_;
  std::string logPath_;
  std::mutex log_;
  std::mutex packages_;
  long throttle_ = 0;
};

}  // namespace VordaSim
