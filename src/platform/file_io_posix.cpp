/*
 * File operations as thin layers over POSIX descriptor calls, which leave their cause in errno.
 * Read, ReadAt and Write start again when a signal interrupts them before any byte has moved; they
 * may still move fewer bytes than asked, so a caller must loop for the rest.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace Vorda::Platform {

File File::OpenForReading(const std::string& path) {
  return File(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

File File::CreateForWriting(const std::string& path) {
  // The process's umask takes its bits away from 0666.
  return File(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

long long File::Read(void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(m_fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long long File::ReadAt(void* data, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pread(m_fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long long File::Write(const void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::write(m_fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool File::CutTo(std::uint64_t size) {
  int result;
  while ((result = ::ftruncate(m_fd, static_cast<off_t>(size))) != 0 && errno == EINTR) {
  }
  // Truncating does not move the position. After 100 bytes cut to 60, the next write would
  // otherwise start at 100 and leave 40 zero bytes between.
  const bool moved = ::lseek(m_fd, static_cast<off_t>(size), SEEK_SET) >= 0;
  return result == 0 && moved;
}

std::optional<std::uint64_t> File::RegularFileSize() const {
  struct stat info {};
  if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

void File::ExpectSequentialReading() { ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

void File::ExpectScatteredReading() { ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_RANDOM); }

bool File::Close() {
  if (m_fd < 0) return true;
  // Not retried on EINTR: on Linux the descriptor is gone either way.
  const bool closed = ::close(m_fd) == 0;
  // Forgotten even after an error, so the destructor cannot close a number the system has since
  // given to another file.
  m_fd = -1;
  return closed;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace Vorda::Platform
