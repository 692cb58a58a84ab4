// vorda-device-sim against clients that try to get out of its storage folder or to wear it
// down: paths holding a NUL, links that lead out, clients that never acknowledge what it sends,
// more connections than it has file descriptors for.

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "device.h"
#include "storage.h"
#include "support/simulated_device.h"
#include "support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using VordaTest::DeviceSimulator;
using VordaTest::ReadWholeFile;
using VordaTest::TemporaryFolder;
using VordaTest::WriteWholeFile;

std::uint32_t Id(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) | std::uint32_t(std::uint8_t(name[1])) << 8 |
         std::uint32_t(std::uint8_t(name[2])) << 16 | std::uint32_t(std::uint8_t(name[3])) << 24;
}

void Put32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}

std::uint32_t Get32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
  return value;
}

std::string Packet(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1,
                   std::string_view payload) {
  std::string out;
  Put32(out, command);
  Put32(out, arg0);
  Put32(out, arg1);
  Put32(out, std::uint32_t(payload.size()));
  Put32(out, 0);
  Put32(out, command ^ 0xffffffffu);
  out.append(payload);
  return out;
}

// One sync request: id, length, argument.
std::string SyncRequest(const char (&id)[5], std::string_view argument) {
  std::string out;
  Put32(out, Id(id));
  Put32(out, std::uint32_t(argument.size()));
  out.append(argument);
  return out;
}

// A whole SEND of these bytes to path, as adb sends it.
std::string SyncSend(std::string_view path, std::string_view bytes) {
  std::string out = SyncRequest("SEND", std::string(path) + ",33188");
  for (std::size_t at = 0; at < bytes.size(); at += 65528)
    out += SyncRequest("DATA", bytes.substr(at, 65528));
  Put32(out, Id("DONE"));
  Put32(out, 1700000000);
  return out;
}

struct Message {
  std::uint32_t command = 0;
  std::uint32_t arg0 = 0;
  std::uint32_t arg1 = 0;
  std::string payload;
};

// What one sync request was answered with.
struct SyncReply {
  std::string status;  // STAT, DONE (LIST, RECV), OKAY or FAIL (SEND, RECV)
  std::uint32_t mode = 0;
  std::uint32_t size = 0;
  std::vector<std::string> names;  // LIST
  std::string data;                // RECV
  std::string message;             // FAIL
};

enum class Kind { kStat, kList, kRecv, kSend };

// Reads the replies to requests of these kinds as their bytes arrive.
class SyncReader {
 public:
  explicit SyncReader(std::vector<Kind> kinds) : kinds_(std::move(kinds)) {}

  void Add(std::string_view bytes) {
    pending_.append(bytes);
    std::size_t at = 0;
    while (!Complete() && Step(at)) {
    }
    pending_.erase(0, at);
  }
  bool Complete() const { return replies_.size() == kinds_.size(); }
  const std::vector<SyncReply>& Replies() const { return replies_; }

 private:
  // Takes one record from pending_ at `at`; false when it has not all arrived.
  bool Step(std::size_t& at) {
    const std::string_view bytes = pending_;
    const auto has = [&](std::size_t count) { return bytes.size() - at >= count; };
    if (!has(8)) return false;
    const Kind kind = kinds_[replies_.size()];
    const std::string id(bytes.substr(at, 4));
    const std::uint32_t length = Get32(bytes, at + 4);
    if (kind == Kind::kStat) {
      if (!has(16)) return false;
      current_ = {id, Get32(bytes, at + 4), Get32(bytes, at + 8), {}, {}, {}};
      at += 16;
    } else if (kind == Kind::kList && id == "DENT") {
      if (!has(20) || !has(20 + std::size_t(Get32(bytes, at + 16)))) return false;
      current_.names.emplace_back(bytes.substr(at + 20, Get32(bytes, at + 16)));
      at += 20 + Get32(bytes, at + 16);
      return true;
    } else if (kind == Kind::kList) {
      if (!has(20)) return false;
      current_.status = id;
      at += 20;
    } else if (kind == Kind::kRecv && id == "DATA") {
      if (!has(8 + std::size_t(length))) return false;
      current_.data.append(bytes.substr(at + 8, length));
      at += 8 + length;
      return true;
    } else if (id == "FAIL") {
      if (!has(8 + std::size_t(length))) return false;
      current_.status = id;
      current_.message = bytes.substr(at + 8, length);
      at += 8 + length;
    } else {  // DONE of a RECV, OKAY of a SEND
      current_.status = id;
      at += 8;
    }
    replies_.push_back(std::move(current_));
    current_ = {};
    return true;
  }

  std::vector<Kind> kinds_;
  std::string pending_;
  SyncReply current_;
  std::vector<SyncReply> replies_;
};

// A host on the adb protocol, written for these tests: it decides when to acknowledge.
class Host {
 public:
  explicit Host(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Host() {
    if (fd_ >= 0) ::close(fd_);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool Send(const std::string& bytes) {
    return fd_ >= 0 &&
           ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }

  // The next message; nothing when the device closed the connection or none came within the
  // time (a safety net: a device that never answers fails the test instead of hanging it).
  std::optional<Message> Next(std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    for (;;) {
      if (buffer_.size() >= 24 && buffer_.size() - 24 >= Get32(buffer_, 12)) {
        const std::uint32_t length = Get32(buffer_, 12);
        Message message{Get32(buffer_, 0), Get32(buffer_, 4), Get32(buffer_, 8),
                        buffer_.substr(24, length)};
        buffer_.erase(0, 24 + length);
        return message;
      }
      pollfd ready{fd_, POLLIN, 0};
      if (fd_ < 0 || closed_ || ::poll(&ready, 1, int(wait.count())) <= 0) return std::nullopt;
      char chunk[65536];
      const ssize_t count = ::recv(fd_, chunk, sizeof chunk, 0);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        closed_ = true;
        return std::nullopt;
      }
      buffer_.append(chunk, std::size_t(count));
    }
  }

  // Whether the device closed the connection (reading whatever it still sent first); false
  // when it still holds it open after the wait.
  bool Closed() {
    while (Next()) {
    }
    return closed_;
  }

  bool Handshake() {
    if (!Send(Packet(Id("CNXN"), 0x01000001, 1024 * 1024, std::string("host::\0", 7))))
      return false;
    const auto reply = Next();
    return reply && reply->command == Id("CNXN");
  }

  // Opens a service as stream local; the device's id for it, 0 when refused.
  std::uint32_t Open(const std::string& service, std::uint32_t local) {
    if (!Send(Packet(Id("OPEN"), local, 0, service + '\0'))) return 0;
    const auto reply = Next();
    return reply && reply->command == Id("OKAY") && reply->arg1 == local ? reply->arg0 : 0;
  }

  // A shell command's whole output, each WRTE acknowledged, up to the device's CLSE.
  std::string Shell(const std::string& command, std::uint32_t local = 100) {
    const std::uint32_t remote = Open("shell:" + command, local);
    std::string output;
    while (remote != 0) {
      const auto message = Next();
      if (!message || message->command == Id("CLSE")) break;
      if (message->command == Id("WRTE")) {
        output += message->payload;
        Send(Packet(Id("OKAY"), local, remote, {}));
      }
    }
    if (remote != 0) Send(Packet(Id("CLSE"), local, remote, {}));
    return output;
  }

  // Sends request bytes on a sync stream, as many WRTEs as needed, each after the device's
  // OKAY for the one before, and acknowledges every WRTE of the device, until the replies to
  // requests of these kinds are complete and the last WRTE is acknowledged.
  std::optional<std::vector<SyncReply>> Sync(std::uint32_t local, std::uint32_t remote,
                                             const std::string& requests,
                                             const std::vector<Kind>& kinds) {
    SyncReader reader(kinds);
    std::size_t sent = 0;
    bool okayAwaited = false;
    for (;;) {
      if (!okayAwaited && sent < requests.size()) {
        const std::size_t size = std::min<std::size_t>(requests.size() - sent, 262144);
        if (!Send(Packet(Id("WRTE"), local, remote, std::string_view(requests).substr(sent, size))))
          return std::nullopt;
        sent += size;
        okayAwaited = true;
      }
      if (sent == requests.size() && !okayAwaited && reader.Complete()) return reader.Replies();
      const auto message = Next();
      if (!message || message->command == Id("CLSE")) return std::nullopt;
      if (message->command == Id("OKAY")) okayAwaited = false;
      if (message->command == Id("WRTE")) {
        reader.Add(message->payload);
        Send(Packet(Id("OKAY"), local, remote, {}));
      }
    }
  }

 private:
  int fd_ = -1;
  bool closed_ = false;
  std::string buffer_;
};

// Every file and folder under root with what it holds ("->target" for a link), left out what
// is under the folders in skip.
std::map<std::string, std::string> Snapshot(const fs::path& root,
                                            const std::vector<fs::path>& skip = {}) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    if (std::find(skip.begin(), skip.end(), path) != skip.end()) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string key = fs::relative(path, root).string();
    if (it->is_symlink())
      entries[key] = "->" + fs::read_symlink(path).string();
    else if (it->is_directory())
      entries[key] = "/";
    else
      entries[key] = ReadWholeFile(path);
  }
  return entries;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::mt19937 random(seed);
  for (auto& byte : bytes) byte = char(random());
  return bytes;
}

// ---------------------------------------------------------------------------------------------

TEST(DeviceSimHostile, PathsHoldingANulNeverLeaveTheStorage) {
  TemporaryFolder temp;
  const fs::path base = temp.Path() / "base";
  const fs::path storage = base / "storage";
  WriteWholeFile(base / "top.txt", "top");
  WriteWholeFile(base / "neighbour" / "keep.txt", "keep");
  WriteWholeFile(storage / "VordaARApp" / "a.log", "a");
  const auto before = Snapshot(base);
  DeviceSimulator simulator(storage, temp.Path() / "sim.log");
  ASSERT_NE(simulator.Port(), 0);

  Host host(simulator.Port());
  ASSERT_TRUE(host.Handshake());
  // "..<NUL>x" is not "..", but the system ends a path at the NUL, where it is.
  const std::string dots("/sdcard/..\0x", 12);
  const std::vector<std::string> shellLines = {
      "rm -r \"" + dots + "\"",
      "rm -r " + dots,
      "rm -r '/sdcard/VordaARApp/..\0x'",
      std::string("rm -r /sdcard/*\0x", 17),
      "ls \"" + dots + "\"",
  };
  for (const auto& line : shellLines) {
    SCOPED_TRACE(line);
    const std::string output = host.Shell(line);
    for (const char* name : {"top.txt", "neighbour", "storage", "VordaARApp"})
      EXPECT_EQ(output.find(name), std::string::npos) << output;
    EXPECT_EQ(Snapshot(base), before);
  }

  const std::uint32_t sync = host.Open("sync:", 1);
  ASSERT_NE(sync, 0u);
  const std::string top("/sdcard/..\0/top.txt", 19);
  const auto replies = host.Sync(
      1, sync,
      SyncRequest("LIST", std::string("/sdcard/..\0", 11)) + SyncRequest("STAT", dots) +
          SyncRequest("STAT", top) + SyncRequest("RECV", top) +
          SyncSend(std::string("/sdcard/..\0/new.txt", 19), "new") +
          SyncSend(std::string("/sdcard/VordaARApp/a.log\0x", 26), "overwritten"),
      {Kind::kList, Kind::kStat, Kind::kStat, Kind::kRecv, Kind::kSend, Kind::kSend});
  ASSERT_TRUE(replies);
  EXPECT_EQ((*replies)[0].status, "DONE");
  EXPECT_EQ((*replies)[0].names, std::vector<std::string>{});
  EXPECT_EQ((*replies)[1].mode, 0u);
  EXPECT_EQ((*replies)[2].mode, 0u);
  EXPECT_EQ((*replies)[3].status, "FAIL");
  EXPECT_EQ((*replies)[3].data, "");
  EXPECT_EQ((*replies)[4].status, "FAIL");
  EXPECT_EQ((*replies)[5].status, "FAIL");
  EXPECT_EQ(Snapshot(base), before);
  EXPECT_FALSE(simulator.Ended());
}

// The storage folder beside a folder outside it, and links from the one to the other.
struct LinkFixture {
  LinkFixture() {
    WriteWholeFile(outside / "secret.txt", "secret");
    WriteWholeFile(outside / "sub" / "deep.txt", "deep");
    WriteWholeFile(storage / "VordaARApp" / "a.log", "a");
    fs::create_directory_symlink(outside, storage / "out");        // absolute
    fs::create_directory_symlink("../outside", storage / "rel");   // relative
    fs::create_symlink(outside / "secret.txt", storage / "file.txt");
    fs::create_symlink(outside / "secret.txt", storage / "replaced.txt");
    fs::create_directory_symlink("../../outside", storage / "VordaARApp" / "up");
    fs::create_directory_symlink("VordaARApp", storage / "inside");  // stays inside
  }

  TemporaryFolder temp;
  fs::path base = temp.Path() / "base";
  fs::path storage = base / "storage";
  fs::path outside = base / "outside";
};

TEST(DeviceSimHostile, LinksLeadingOutAreNeverFollowed) {
  LinkFixture fixture;
  const auto outsideBefore = Snapshot(fixture.outside);
  DeviceSimulator simulator(fixture.storage, fixture.temp.Path() / "sim.log");
  ASSERT_NE(simulator.Port(), 0);
  Host host(simulator.Port());
  ASSERT_TRUE(host.Handshake());
  const std::uint32_t sync = host.Open("sync:", 1);
  ASSERT_NE(sync, 0u);

  // Listing: a link is listed as a link, what is behind it is not listed.
  auto replies = host.Sync(1, sync,
                           SyncRequest("LIST", "/sdcard/out") + SyncRequest("LIST", "/sdcard/rel") +
                               SyncRequest("LIST", "/sdcard/out/sub") +
                               SyncRequest("LIST", "/sdcard/VordaARApp/up") +
                               SyncRequest("LIST", "/sdcard"),
                           {Kind::kList, Kind::kList, Kind::kList, Kind::kList, Kind::kList});
  ASSERT_TRUE(replies);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ((*replies)[i].names, std::vector<std::string>{});
  std::vector<std::string> listed = (*replies)[4].names;
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"VordaARApp", "file.txt", "inside", "out", "rel",
                                              "replaced.txt"}));

  // Reading and stating: nothing of the files outside comes back.
  replies = host.Sync(1, sync,
                      SyncRequest("RECV", "/sdcard/file.txt") +
                          SyncRequest("RECV", "/sdcard/out/secret.txt") +
                          SyncRequest("RECV", "/sdcard/rel/sub/deep.txt") +
                          SyncRequest("RECV", "/sdcard/VordaARApp/up/secret.txt") +
                          SyncRequest("STAT", "/sdcard/out/secret.txt") +
                          SyncRequest("STAT", "/sdcard/file.txt"),
                      {Kind::kRecv, Kind::kRecv, Kind::kRecv, Kind::kRecv, Kind::kStat,
                       Kind::kStat});
  ASSERT_TRUE(replies);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*replies)[i].status, "FAIL");
    EXPECT_EQ((*replies)[i].data, "");
  }
  EXPECT_EQ((*replies)[4].mode, 0u);
  EXPECT_TRUE(S_ISLNK((*replies)[5].mode)) << "the link itself, not the file it points at";

  // Writing: nothing is created outside; a file sent onto a link replaces the link.
  replies = host.Sync(1, sync,
                      SyncSend("/sdcard/out/new.txt", "new") +
                          SyncSend("/sdcard/rel/made/new.txt", "new") +
                          SyncSend("/sdcard/out/secret.txt", "overwritten") +
                          SyncSend("/sdcard/replaced.txt", "sent"),
                      {Kind::kSend, Kind::kSend, Kind::kSend, Kind::kSend});
  ASSERT_TRUE(replies);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*replies)[i].status, "FAIL");
    EXPECT_EQ((*replies)[i].message, "couldn't create file: Permission denied");
  }
  EXPECT_EQ((*replies)[3].status, "OKAY");
  EXPECT_FALSE(fs::is_symlink(fixture.storage / "replaced.txt"));
  EXPECT_EQ(ReadWholeFile(fixture.storage / "replaced.txt"), "sent");
  EXPECT_EQ(Snapshot(fixture.outside), outsideBefore);

  // The shell: ls shows a link as itself, rm removes the link and nothing behind it.
  struct ShellCase {
    std::string command;
    std::string output;
    std::vector<std::string> gone;  // storage entries removed by it
  };
  const std::vector<ShellCase> cases = {
      {"ls /sdcard/out", "/sdcard/out\n", {}},
      {"ls /sdcard/rel/sub", "ls: /sdcard/rel/sub: No such file or directory\n", {}},
      {"ls /sdcard/out/*.txt", "ls: /sdcard/out/*.txt: No such file or directory\n", {}},
      {"rm /sdcard/out/secret.txt", "rm: /sdcard/out/secret.txt: Permission denied\n", {}},
      {"rm -r /sdcard/rel/sub", "rm: /sdcard/rel/sub: Permission denied\n", {}},
      {"rm /sdcard/file.txt", "", {"file.txt"}},
      {"rm -r /sdcard/out", "", {"out"}},
      {"rm /sdcard/rel", "", {"rel"}},
      {"rm -r /sdcard/VordaARApp", "", {"VordaARApp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(host.Shell(c.command), c.output);
    for (const auto& name : c.gone)
      EXPECT_FALSE(fs::exists(fs::symlink_status(fixture.storage / name))) << name;
    EXPECT_EQ(Snapshot(fixture.outside), outsideBefore);
  }
  // The link into the removed folder is not in it: it stays, leading nowhere now.
  EXPECT_TRUE(fs::is_symlink(fixture.storage / "inside"));
  EXPECT_FALSE(simulator.Ended());
}

// The same rules inside the simulator, for both ways of resolving: openat2 beneath the
// folder where the kernel has it, part by part with O_NOFOLLOW where it does not.
TEST(DeviceSimHostile, ResolvingNeverEndsOutsideTheStorage) {
  LinkFixture fixture;
  const auto outsideBefore = Snapshot(fixture.outside);
  const fs::path real = fs::canonical(fixture.storage);
  using Resolver = VordaSim::StorageRoot::Resolver;
  struct Case {
    std::string path;
    std::string beneath;  // where it opens with openat2, relative to the storage; or "refused"
    std::string walking;  // the same part by part
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"VordaARApp/a.log", "VordaARApp/a.log", "VordaARApp/a.log"},
      {"inside/a.log", "VordaARApp/a.log", "refused"},
      {"out", "refused", "refused"},
      {"out/secret.txt", "refused", "refused"},
      {"rel/sub", "refused", "refused"},
      {"file.txt", "refused", "refused"},
      {"VordaARApp/up/secret.txt", "refused", "refused"},
  };
  for (const Resolver resolver : {Resolver::kBeneath, Resolver::kWalk}) {
    VordaSim::StorageRoot root(fixture.storage);
    ASSERT_TRUE(root.Valid());
    if (!root.SetMode(resolver)) {
      ADD_FAILURE() << "this kernel has no openat2 beneath a folder";
      continue;
    }
    for (const auto& c : cases) {
      SCOPED_TRACE((resolver == Resolver::kBeneath ? "openat2 " : "walking ") + c.path);
      const std::string& expected = resolver == Resolver::kBeneath ? c.beneath : c.walking;
      for (const int flags : {O_PATH, O_RDONLY}) {
        errno = 0;
        const VordaSim::UniqueFd fd = root.Open(c.path, flags);
        if (expected == "refused") {
          EXPECT_FALSE(fd);
          EXPECT_EQ(errno, EXDEV);
          continue;
        }
        ASSERT_TRUE(fd) << std::strerror(errno);
        EXPECT_EQ(fs::read_symlink("/proc/self/fd/" + std::to_string(fd.Get())),
                  expected.empty() ? real : real / expected);
      }
    }
    // Folders made on the way to a new file are made inside or not at all.
    for (const std::string path : {"out/made/x.txt", "rel/made/x.txt", "file.txt/made/x.txt"}) {
      SCOPED_TRACE(path);
      std::string name;
      EXPECT_FALSE(root.OpenParent(path, name, true));
    }
    std::string name;
    const VordaSim::UniqueFd made = root.OpenParent("new/deeper/x.txt", name, true);
    EXPECT_TRUE(made);
    EXPECT_EQ(name, "x.txt");
    EXPECT_TRUE(fs::is_directory(fixture.storage / "new" / "deeper"));
    fs::remove_all(fixture.storage / "new");
    EXPECT_EQ(Snapshot(fixture.outside), outsideBefore);
  }
}

TEST(DeviceSimHostile, DevicePathsBecomePathsInsideTheStorage) {
  TemporaryFolder temp;
  VordaSim::Device device(temp.Path(), "/sdcard", "");
  struct Case {
    std::string devicePath;
    std::optional<std::string> relative;
  };
  const std::vector<Case> cases = {
      {"/sdcard", ""},
      {"/sdcard/", ""},
      {"/sdcard/a//b/./c", "a/b/c"},
      {"/sdcard/a/../b", "b"},
      {"/data/local/tmp/x.apk", "x.apk"},
      {"/sdcard/..", std::nullopt},
      {"/sdcard/a/../..", std::nullopt},
      {std::string("/sdcard/..\0x", 12), std::nullopt},
      {std::string("/sdcard/a\0", 10), std::nullopt},
      {std::string("/sdcard\0/a", 10), std::nullopt},
      {"/sdcardx/a", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"sdcard/a", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.devicePath);
    EXPECT_EQ(device.Relative(c.devicePath), c.relative);
  }
}

// ---------------------------------------------------------------------------------------------

TEST(DeviceSimHostile, AClientThatDoesNotAcknowledgeHoldsUpOnlyItself) {
  TemporaryFolder temp;
  const fs::path storage = temp.Path() / "storage";
  // Many times the largest packet, so that a device reading it whole would show it.
  const std::string big = RandomBytes(8 * 1024 * 1024 + 12345, 11);
  WriteWholeFile(storage / "big.bin", big);
  WriteWholeFile(storage / "small.txt", "small");
  DeviceSimulator simulator(storage, temp.Path() / "sim.log");
  ASSERT_NE(simulator.Port(), 0);

  Host slow(simulator.Port());
  ASSERT_TRUE(slow.Handshake());
  const std::uint32_t sync = slow.Open("sync:", 1);
  ASSERT_NE(sync, 0u);
  // Two pulls of the big file and a STAT in one packet, and then nothing acknowledged.
  const std::string requests = SyncRequest("RECV", "/sdcard/big.bin") +
                               SyncRequest("RECV", "/sdcard/big.bin") +
                               SyncRequest("STAT", "/sdcard/small.txt");
  ASSERT_TRUE(slow.Send(Packet(Id("WRTE"), 1, sync, requests)));
  SyncReader reader({Kind::kRecv, Kind::kRecv, Kind::kStat});
  std::optional<Message> first = slow.Next();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->command, Id("WRTE")) << "data comes before the requests are acknowledged";
  reader.Add(first->payload);
  EXPECT_LE(first->payload.size(), 262144u);
  // Unacknowledged, the stream stays still.
  EXPECT_FALSE(slow.Next(std::chrono::milliseconds(300)));

  // Meanwhile another connection is served in full.
  {
    Host other(simulator.Port());
    ASSERT_TRUE(other.Handshake());
    EXPECT_EQ(other.Shell("echo still here"), "still here\n");
    const std::uint32_t otherSync = other.Open("sync:", 7);
    ASSERT_NE(otherSync, 0u);
    const auto replies = other.Sync(7, otherSync, SyncRequest("RECV", "/sdcard/big.bin"),
                                    {Kind::kRecv});
    ASSERT_TRUE(replies);
    EXPECT_EQ((*replies)[0].status, "DONE");
    EXPECT_TRUE((*replies)[0].data == big) << "the other pull differs from the file";
  }

  // Acknowledged at last, one packet at a time, everything arrives whole, and then the
  // packet that held the requests is acknowledged too.
  ASSERT_TRUE(slow.Send(Packet(Id("OKAY"), 1, sync, {})));
  bool requestsAcknowledged = false;
  while (!reader.Complete() || !requestsAcknowledged) {
    const auto message = slow.Next();
    ASSERT_TRUE(message) << "the pulls stopped after " << reader.Replies().size() << " replies";
    if (message->command == Id("OKAY")) requestsAcknowledged = true;
    if (message->command == Id("WRTE")) {
      reader.Add(message->payload);
      ASSERT_TRUE(slow.Send(Packet(Id("OKAY"), 1, sync, {})));
    }
  }
  const std::vector<SyncReply>& replies = reader.Replies();
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(replies[i].status, "DONE");
    EXPECT_TRUE(replies[i].data == big) << "pull " << i << " differs from the file";
  }
  EXPECT_EQ(replies[2].size, 5u);

  // A host that sends again before its packet is acknowledged is not adb keeping to its flow
  // control: its connection goes, and the device serves the next one.
  Host pushy(simulator.Port());
  ASSERT_TRUE(pushy.Handshake());
  const std::uint32_t pushySync = pushy.Open("sync:", 3);
  ASSERT_NE(pushySync, 0u);
  std::string flood;
  for (int i = 0; i < 64; ++i)
    flood += Packet(Id("WRTE"), 3, pushySync, SyncRequest("RECV", "/sdcard/big.bin"));
  pushy.Send(flood);
  EXPECT_TRUE(pushy.Closed());
  Host after(simulator.Port());
  ASSERT_TRUE(after.Handshake());
  EXPECT_EQ(after.Shell("echo x"), "x\n");
  EXPECT_FALSE(simulator.Ended());
}

// What /proc tells of a process's resident memory now, in bytes; 0 when it cannot be read.
std::size_t ResidentBytes(int pid) {
  const std::string status = ReadWholeFile(fs::path("/proc") / std::to_string(pid) / "status");
  const std::size_t at = status.find("\nVmRSS:");
  return at == std::string::npos ? 0 : std::size_t(std::strtoull(status.c_str() + at + 8, nullptr, 10)) * 1024;
}

std::string FrameName(int number) {
  char name[64];
  std::snprintf(name, sizeof name, "frame_%06d_of_a_recording.jpg", number);
  return name;
}

// A folder of 603 files, as a recording's frames; what `ls /sdcard/NAME/*` says of it.
std::string SeedFrames(const fs::path& storage, const std::string& name) {
  std::string listing;
  for (int i = 0; i < 603; ++i) {
    WriteWholeFile(storage / name / FrameName(i), "");
    listing += "/sdcard/" + name + "/" + FrameName(i) + "\n";
  }
  return listing;
}

TEST(DeviceSimHostile, AShellCommandsOutputIsMadeOnlyAsTheClientTakesIt) {
  TemporaryFolder temp;
  const fs::path storage = temp.Path() / "storage";
  const std::string listing = SeedFrames(storage, "d");
  DeviceSimulator simulator(storage, temp.Path() / "sim.log");
  ASSERT_NE(simulator.Port(), 0);

  // A command line of most of a packet naming the 603 files 8000 times over: about 200 MB of
  // output, which a device that made it whole would hold until the client took it.
  std::string command = "ls";
  constexpr std::size_t kGlobs = 8000;
  for (std::size_t i = 0; i < kGlobs; ++i) command += " /sdcard/d/*";
  const std::size_t outputSize = kGlobs * listing.size();
  ASSERT_GT(outputSize, std::size_t(150) << 20);

  Host slow(simulator.Port());
  ASSERT_TRUE(slow.Handshake());
  const std::size_t before = ResidentBytes(simulator.Pid());
  ASSERT_GT(before, 0u);
  const std::uint32_t shell = slow.Open("shell:" + command, 1);
  ASSERT_NE(shell, 0u);
  // The output received so far is the listing over and over, from its start.
  std::size_t received = 0;
  const auto take = [&](const std::string& payload) {
    for (std::size_t i = 0; i < payload.size(); ++i, ++received)
      if (payload[i] != listing[received % listing.size()]) return false;
    return true;
  };
  // What the device holds for the stream stays at about a packet, far less than the output,
  // while it makes the first packet and while it waits, unacknowledged, after it. (Measured
  // before the device has freed much: the sanitizers keep freed memory a while, so later on
  // the resident size tells less.)
  constexpr std::size_t kBound = std::size_t(32) << 20;
  std::size_t most = before;
  const auto held = [&] {
    most = std::max(most, ResidentBytes(simulator.Pid()));
    return most - before;
  };
  std::optional<Message> first;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!first && held() < kBound && std::chrono::steady_clock::now() < deadline)
    first = slow.Next(std::chrono::milliseconds(100));
  EXPECT_LT(held(), kBound) << "resident memory went from " << before << " to " << most
                            << " bytes for a command of " << outputSize << " bytes of output";
  ASSERT_TRUE(first);
  ASSERT_EQ(first->command, Id("WRTE"));
  EXPECT_LE(first->payload.size(), 262144u);
  EXPECT_TRUE(take(first->payload)) << "the output differs at byte " << received;
  EXPECT_FALSE(slow.Next(std::chrono::milliseconds(300))) << "data came unacknowledged";
  EXPECT_LT(held(), kBound) << "resident memory went from " << before << " to " << most
                            << " bytes for a command of " << outputSize << " bytes of output";

  // Acknowledged, the output goes on where it stopped.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(slow.Send(Packet(Id("OKAY"), 1, shell, {})));
    const auto next = slow.Next();
    ASSERT_TRUE(next);
    ASSERT_EQ(next->command, Id("WRTE"));
    EXPECT_TRUE(take(next->payload)) << "the output differs at byte " << received;
  }
  EXPECT_EQ(received % 262144, 0u) << "every packet but the last is full";

  // The client gives up on it: the device drops the rest and serves on.
  ASSERT_TRUE(slow.Send(Packet(Id("CLSE"), 1, shell, {})));
  Host other(simulator.Port());
  ASSERT_TRUE(other.Handshake());
  EXPECT_EQ(other.Shell("echo still here"), "still here\n");
  EXPECT_FALSE(simulator.Ended());
}

TEST(DeviceSimHostile, ShellOutputOfManyPacketsArrivesWholeAndInOrder) {
  TemporaryFolder temp;
  const fs::path storage = temp.Path() / "storage";
  const std::string listing = SeedFrames(storage, "d");
  std::string names;  // what `ls /sdcard/d` says: the names alone
  for (int i = 0; i < 603; ++i) names += FrameName(i) + "\n";
  for (int i = 0; i < 603; ++i) fs::create_directories(storage / "f" / ("sub" + std::to_string(i)));
  WriteWholeFile(storage / "r" / "a.txt", "a");
  WriteWholeFile(storage / "r" / "b.txt", "b");
  fs::create_directories(storage / "r" / "sub");
  DeviceSimulator simulator(storage, temp.Path() / "sim.log");
  ASSERT_NE(simulator.Port(), 0);
  Host host(simulator.Port());
  ASSERT_TRUE(host.Handshake());

  // ls: globs, folders, files, options and names that are not there, many packets of it.
  std::string command = "ls";
  std::string expected;
  for (int i = 0; i < 30; ++i) {
    command += " /sdcard/d/* /sdcard/none/*.jpg -l /sdcard/d /sdcard/d/frame_000007_of_a_recording.jpg /sdcard/gone";
    expected += listing + "ls: /sdcard/none/*.jpg: No such file or directory\n" + names +
                "/sdcard/d/frame_000007_of_a_recording.jpg\n" +
                "ls: /sdcard/gone: No such file or directory\n";
  }
  ASSERT_GT(expected.size(), 4u * 262144);
  const std::string output = host.Shell(command);
  EXPECT_EQ(output.size(), expected.size());
  EXPECT_TRUE(output == expected) << "the ls output differs";

  // rm: the globs are all expanded before anything is removed, whatever the output's length.
  std::vector<std::string> sorted;
  for (int i = 0; i < 603; ++i) sorted.push_back("sub" + std::to_string(i));
  std::sort(sorted.begin(), sorted.end());
  command = "rm";
  expected.clear();
  for (int i = 0; i < 40; ++i) {
    command += " /sdcard/f/*";
    for (const auto& name : sorted) expected += "rm: /sdcard/f/" + name + ": Is a directory\n";
  }
  ASSERT_GT(expected.size(), 2u * 262144);
  EXPECT_TRUE(host.Shell(command, 101) == expected) << "the rm output differs";
  EXPECT_EQ(host.Shell("rm /sdcard/r/* /sdcard/r/* /sdcard/r/*.txt", 102),
            "rm: /sdcard/r/sub: Is a directory\n"
            "rm: /sdcard/r/a.txt: No such file or directory\n"
            "rm: /sdcard/r/b.txt: No such file or directory\n"
            "rm: /sdcard/r/sub: Is a directory\n"
            "rm: /sdcard/r/a.txt: No such file or directory\n"
            "rm: /sdcard/r/b.txt: No such file or directory\n");
  EXPECT_FALSE(fs::exists(storage / "r" / "a.txt"));
  EXPECT_TRUE(fs::exists(storage / "r" / "sub"));
  // Options count wherever they stand.
  EXPECT_EQ(host.Shell("rm /sdcard/r/* -r", 103), "");
  EXPECT_FALSE(fs::exists(storage / "r" / "sub"));
  EXPECT_EQ(std::distance(fs::directory_iterator(storage / "f"), fs::directory_iterator()), 603);
}

// vorda-device-sim started here rather than through DeviceSimulator, so that a limit on its
// open files can be set before it runs. Ended (SIGTERM) when this goes.
class LimitedSimulator {
 public:
  LimitedSimulator(const fs::path& storage, std::optional<rlim_t> openFiles) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> arguments = {VORDA_DEVICE_SIM, "--storage",  storage.string(),
                                          "--port",         "0",          "--exit-with-parent"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      // Only what the simulator opens itself counts against its limit.
      ::close_range(3, ~0u, 0);
      if (openFiles) {
        const rlimit limit{*openFiles, *openFiles};
        ::setrlimit(RLIMIT_NOFILE, &limit);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    output_ = out[0];
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{output_, POLLIN, 0};
      if (::poll(&ready, 1, 1000) <= 0) continue;
      char chunk[256];
      const ssize_t count = ::read(output_, chunk, sizeof chunk);
      if (count <= 0) break;
      text.append(chunk, std::size_t(count));
    }
    unsigned port = 0;
    if (std::sscanf(text.c_str(), "port %u", &port) == 1) port_ = std::uint16_t(port);
  }
  ~LimitedSimulator() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }
  LimitedSimulator(const LimitedSimulator&) = delete;
  LimitedSimulator& operator=(const LimitedSimulator&) = delete;

  std::uint16_t Port() const { return port_; }
  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::uint16_t port_ = 0;
};

TEST(DeviceSimHostile, RefusesConnectionsItCannotServeAndServesAgainAfter) {
  struct Case {
    const char* name;
    std::optional<rlim_t> openFiles;
  };
  const std::vector<Case> cases = {
      {"out of file descriptors", 24},
      {"more connections than it takes", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder temp;
    WriteWholeFile(temp.Path() / "storage" / "small.txt", "small");
    LimitedSimulator simulator(temp.Path() / "storage", c.openFiles);
    ASSERT_NE(simulator.Port(), 0);

    std::vector<std::unique_ptr<Host>> served;
    bool refused = false;
    while (!refused && served.size() < 200) {
      auto host = std::make_unique<Host>(simulator.Port());
      if (host->Handshake()) {
        served.push_back(std::move(host));
      } else {
        refused = true;
        EXPECT_TRUE(host->Closed()) << "a connection it cannot serve is left waiting";
      }
    }
    EXPECT_TRUE(refused) << served.size() << " connections served";
    ASSERT_FALSE(served.empty());
    // The connections it holds are still served while it turns others away.
    EXPECT_EQ(served.front()->Shell("echo busy"), "busy\n");
    EXPECT_EQ(served.back()->Shell("echo busy"), "busy\n");

    // Once they are gone it serves again, files included (their threads end a moment after
    // the connections close).
    served.clear();
    bool again = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!again && std::chrono::steady_clock::now() < deadline) {
      Host host(simulator.Port());
      const std::uint32_t sync = host.Handshake() ? host.Open("sync:", 1) : 0;
      const auto replies =
          sync ? host.Sync(1, sync, SyncRequest("RECV", "/sdcard/small.txt"), {Kind::kRecv})
               : std::nullopt;
      again = replies && (*replies)[0].data == "small";
      if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(again);
    EXPECT_TRUE(simulator.Running());
  }
}

}  // namespace
