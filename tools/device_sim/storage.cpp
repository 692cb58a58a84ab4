/*
 * Opens files and folders by paths relative to one folder, resolving them from a descriptor held
 * for the object's whole life. The constructor probes once whether openat2 works and picks the
 * resolver; Open then hands the path to the kernel in one call or walks it a part at a time.
 * OpenParent builds on Open for callers that create, rename or unlink a name themselves. Failures
 * come back as an empty UniqueFd with the reason in errno, so errno must be read before another
 * call changes it.
 */
#include "storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace VordaSim {

#ifndef RESOLVE_BENEATH
// Older kernel headers: the kernel's own values (include/uapi/linux/openat2.h).
struct open_how {
  // The kernel reads this struct by the size passed along with it, three 64-bit fields or 24
  // bytes, so order and widths must stay as they are.
  std::uint64_t flags;
  std::uint64_t mode;
  std::uint64_t resolve;
};
constexpr unsigned long long RESOLVE_NO_MAGICLINKS = 0x02;
constexpr unsigned long long RESOLVE_BENEATH = 0x08;
#endif
#ifndef SYS_openat2
constexpr long SYS_openat2 = 437;
#endif

// Without the self check, a move onto itself would close the descriptor and then keep its number.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

// Extra slashes yield no part: "/a//b/" gives "a" and "b", and "" gives an empty vector. A ".."
// would come through as an ordinary part, so it must be gone before this call.
std::vector<std::string> SplitRelative(std::string_view relative) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    if (end > start) parts.emplace_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string ErrorText(int error) {
  return error == EXDEV ? "Permission denied" : std::strerror(error);
}

namespace {

// Joins the first count parts; a count of 0 gives "", which Open takes as the folder itself.
std::string Join(const std::vector<std::string>& parts, std::size_t count) {
  std::string joined;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) joined += '/';
    joined += parts[i];
  }
  return joined;
}

long OpenAt2(int folder, const char* path, int flags, mode_t mode) {
  open_how how{};
  how.flags = std::uint64_t(flags) | O_CLOEXEC;
  // Unlike open, openat2 answers EINVAL to a nonzero mode when nothing is to be created, so a
  // plain read must pass 0.
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return ::syscall(SYS_openat2, folder, path, &how, sizeof how);
}

}  // namespace

StorageRoot::StorageRoot(const std::filesystem::path& folder)
    : root_(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
  if (!root_) return;
  // Containers may filter the call out (EPERM) where the kernel is new enough.
  const long probe = OpenAt2(root_.Get(), ".", O_PATH | O_DIRECTORY, 0);
  beneathWorks_ = probe >= 0;
  if (probe >= 0) ::close(int(probe));
  resolver_ = beneathWorks_ ? Resolver::kBeneath : Resolver::kWalk;
}

bool StorageRoot::SetMode(Resolver resolver) {
  if (resolver == Resolver::kBeneath && !beneathWorks_) return false;
  resolver_ = resolver;
  return true;
}

UniqueFd StorageRoot::Open(std::string_view relative, int flags, mode_t mode) const {
  if (!root_) {
    errno = EBADF;
    return {};
  }
  if (resolver_ == Resolver::kWalk) return OpenWalking(SplitRelative(relative), flags, mode);
  return OpenBeneath(std::string(relative), flags, mode);
}

// Tries at most eight times; the last attempt's errno is left for the caller, so EAGAIN can still
// come out of a long race.
UniqueFd StorageRoot::OpenBeneath(const std::string& relative, int flags, mode_t mode) const {
  const char* path = relative.empty() ? "." : relative.c_str();
  // EAGAIN: a rename elsewhere raced the resolution; the kernel asks for another try.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const long fd = OpenAt2(root_.Get(), path, flags, mode);
    if (fd >= 0) return UniqueFd(int(fd));
    if (errno != EAGAIN && errno != EINTR) break;
  }
  return {};
}

UniqueFd StorageRoot::OpenWalking(const std::vector<std::string>& parts, int flags,
                                  mode_t mode) const {
  // A failure because the part is a link (O_NOFOLLOW gives ELOOP, or ENOTDIR with
  // O_DIRECTORY) is told as leaving the folder, as openat2 tells it.
  const auto refuseLink = [](int folder, const std::string& part) {
    // Saved first because the fstatat below may overwrite errno.
    const int saved = errno;
    struct stat info {};
    const bool link = (saved == ELOOP || saved == ENOTDIR) &&
                      ::fstatat(folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(info.st_mode);
    errno = link ? EXDEV : saved;
  };
  if (parts.empty()) {
    const int fd = ::openat(root_.Get(), ".", flags | O_CLOEXEC, mode);
    return UniqueFd(fd);
  }
  UniqueFd folder;
  int at = root_.Get();
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    UniqueFd next(
        ::openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      refuseLink(at, parts[i]);
      return {};
    }
    // The assignment closes the previous folder, which is no longer needed once next was opened
    // from it. For "a/b/c" this opens a from the root, then b from a; c is opened after the loop
    // with the caller's flags.
    folder = std::move(next);
    at = folder.Get();
  }
  UniqueFd fd(::openat(at, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) {
    refuseLink(at, parts.back());
    return {};
  }
  // O_PATH with O_NOFOLLOW opens a link itself instead of failing.
  if (flags & O_PATH) {
    struct stat info {};
    if (::fstat(fd.Get(), &info) == 0 && S_ISLNK(info.st_mode)) {
      errno = EXDEV;
      return {};
    }
  }
  return fd;
}

// For "a/b/f.txt" name becomes "f.txt" and depth 2, so "a/b" is opened; with create, "a" and then
// "a/b" are made if missing. A single part has depth 0, and its parent is the root folder. Errors
// other than ENOENT are returned without making anything.
UniqueFd StorageRoot::OpenParent(std::string_view relative, std::string& name, bool create) const {
  const std::vector<std::string> parts = SplitRelative(relative);
  if (parts.empty()) {
    errno = EINVAL;
    return {};
  }
  name = parts.back();
  const std::size_t depth = parts.size() - 1;
  UniqueFd parent = Open(Join(parts, depth), O_PATH | O_DIRECTORY);
  if (parent || errno != ENOENT || !create) return parent;
  // Each folder is made inside the one opened before it, so a folder that turned out to be a
  // link leading out stops the walk instead of being created through.
  for (std::size_t i = 1; i <= depth; ++i) {
    UniqueFd folder = Open(Join(parts, i), O_PATH | O_DIRECTORY);
    if (folder) continue;
    if (errno != ENOENT) return {};
    const UniqueFd above = Open(Join(parts, i - 1), O_PATH | O_DIRECTORY);
    if (!above) return {};
    // EEXIST is accepted because another process may have made the folder since the check; the
    // next Open decides whether it can be used.
    if (::mkdirat(above.Get(), parts[i - 1].c_str(), 0777) != 0 && errno != EEXIST) return {};
  }
  return Open(Join(parts, depth), O_PATH | O_DIRECTORY);
}

}  // namespace VordaSim
