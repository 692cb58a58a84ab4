#include "install.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "packages.h"

namespace VordaSim {

namespace {
std::atomic<unsigned> installCounter{0};
}  // namespace

std::optional<std::uint64_t> StreamedInstallSize(const std::vector<std::string>& args) {
  if (args.empty() || args.front() != "install") return std::nullopt;
  const auto found = std::find(args.begin(), args.end(), "-S");
  if (found == args.end() || found + 1 == args.end()) return std::nullopt;
  const std::string& text = *(found + 1);
  if (text.empty() || text.size() > 19 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::strtoull(text.c_str(), nullptr, 10);
}

InstallSession::InstallSession(Device& device, std::uint64_t size)
    : device_(device), remaining_(size) {
  // A hidden file of the storage, gone from its folder at once: it holds the bytes only while
  // the session lives, and the storage's disk bounds it as it bounds a push.
  const std::string name = ".install" + std::to_string(::getpid()) + "_" +
                           std::to_string(installCounter++) + ".tmp";
  std::string base;
  const UniqueFd folder = device_.Files().OpenParent(name, base);
  if (folder)
    file_ = UniqueFd(::openat(folder.Get(), base.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file_) {
    writeFailed_ = true;
    return;
  }
  ::unlinkat(folder.Get(), base.c_str(), 0);
}

InstallSession::~InstallSession() = default;

void InstallSession::Feed(std::string_view bytes) {
  const std::size_t take = std::size_t(std::min<std::uint64_t>(bytes.size(), remaining_));
  remaining_ -= take;
  bytes = bytes.substr(0, take);
  while (!writeFailed_ && !bytes.empty()) {
    const ssize_t written = ::write(file_.Get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      writeFailed_ = true;
      break;
    }
    bytes.remove_prefix(std::size_t(written));
  }
}

ByteSession::Step InstallSession::Produce(std::string& out) {
  if (answered_) return Step::kQuit;
  if (remaining_ > 0) return Step::kNeedInput;
  answered_ = true;
  device_.Log("streamed install received");
  if (writeFailed_ || ::lseek(file_.Get(), 0, SEEK_SET) != 0)
    out += "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n";
  else
    out += InstallStreamed(device_, file_.Get());
  return Step::kProgress;
}

}  // namespace VordaSim
