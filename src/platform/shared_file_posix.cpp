#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace Vorda::Platform {

FileLock FileLock::Take(const std::string& lockFile, std::string& problem) {
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    problem = "Cannot open " + lockFile + ": " + std::generic_category().message(errno);
    return {};
  }
  // flock belongs to the open file description: each Take opens anew, so two objects of one
  // program wait for each other as two programs do.
  int result;
  do result = ::flock(fd, LOCK_EX);
  while (result != 0 && errno == EINTR);
  if (result != 0) {
    problem = "Cannot lock " + lockFile + ": " + std::generic_category().message(errno);
    ::close(fd);
    return {};
  }
  return FileLock(fd);
}

void FileLock::Release() {
  if (m_handle == kNone) return;
  // Closing the only descriptor of this open releases the lock.
  ::close(static_cast<int>(m_handle));
  m_handle = kNone;
}

std::uint64_t FileNodeNumber(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.st_ino);
}

bool ReplaceByRename(const std::string& from, const std::string& to, std::string& problem) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  problem = "Cannot replace " + to + ": " + std::generic_category().message(errno);
  return false;
}

bool LocalCalendarTime(std::time_t seconds, std::tm& local) {
  return ::localtime_r(&seconds, &local) != nullptr;
}

}  // namespace Vorda::Platform
