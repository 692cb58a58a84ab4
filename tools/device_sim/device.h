#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// What every connection shares: the storage folder, the device paths mapped into it, the log.

namespace VordaSim {

inline constexpr std::string_view kDefaultModel = "VordaSim";
inline constexpr std::size_t kMaxModelLength = 91;  // Android's longest property value

// Whether text can stand as the model in the handshake banner: 1..kMaxModelLength printable
// ASCII characters without ';', '=' and ':', which separate the banner's parts (adb cuts the
// banner at a ':').
bool IsValidModel(std::string_view text);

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

  // What the handshake tells adb (ro.product.model), shown by `adb devices -l`.
  void SetModel(std::string model) { model_ = std::move(model); }
  const std::string& Model() const { return model_; }

  // A device whose owner never accepts this computer's key: it asks for authentication
  // forever and serves nothing, so adb lists it as unauthorized.
  void SetUnauthorized(bool unauthorized) { unauthorized_ = unauthorized; }
  bool Unauthorized() const { return unauthorized_; }

 private:
  std::filesystem::path storage_;
  std::string external_;
  std::string logPath_;
  std::mutex log_;
  std::mutex packages_;
  long throttle_ = 0;
  std::string model_ = std::string(kDefaultModel);
  bool unauthorized_ = false;
};

}  // namespace VordaSim
