#pragma once

#include <cstdint>
#include <filesystem>
#include <ctime>
#include <string>

// What two programs working on one folder need to share a small file safely: a lock both
// take before they read or replace it, a file's identity (so a file replaced by another
// program is noticed even when its size and time came out the same), and a replacement
// that never leaves the file missing; and how a file's time is told to the operator.

namespace Vorda::Platform {

// An exclusive lock on `lockFile` (created when missing), held while the object lives. The
// lock belongs to this open of the file: two objects of one program exclude each other as
// two programs do.
class FileLock {
public:
  // Waits until the lock is free. Not held when the lock file cannot be opened; `problem`
  // then says why.
  static FileLock Take(const std::string& lockFile, std::string& problem);

  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  bool Held() const { return m_handle != kNone; }

private:
  static constexpr std::intptr_t kNone = -1;
  explicit FileLock(std::intptr_t handle) : m_handle(handle) {}
  void Release();
  std::intptr_t m_handle = kNone;
};

// The file's number on its volume (inode, file index); 0 when it cannot be told.
std::uint64_t FileNodeNumber(const std::string& path);

// Puts `from` in the place of `to` in one step: a reader sees the earlier file or the new
// one, never none. False (and `from` left) when the system refused.
bool ReplaceByRename(const std::string& from, const std::string& to, std::string& problem);

// "2027-01-03 14:02" in the computer's own time zone.
std::string LocalMinuteText(std::filesystem::file_time_type time);
// The calendar time of `seconds` in the computer's own time zone; false when it has none.
bool LocalCalendarTime(std::time_t seconds, std::tm& local);

}  // namespace Vorda::Platform
