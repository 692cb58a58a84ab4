#include "platform/file_io.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/windows_text.h"

// The C runtime's descriptors rather than handles: they report failures in errno, as the
// POSIX half does, and the callers' messages stay the same on both systems.

namespace Vorda::Platform {

namespace {

// _read and _write take an unsigned int count.
constexpr std::size_t kLargestTransfer = INT_MAX / 2;

int OpenWide(const std::string& path, int flags) {
  const std::wstring widePath = WideFromUtf8(path);
  if (widePath.empty() && !path.empty()) {
    errno = EINVAL;
    return -1;
  }
  return ::_wopen(widePath.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

}  // namespace

File File::OpenForReading(const std::string& path) { return File(OpenWide(path, _O_RDONLY)); }

File File::CreateForWriting(const std::string& path) {
  return File(OpenWide(path, _O_WRONLY | _O_CREAT | _O_TRUNC));
}

long long File::Read(void* data, std::size_t size) {
  return ::_read(m_fd, data, static_cast<unsigned>(std::min(size, kLargestTransfer)));
}

// There is no positioned read among the runtime's calls; the position is put back after it,
// so reading at a position never disturbs reading in order.
long long File::ReadAt(void* data, std::size_t size, std::uint64_t offset) {
  const long long position = ::_lseeki64(m_fd, 0, SEEK_CUR);
  if (position < 0) return -1;
  if (::_lseeki64(m_fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  const long long got = Read(data, size);
  const int readError = errno;
  if (::_lseeki64(m_fd, position, SEEK_SET) < 0) return -1;
  errno = readError;
  return got;
}

long long File::Write(const void* data, std::size_t size) {
  return ::_write(m_fd, data, static_cast<unsigned>(std::min(size, kLargestTransfer)));
}

bool File::CutTo(std::uint64_t size) {
  const errno_t error = ::_chsize_s(m_fd, static_cast<long long>(size));
  const bool moved = ::_lseeki64(m_fd, static_cast<long long>(size), SEEK_SET) >= 0;
  if (error != 0) errno = error;
  return error == 0 && moved;
}

std::optional<std::uint64_t> File::RegularFileSize() const {
  struct _stat64 info {};
  if (::_fstat64(m_fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

void File::ExpectSequentialReading() {}

void File::ExpectScatteredReading() {}

bool File::Close() {
  if (m_fd < 0) return true;
  const bool closed = ::_close(m_fd) == 0;
  m_fd = -1;
  return closed;
}

bool RemoveFile(const std::string& path) {
  const std::wstring widePath = WideFromUtf8(path);
  return !widePath.empty() && ::_wremove(widePath.c_str()) == 0;
}

}  // namespace Vorda::Platform
