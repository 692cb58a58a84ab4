#include "platform/shared_file.h"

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

}  // namespace Vorda::Platform
