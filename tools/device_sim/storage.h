#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The storage folder as the device reaches it: every file is opened from a descriptor of the
// folder, never by a host path, so that neither ".." nor a link (whoever put it there) takes a
// request outside. Paths here are relative to the folder: parts separated by '/', without ".",
// ".." or empty parts, "" for the folder itself (Device::Relative makes them).

namespace VordaSim {

// A file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release();

 private:
  int fd_ = -1;
};

// The parts of a relative path.
std::vector<std::string> SplitRelative(std::string_view relative);

// What a failed call's errno means to the client: a path that would leave the folder reads
// "Permission denied", as a device says of a folder it does not let adb into.
std::string ErrorText(int error);

class StorageRoot {
 public:
  // How paths are resolved: openat2 with RESOLVE_BENEATH, where links are followed while they
  // stay inside; or, on kernels without it, part by part with O_NOFOLLOW, where every link is
  // refused.
  enum class Resolver { kBeneath, kWalk };

  // Opens the folder; Valid() says whether that worked. The resolver is kBeneath when this
  // kernel lets openat2 resolve beneath the folder.
  explicit StorageRoot(const std::filesystem::path& folder);

  bool Valid() const { return static_cast<bool>(root_); }
  Resolver Mode() const { return resolver_; }
  // Only kWalk may be forced (tests and fuzz targets cover both ways); false when kBeneath
  // was asked for and this kernel lacks it.
  bool SetMode(Resolver resolver);

  // Opens the relative path with these open(2) flags. On failure an empty fd and errno set;
  // EXDEV when the path leads out of the folder (or, walking, through a link).
  UniqueFd Open(std::string_view relative, int flags, mode_t mode = 0) const;

  // Opens the folder that holds the last part (for *at calls) and puts that part in name.
  // With create, missing folders on the way are made. EINVAL for the folder itself ("").
  UniqueFd OpenParent(std::string_view relative, std::string& name, bool create = false) const;

 private:
  UniqueFd OpenBeneath(const std::string& relative, int flags, mode_t mode) const;
  UniqueFd OpenWalking(const std::vector<std::string>& parts, int flags, mode_t mode) const;

  UniqueFd root_;
  Resolver resolver_ = Resolver::kWalk;
  bool beneathWorks_ = false;
};

}  // namespace VordaSim
