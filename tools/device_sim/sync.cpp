#include "sync.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "message.h"

namespace VordaSim {

namespace {
constexpr std::uint32_t kStat = MakeCommand("STAT");
constexpr std::uint32_t kList = MakeCommand("LIST");
constexpr std::uint32_t kRecv = MakeCommand("RECV");
constexpr std::uint32_t kSend = MakeCommand("SEND");
constexpr std::uint32_t kData = MakeCommand("DATA");
constexpr std::uint32_t kDone = MakeCommand("DONE");
constexpr std::uint32_t kSyncOkay = MakeCommand("OKAY");
constexpr std::uint32_t kFail = MakeCommand("FAIL");
constexpr std::uint32_t kDent = MakeCommand("DENT");
constexpr std::uint32_t kStatV2 = MakeCommand("STA2");
constexpr std::uint32_t kLstatV2 = MakeCommand("LST2");
constexpr std::uint32_t kListV2 = MakeCommand("LIS2");
constexpr std::uint32_t kDentV2 = MakeCommand("DNT2");

void AppendLe64(std::string& out, std::uint64_t value) {
  AppendLe32(out, std::uint32_t(value & 0xffffffffu));
  AppendLe32(out, std::uint32_t(value >> 32));
}

// The part of a v2 stat reply or listing entry after its id: the error (an errno as Linux
// numbers it, 0 for none) and the file's stat, 64-bit wherever stat is.
void AppendStatV2(std::string& out, int error, const struct stat& info) {
  AppendLe32(out, std::uint32_t(error));
  AppendLe64(out, std::uint64_t(info.st_dev));
  AppendLe64(out, std::uint64_t(info.st_ino));
  AppendLe32(out, std::uint32_t(info.st_mode));
  AppendLe32(out, std::uint32_t(info.st_nlink));
  AppendLe32(out, std::uint32_t(info.st_uid));
  AppendLe32(out, std::uint32_t(info.st_gid));
  AppendLe64(out, std::uint64_t(info.st_size));
  AppendLe64(out, std::uint64_t(info.st_atime));
  AppendLe64(out, std::uint64_t(info.st_mtime));
  AppendLe64(out, std::uint64_t(info.st_ctime));
}

// Shared by the sessions of this process; with the process id it keeps their temporary names
// apart.
std::atomic<unsigned> temporaryCounter{0};

// The length counts the message alone: "is a directory" gives 14, and 22 bytes in all. The session
// goes on to the next request afterwards.
void Fail(std::string& out, std::string_view message) {
  AppendLe32(out, kFail);
  AppendLe32(out, std::uint32_t(message.size()));
  out.append(message);
}
}  // namespace

// A session that ends in the middle of an upload removes its temporary file and leaves the target
// as it was.
SyncSession::~SyncSession() { AbandonSend(); }

// Used bytes are dropped here in one go, while Produce just moves consumed_ forward; this keeps
// its views into buffer_ valid during a step.
void SyncSession::Feed(std::string_view bytes) {
  buffer_.erase(0, consumed_);
  consumed_ = 0;
  buffer_.append(bytes);
}

// An open download goes first, so requests queued behind it wait until the file is finished.
// kNeedInput leaves consumed_ alone, and the header is read again next time: with 10 bytes stored
// and a length of 5, just 2 of the 5 are there, and 3 more complete the packet.
SyncSession::Step SyncSession::Produce(std::string& out) {
  if (quit_) return Step::kQuit;
  if (receiving_) {
    ContinueRecv(out);
    return Step::kProgress;
  }
  const std::size_t available = buffer_.size() - consumed_;
  // This must come before any available - 8, which is unsigned and would wrap.
  if (available < 8) return Step::kNeedInput;
  const char* at = buffer_.data() + consumed_;
  const std::uint32_t id = ReadLe32(at);
  const std::uint32_t length = ReadLe32(at + 4);
  if (sending_) {
    if (id == kDone) {  // its length is the file's time, not a length
      consumed_ += 8;
      FinishSend(out);
      return Step::kProgress;
    }
    if (id != kData || length > kChunk) {  // a broken SEND: give up on the stream
      AbandonSend();
      quit_ = true;
      return Step::kQuit;
    }
    if (available - 8 < length) return Step::kNeedInput;
    WriteSendData(std::string_view(at + 8, length));
    consumed_ += 8 + length;
    return Step::kProgress;
  }
  // Checked before waiting for the argument, so an oversized length cannot make the buffer grow
  // towards it.
  if (length > kMaxPath) {
    quit_ = true;
    return Step::kQuit;
  }
  if (available - 8 < length) return Step::kNeedInput;
  const std::string argument(at + 8, length);
  consumed_ += 8 + length;
  Request(id, argument, out);
  return quit_ ? Step::kQuit : Step::kProgress;
}

void SyncSession::Request(std::uint32_t id, const std::string& argument, std::string& out) {
  const std::string name(reinterpret_cast<const char*>(&id), 4);
  device_.Log("sync " + name + " " + argument);
  if (id == kStat) return Stat(argument, out);
  if (id == kList) return List(argument, false, out);
  if (!device_.Legacy()) {
    if (id == kStatV2 || id == kLstatV2) return StatV2(id, argument, id == kStatV2, out);
    if (id == kListV2) return List(argument, true, out);
  }
  if (id == kRecv) return BeginRecv(argument, out);
  if (id == kSend) return BeginSend(argument);
  quit_ = true;  // QUIT or anything unknown
}

void SyncSession::Stat(const std::string& path, std::string& out) {
  struct stat info {};
  bool found = false;
  if (const auto relative = device_.Relative(path)) {
    // O_PATH needs no read permission on the file itself and does not wait on a FIFO.
    if (const UniqueFd fd = device_.Files().Open(*relative, O_PATH)) {
      found = ::fstat(fd.Get(), &info) == 0;
    } else {
      // A link that leads out is told as the link itself, like one that leads nowhere.
      std::string name;
      const UniqueFd folder = device_.Files().OpenParent(*relative, name);
      found = folder && ::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    }
  }
  AppendLe32(out, kStat);
  // A path that was not found is told as three zeros, not as FAIL.
  AppendLe32(out, found ? std::uint32_t(info.st_mode) : 0);
  AppendLe32(out, found ? std::uint32_t(info.st_size) : 0);
  AppendLe32(out, found ? std::uint32_t(info.st_mtime) : 0);
}

void SyncSession::StatV2(std::uint32_t id, const std::string& path, bool followLink,
                         std::string& out) {
  struct stat info {};
  // A path outside the storage is not there, as STAT and ls tell it.
  int error = ENOENT;
  if (const auto relative = device_.Relative(path)) {
    UniqueFd file;
    if (followLink || relative->empty()) file = device_.Files().Open(*relative, O_PATH);
    if (file) {
      error = ::fstat(file.Get(), &info) == 0 ? 0 : errno;
    } else {
      // The link itself: asked for, or one that leads out of the storage (STAT tells that
      // one as the link too).
      std::string name;
      const UniqueFd folder = device_.Files().OpenParent(*relative, name);
      if (!folder) error = errno;
      else error = ::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    }
    // A path through a link that leads out is refused, as the device refuses a folder it
    // does not let adb into.
    if (error == EXDEV) error = EACCES;
  }
  if (error != 0) info = {};
  AppendLe32(out, id);
  AppendStatV2(out, error, info);
}

void SyncSession::List(const std::string& path, bool v2, std::string& out) {
  const auto relative = device_.Relative(path);
  UniqueFd folder;
  if (relative) folder = device_.Files().Open(*relative, O_RDONLY | O_DIRECTORY);
  if (DIR* entries = folder ? ::fdopendir(folder.Get()) : nullptr) {
    folder.Release();  // the DIR owns it now
    while (const dirent* entry = ::readdir(entries)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat info {};
      if (::fstatat(::dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (v2) {
        AppendLe32(out, kDentV2);
        AppendStatV2(out, 0, info);
        AppendLe32(out, std::uint32_t(name.size()));
        out += name;
        continue;
      }
      AppendLe32(out, kDent);
      AppendLe32(out, std::uint32_t(info.st_mode));
      AppendLe32(out, std::uint32_t(info.st_size));
      AppendLe32(out, std::uint32_t(info.st_mtime));
      AppendLe32(out, std::uint32_t(name.size()));
      out += name;
    }
    ::closedir(entries);
  }
  // DONE fills an entry's room: 16 bytes after the id in v1, 72 in v2.
  AppendLe32(out, kDone);
  out.append(v2 ? 72 : 16, '\0');
}

void SyncSession::BeginRecv(const std::string& path, std::string& out) {
  const auto relative = device_.Relative(path);
  if (!relative) return Fail(out, "permission denied");
  // O_NONBLOCK: a FIFO left in the storage must not stall the connection.
  UniqueFd file = device_.Files().Open(*relative, O_RDONLY | O_NONBLOCK);
  if (!file) return Fail(out, ErrorText(errno));
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return Fail(out, ErrorText(errno));
  if (S_ISDIR(info.st_mode)) return Fail(out, "is a directory");
  if (!S_ISREG(info.st_mode)) return Fail(out, "not a regular file");
  receiving_ = std::move(file);
  ContinueRecv(out);
}

// Reads straight into out behind 8 reserved bytes, then fills in the header once the count is
// known. With full reads, a file of kChunk + 10 bytes takes three calls: a full DATA, a DATA of
// 10, and DONE.
void SyncSession::ContinueRecv(std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + 8 + kChunk);
  ssize_t count;
  do {
    count = ::read(receiving_.Get(), out.data() + start + 8, kChunk);
  } while (count < 0 && errno == EINTR);
  // Kept because closing the file below may change errno.
  const int error = errno;
  if (count > 0) {
    out.resize(start + 8 + std::size_t(count));
    std::string header;
    AppendLe32(header, kData);
    AppendLe32(header, std::uint32_t(count));
    out.replace(start, 8, header);
    return;
  }
  out.resize(start);
  receiving_ = UniqueFd();
  if (count < 0) return Fail(out, ErrorText(error));
  AppendLe32(out, kDone);
  AppendLe32(out, 0);
}

// Splits at the last comma, since the path may hold commas itself: "a,b,33188" gives the path
// "a,b". The part after it is not used.
void SyncSession::BeginSend(const std::string& argument) {
  const std::size_t comma = argument.rfind(',');
  const std::string path = comma == std::string::npos ? argument : argument.substr(0, comma);
  // Set before anything can fail, so that the packets that follow are taken as upload data and not
  // as new requests.
  sending_ = true;
  sendFailed_ = false;
  sendError_.clear();
  temporaryName_.clear();
  const auto relative = device_.Relative(path);
  if (!relative || relative->empty()) {
    sendFailed_ = true;
    sendError_ = "couldn't create file: Permission denied";
    return;
  }
  // Missing folders are made here and stay even if the upload fails later.
  sendFolder_ = device_.Files().OpenParent(*relative, sendName_, true);
  if (!sendFolder_) {
    sendFailed_ = true;
    sendError_ = "couldn't create file: " + ErrorText(errno);
    return;
  }
  // Looking the name up first tells a name the file system cannot hold before any data
  // comes, in its own words, rather than at the rename.
  struct stat info {};
  const bool exists =
      ::fstatat(sendFolder_.Get(), sendName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) {
    sendFailed_ = true;
    sendError_ = "couldn't create file: " + ErrorText(errno);
    return;
  }
  if (exists && S_ISDIR(info.st_mode)) {
    sendFailed_ = true;
    sendError_ = "couldn't create file: Is a directory";
    return;
  }
  // A name of its own, short whatever the file's name is (a name may take all 255 bytes),
  // in the same folder so that the rename at DONE replaces the file in one step. The rename
  // replaces a link of that name too, never what it points at.
  const std::string temporary = ".sync" + std::to_string(::getpid()) + "_" +
                                std::to_string(temporaryCounter++) + ".tmp";
  sendFile_ = UniqueFd(::openat(sendFolder_.Get(), temporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!sendFile_) {
    sendFailed_ = true;
    sendError_ = "couldn't create file: " + ErrorText(errno);
    return;
  }
  // Recorded once the file exists, so AbandonSend cannot unlink a file this session did not
  // create.
  temporaryName_ = temporary;
}

// A write may take part of the data: after 60 of 100 bytes the loop goes on with the other 40.
void SyncSession::WriteSendData(std::string_view data) {
  if (sendFailed_) return;
  while (!data.empty()) {
    const ssize_t written = ::write(sendFile_.Get(), data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      sendFailed_ = true;
      sendError_ = std::string("write failed: ") + (written < 0 ? ErrorText(errno) : "no space");
      return;
    }
    data.remove_prefix(std::size_t(written));
  }
}

void SyncSession::FinishSend(std::string& out) {
  // close reports a write that failed late (a full disk on some file systems).
  if (sendFile_ && ::close(sendFile_.Release()) != 0 && !sendFailed_) {
    sendFailed_ = true;
    sendError_ = "write failed: " + ErrorText(errno);
  }
  // Renaming after the close means a late write error still leaves the old file in place.
  if (!sendFailed_ && ::renameat(sendFolder_.Get(), temporaryName_.c_str(), sendFolder_.Get(),
                                 sendName_.c_str()) != 0) {
    sendFailed_ = true;
    sendError_ = "rename failed: " + ErrorText(errno);
  }
  if (sendFailed_) {
    // Must run while sending_ is still true, or the temporary file would stay behind; sendError_
    // survives it for the reply.
    AbandonSend();
    Fail(out, sendError_);
  } else {
    AppendLe32(out, kSyncOkay);
    AppendLe32(out, 0);
  }
  sending_ = false;
  temporaryName_.clear();
  sendFolder_ = UniqueFd();
}

// Does nothing when no upload is open, so the destructor may call it at any time.
void SyncSession::AbandonSend() {
  if (!sending_) return;
  sendFile_ = UniqueFd();
  if (!temporaryName_.empty() && sendFolder_)
    ::unlinkat(sendFolder_.Get(), temporaryName_.c_str(), 0);
  temporaryName_.clear();
  sendFolder_ = UniqueFd();
  sending_ = false;
}

}  // namespace VordaSim
