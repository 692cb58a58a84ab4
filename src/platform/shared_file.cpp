#include "platform/shared_file.h"

#include <chrono>
#include <ctime>
#include <utility>

// What both systems' locks share: a lock moves with its handle and is released with it.

namespace Vorda::Platform {

FileLock::FileLock(FileLock&& other) noexcept : m_handle(std::exchange(other.m_handle, kNone)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_handle = std::exchange(other.m_handle, kNone);
  }
  return *this;
}

FileLock::~FileLock() { Release(); }

std::string LocalMinuteText(std::filesystem::file_time_type time) {
  const auto system = std::chrono::file_clock::to_sys(time);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
  std::tm local {};
  if (!LocalCalendarTime(seconds, local)) return "at an unknown time";
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0) return "at an unknown time";
  return text;
}

}  // namespace Vorda::Platform
