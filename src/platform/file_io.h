#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The files of the merge and of blob2bmp: binary, read at a position or in order, written in
// order, cut back after a failure. Every failure leaves its cause in errno on every system,
// so the callers' messages come from strerror alike. Paths are UTF-8.

namespace Vorda::Platform {

// How a text file written by the program ends its lines: the platform's own convention, as a
// text-mode stream would write them.
#ifdef _WIN32
inline constexpr std::string_view kTextLineEnd = "\r\n";
#else
inline constexpr std::string_view kTextLineEnd = "\n";
#endif

class File {
public:
  // Not open (and errno set) when the file cannot be opened. Neither kind is inherited by
  // tools the program starts.
  static File OpenForReading(const std::string& path);
  // Created, or emptied when it exists.
  static File CreateForWriting(const std::string& path);

  File() = default;
  File(File&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  bool IsOpen() const { return m_fd >= 0; }

  // Up to `size` bytes from the current position: how many came, 0 at the end, -1 on error.
  long long Read(void* data, std::size_t size);
  // Up to `size` bytes at `offset`; the current position stays where it was.
  long long ReadAt(void* data, std::size_t size, std::uint64_t offset);
  // Up to `size` bytes at the current position: how many went, -1 on error.
  long long Write(const void* data, std::size_t size);
  // Shortens the file to `size` and puts the position there.
  bool CutTo(std::uint64_t size);
  // The size, when this is a regular file (not a pipe or a device).
  std::optional<std::uint64_t> RegularFileSize() const;
  // Hints for the system's read-ahead; nothing happens where there is no such hint.
  void ExpectSequentialReading();
  void ExpectScatteredReading();
  // False when closing reported an error (a delayed write error, for instance).
  bool Close();

private:
  explicit File(int fd) : m_fd(fd) {}
  int m_fd = -1;
};

// Removes a file; false (and errno set) when it could not be removed.
bool RemoveFile(const std::string& path);

}  // namespace Vorda::Platform
