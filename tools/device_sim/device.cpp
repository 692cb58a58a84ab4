#include "device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

namespace VordaSim {

// Trailing slashes go because StripPrefix expects the slash after the prefix: "/sdcard/" is kept
// as "/sdcard".
Device::Device(std::filesystem::path storage, std::string externalStorage, std::string logPath)
    : storage_(std::move(storage)), files_(storage_), external_(std::move(externalStorage)),
      logPath_(std::move(logPath)) {
  while (external_.size() > 1 && external_.back() == '/') external_.pop_back();
}

bool IsValidModel(std::string_view text) {
  if (text.empty() || text.size() > kMaxModelLength) return false;
  // Bytes above 0x7f fail whether char is signed (negative, below 0x20) or unsigned (above 0x7e).
  for (const char c : text)
    if (c < 0x20 || c > 0x7e || c == ';' || c == '=' || c == ':') return false;
  return true;
}

bool IsValidSerialNumber(std::string_view text) {
  if (text.empty() || text.size() > kMaxModelLength) return false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

std::string SerialNumberFor(const std::filesystem::path& storage) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(storage, error);
  if (error) canonical = std::filesystem::absolute(storage, error).lexically_normal();
  // FNV-1a: the same folder gives the same number in every build and on every run.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : canonical.native()) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  char number[19];
  std::snprintf(number, sizeof number, "VS%016llX", static_cast<unsigned long long>(hash));
  return number;
}

static bool StripPrefix(std::string_view path, std::string_view prefix, std::string_view& rest) {
  if (prefix.empty() || path.substr(0, prefix.size()) != prefix) return false;
  rest = path.substr(prefix.size());
  // The prefix must end at a path boundary: "/sdcard2" leaves "2" and is refused.
  return rest.empty() || rest.front() == '/';
}

std::optional<std::string> Device::Relative(std::string_view devicePath) const {
  if (devicePath.find('\0') != std::string_view::npos) return std::nullopt;
  std::string_view rest;
  if (!StripPrefix(devicePath, external_, rest) &&
      !StripPrefix(devicePath, "/data/local/tmp", rest))
    return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(start, end - start);
    if (part == "..") {
      // "/sdcard/a/../b" gives "b", while "/sdcard/../b" has nothing left to pop.
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string relative;
  for (const auto part : parts) {
    if (!relative.empty()) relative += '/';
    relative += part;
  }
  return relative;
}

bool Device::Pause(std::chrono::microseconds duration) {
  std::unique_lock lock(stopMutex_);
  // The predicate is tested before sleeping and after each wakeup, so spurious wakeups do not
  // shorten the pause.
  return !stopChanged_.wait_for(lock, duration, [this] { return stopped_; });
}

void Device::Stop() {
  {
    // Without the lock, a Pause between its test and its sleep could miss the notification.
    std::lock_guard lock(stopMutex_);
    stopped_ = true;
  }
  stopChanged_.notify_all();
}

void Device::Log(std::string_view line) {
  if (logPath_.empty()) return;
  std::lock_guard lock(log_);
  // One write with O_APPEND, no stream: it also runs at the descriptor limit, where it fails
  // quietly.
  const int fd = ::open(logPath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string text(line);
  text += '\n';
  [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace VordaSim
