#include "platform/shared_file.h"

#include <windows.h>

#include <ctime>
#include <system_error>

#include "platform/windows_text.h"

namespace Vorda::Platform {

namespace {

std::string SystemMessage(DWORD code) {
  return std::system_category().message(static_cast<int>(code));
}

}  // namespace

FileLock FileLock::Take(const std::string& lockFile, std::string& problem) {
  const std::wstring wide = WideFromUtf8(lockFile);
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    problem = "Cannot open " + lockFile + ": " + SystemMessage(GetLastError());
    return {};
  }
  // The lock belongs to this handle: each Take opens anew, so two objects of one program
  // wait for each other as two programs do.
  OVERLAPPED whole {};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
    problem = "Cannot lock " + lockFile + ": " + SystemMessage(GetLastError());
    CloseHandle(file);
    return {};
  }
  return FileLock(reinterpret_cast<std::intptr_t>(file));
}

void FileLock::Release() {
  if (m_handle == kNone) return;
  HANDLE file = reinterpret_cast<HANDLE>(m_handle);
  OVERLAPPED whole {};
  UnlockFileEx(file, 0, 1, 0, &whole);
  CloseHandle(file);
  m_handle = kNone;
}

std::uint64_t FileNodeNumber(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION information {};
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return 0;
  return (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
         information.nFileIndexLow;
}

bool ReplaceByRename(const std::string& from, const std::string& to, std::string& problem) {
  const std::wstring wideFrom = WideFromUtf8(from);
  const std::wstring wideTo = WideFromUtf8(to);
  if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  problem = "Cannot replace " + to + ": " + SystemMessage(GetLastError());
  return false;
}

bool LocalCalendarTime(std::time_t seconds, std::tm& local) {
  return localtime_s(&local, &seconds) == 0;
}

}  // namespace Vorda::Platform
