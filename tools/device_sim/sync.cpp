#include "sync.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "message.h"

namespace VordaSim {
namespace fs = std::filesystem;

namespace {
constexpr std::uint32_t kStat = MakeCommand("STAT");
constexpr std::uint32_t kList = MakeCommand("LIST");
constexpr std::uint32_t kRecv = MakeCommand("RECV");
constexpr std::uint32_t kSend = MakeCommand("SEND");
constexpr std::uint32_t kQuit = MakeCommand("QUIT");
constexpr std::uint32_t kData = MakeCommand("DATA");
constexpr std::uint32_t kDone = MakeCommand("DONE");
constexpr std::uint32_t kSyncOkay = MakeCommand("OKAY");
constexpr std::uint32_t kFail = MakeCommand("FAIL");
constexpr std::uint32_t kDent = MakeCommand("DENT");
constexpr std::uint32_t kSyncChunk = 64 * 1024;
constexpr std::uint32_t kMaxPath = 1024;

std::atomic<unsigned> temporaryCounter{0};

void Fail(std::string& out, std::string_view message) {
  AppendLe32(out, kFail);
  AppendLe32(out, std::uint32_t(message.size()));
  out.append(message);
}
}  // namespace

SyncSession::~SyncSession() { AbandonSend(); }

void SyncSession::AbandonSend() {
  if (!sending_) return;
  file_.close();
  std::error_code error;
  fs::remove(temporary_, error);
  sending_ = false;
}

std::string SyncSession::Feed(std::string_view bytes, bool& quit) {
  buffer_.append(bytes);
  std::string out;
  std::size_t at = 0;
  while (!quit && buffer_.size() - at >= 8) {
    const std::uint32_t id = ReadLe32(buffer_.data() + at);
    const std::uint32_t length = ReadLe32(buffer_.data() + at + 4);
    if (sending_ && id == kDone) {
      at += 8;
      FinishSend(out);
      continue;
    }
    if (sending_ && id != kData) {
      quit = true;  // a broken SEND: give up on the stream
      break;
    }
    if (length > (sending_ ? kSyncChunk : kMaxPath)) {
      quit = true;
      break;
    }
    if (buffer_.size() - at - 8 < length) break;
    const std::string argument = buffer_.substr(at + 8, length);
    at += 8 + length;
    if (sending_) {
      if (!sendFailed_ && !file_.write(argument.data(), std::streamsize(argument.size()))) {
        sendFailed_ = true;
        sendError_ = "write failed";
      }
    } else {
      Request(id, argument, out, quit);
    }
  }
  buffer_.erase(0, at);
  return out;
}

void SyncSession::Request(std::uint32_t id, const std::string& argument, std::string& out,
                          bool& quit) {
  const std::string name(reinterpret_cast<const char*>(&id), 4);
  device_.Log("sync " + name + " " + argument);
  if (id == kStat) return Stat(argument, out);
  if (id == kList) return List(argument, out);
  if (id == kRecv) return Recv(argument, out);
  if (id == kSend) return BeginSend(argument, out);
  quit = true;  // QUIT or anything unknown
}

void SyncSession::Stat(const std::string& path, std::string& out) {
  struct stat info {};
  const auto host = device_.Map(path);
  const bool found = host && ::stat(host->c_str(), &info) == 0;
  AppendLe32(out, kStat);
  AppendLe32(out, found ? std::uint32_t(info.st_mode) : 0);
  AppendLe32(out, found ? std::uint32_t(info.st_size) : 0);
  AppendLe32(out, found ? std::uint32_t(info.st_mtime) : 0);
}

void SyncSession::List(const std::string& path, std::string& out) {
  const auto host = device_.Map(path);
  std::error_code error;
  if (host && fs::is_directory(*host, error)) {
    for (const auto& entry : fs::directory_iterator(*host, error)) {
      struct stat info {};
      if (::lstat(entry.path().c_str(), &info) != 0) continue;
      const std::string name = entry.path().filename().string();
      AppendLe32(out, kDent);
      AppendLe32(out, std::uint32_t(info.st_mode));
      AppendLe32(out, std::uint32_t(info.st_size));
      AppendLe32(out, std::uint32_t(info.st_mtime));
      AppendLe32(out, std::uint32_t(name.size()));
      out += name;
    }
  }
  AppendLe32(out, kDone);
  for (int i = 0; i < 4; ++i) AppendLe32(out, 0);
}

void SyncSession::Recv(const std::string& path, std::string& out) {
  const auto host = device_.Map(path);
  std::error_code error;
  if (!host) return Fail(out, "permission denied");
  if (fs::is_directory(*host, error)) return Fail(out, "is a directory");
  std::ifstream in(*host, std::ios::binary);
  if (!in) return Fail(out, "No such file or directory");
  std::string chunk(kSyncChunk, '\0');
  while (in) {
    in.read(chunk.data(), std::streamsize(chunk.size()));
    const auto count = std::size_t(in.gcount());
    if (count == 0) break;
    AppendLe32(out, kData);
    AppendLe32(out, std::uint32_t(count));
    out.append(chunk.data(), count);
  }
  AppendLe32(out, kDone);
  AppendLe32(out, 0);
}

void SyncSession::BeginSend(const std::string& argument, std::string& out) {
  const std::size_t comma = argument.rfind(',');
  const std::string path = comma == std::string::npos ? argument : argument.substr(0, comma);
  sending_ = true;
  sendFailed_ = false;
  sendError_.clear();
  const auto host = device_.Map(path);
  std::error_code error;
  if (!host || *host == device_.Storage()) {
    sendFailed_ = true;
    sendError_ = "couldn't create file: Permission denied";
    return;
  }
  fs::create_directories(host->parent_path(), error);
  if (error || fs::is_directory(*host, error)) {
    sendFailed_ = true;
    sendError_ = "couldn't create file: Is a directory";
    return;
  }
  target_ = *host;
  std::string temporaryName = ".";
  temporaryName += host->filename().string();
  temporaryName += ".tmp";
  temporaryName += std::to_string(::getpid());
  temporaryName += '_';
  temporaryName += std::to_string(temporaryCounter++);
  temporary_ = host->parent_path() / temporaryName;
  file_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!file_) {
    sendFailed_ = true;
    sendError_ = "couldn't create file: " + error.message();
  }
  (void)out;
}

void SyncSession::FinishSend(std::string& out) {
  if (file_.is_open()) file_.close();
  std::error_code error;
  if (!sendFailed_) {
    fs::rename(temporary_, target_, error);
    if (error) {
      sendFailed_ = true;
      sendError_ = "rename failed: " + error.message();
    }
  }
  if (sendFailed_) {
    fs::remove(temporary_, error);
    Fail(out, sendError_);
  } else {
    AppendLe32(out, kSyncOkay);
    AppendLe32(out, 0);
  }
  sending_ = false;
}

}  // namespace VordaSim
