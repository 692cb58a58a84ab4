#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "storage.h"

// What every connection shares: the storage folder, the device paths mapped into it, the log.

namespace VordaSim {

inline constexpr std::string_view kDefaultModel = "VordaSim";
inline constexpr std::size_t kMaxModelLength = 91;  // Android's longest property value

// Whether text can stand as the model in the handshake banner: 1..kMaxModelLength printable
// ASCII characters without ';', '=' and ':', which separate the banner's parts (adb cuts the
// banner at a ':').
bool IsValidModel(std::string_view text);

// Whether text can stand as the device's own serial number (`getprop ro.serialno`): 1..91
// bytes (Android's longest property value) with no control character, since getprop prints
// it as one line. Anything else is allowed, so a test can hand the program a hostile one.
bool IsValidSerialNumber(std::string_view text);

// The serial number of a device that was given none: taken from its storage folder's
// canonical path, so the same folder served again (on another port) is the same device and
// two folders are two devices.
std::string SerialNumberFor(const std::filesystem::path& storage);

class Device {
 public:
  Device(std::filesystem::path storage, std::string externalStorage, std::string logPath);

  const std::string& ExternalStorage() const { return external_; }
  const std::filesystem::path& Storage() const { return storage_; }

  // A device path under $EXTERNAL_STORAGE or /data/local/tmp as a path relative to the
  // storage folder ("" for the folder itself, see storage.h), or nothing when the path is
  // elsewhere, climbs out through "..", or holds a NUL (the system would end the path there,
  // and "..<NUL>x" would become "..").
  std::optional<std::string> Relative(std::string_view devicePath) const;

  // Where files are opened; never by a host path, so links cannot lead out.
  const StorageRoot& Files() const { return files_; }
  StorageRoot& Files() { return files_; }

  // The file holding the installed packages, one a line, relative to the storage folder.
  static constexpr std::string_view kPackageList = ".vorda-sim-packages";

  void Log(std::string_view line);

  // How fast data leaves for the computer, in KiB a second; 0 for as fast as it can (a cable
  // is slower than loopback, and some tests need a transfer that lasts).
  void SetThrottle(long kibPerSecond) { throttle_ = kibPerSecond; }
  long Throttle() const { return throttle_; }

  // Waits for the time given (a throttled packet's share of the second), or less once Stop
  // is called: false then, and at once for every later pause. So a throttled transfer never
  // holds up the end, however long its packet would take.
  bool Pause(std::chrono::microseconds duration);
  // The device is stopping: every pause ends now.
  void Stop();

  std::mutex& PackageMutex() { return packages_; }

  // What the handshake tells adb (ro.product.model), shown by `adb devices -l`.
  void SetModel(std::string model) { model_ = std::move(model); }
  const std::string& Model() const { return model_; }

  // A device whose owner never accepts this computer's key: it asks for authentication
  // forever and serves nothing, so adb lists it as unauthorized.
  void SetUnauthorized(bool unauthorized) { unauthorized_ = unauthorized; }
  bool Unauthorized() const { return unauthorized_; }

  // What `getprop ro.serialno` tells: the device's own number, which stays whatever port, and
  // so whatever adb serial, it is reached by.
  void SetSerialNumber(std::string serialNumber) { serialNumber_ = std::move(serialNumber); }
  const std::string& SerialNumber() const { return serialNumber_; }

  // A phone from before Android 7: its handshake names no features, so adb keeps to the
  // services every device has (shell: without exit statuses, sync v1, pm install after a
  // push), and the newer services are refused.
  void SetLegacy(bool legacy) { legacy_ = legacy; }
  bool Legacy() const { return legacy_; }

 private:
  std::filesystem::path storage_;
  StorageRoot files_;
  std::string external_;
  std::string logPath_;
  std::mutex log_;
  std::mutex packages_;
  long throttle_ = 0;
  std::mutex stopMutex_;
  std::condition_variable stopChanged_;
  bool stopped_ = false;
  std::string model_ = std::string(kDefaultModel);
  bool unauthorized_ = false;
  std::string serialNumber_;
  bool legacy_ = false;
};

}  // namespace VordaSim
