// vorda-device-sim: malformed input over TCP, and the real adb against it on a private server:
// one device, several on one server, one that never accepts the computer's key, one that goes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bridge/adb_failure.h"
#include "bridge/device_file_sizes.h"
#include "platform/process.h"
#include "support/simulated_device.h"
#include "support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using Vorda::Platform::RunTool;
using VordaTest::AdbServer;
using VordaTest::DeviceSimulator;
using VordaTest::DeviceTracker;
using VordaTest::EnvironmentGuard;
using VordaTest::FreeLoopbackPort;
using VordaTest::ReadWholeFile;
using VordaTest::SimulatedDevice;
using VordaTest::TemporaryFolder;
using VordaTest::WriteWholeFile;

const std::string kAdb = VordaTest::FindOnPath("adb").string();
const std::string kFeatures = "features=shell_v2,cmd,abb_exec,stat_v2,ls_v2,fixed_push_mkdir";
const std::string kBanner =
    "device::ro.product.name=vorda_sim;ro.product.model=VordaSim;ro.product.device=vorda_sim;" +
    kFeatures;

// The two kinds of device: one of today, which names its features, and one from before
// Android 7 (--legacy), which names none.
struct DeviceKind {
  const char* name;
  std::vector<std::string> arguments;
  bool legacy;
};
const std::vector<DeviceKind> kKinds = {{"modern", {}, false}, {"legacy", {"--legacy"}, true}};

// Packs four letters into a number with the first letter in the lowest byte, so "CNXN" gives
// 0x4e584e43 and goes out on the wire as the letters in reading order. The array reference takes
// exactly four characters and the terminating NUL; a name of another length does not compile.
std::uint32_t Command(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) | std::uint32_t(std::uint8_t(name[1])) << 8 |
         std::uint32_t(std::uint8_t(name[2])) << 16 | std::uint32_t(std::uint8_t(name[3])) << 24;
}

// Appends the value lowest byte first whatever the host's byte order: 4096 becomes 00 10 00 00.
void Put32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}

// The inverse of Put32. There is no bounds check, so callers first make sure that at + 4 bytes are
// there.
std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // The cast to an unsigned byte matters where char is signed: a byte of 0xff would otherwise
  // widen to 0xffffffff and overwrite the higher bytes already gathered.
  for (int i = 3; i >= 0; --i) value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
  return value;
}

// A header with a chosen length and magic, followed by the payload given.
std::string Packet(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1,
                   const std::string& payload, std::optional<std::uint32_t> length = {},
                   std::optional<std::uint32_t> magic = {}) {
  std::string out;
  Put32(out, command);
  Put32(out, arg0);
  Put32(out, arg1);
  // A length given by the caller may contradict the payload; the malformed cases use that to
  // announce 100 bytes and send 6.
  Put32(out, length.value_or(std::uint32_t(payload.size())));
  // The checksum field. Both sides may leave it unchecked from protocol version 0x01000001 on,
  // which is the version HostConnect announces.
  Put32(out, 0);
  // A valid magic is the command with all its bits flipped, which is also what Replies checks on
  // the way back.
  Put32(out, magic.value_or(command ^ 0xffffffffu));
  return out + payload;
}

std::string HostConnect() {
  // The explicit count of 16 keeps the trailing NUL in the payload: the visible text is 15
  // characters, and a string built from the literal alone would stop before the NUL. The 1 MiB is
  // the largest payload this side offers to take.
  return Packet(Command("CNXN"), 0x01000001, 1024 * 1024, std::string("host::features=\0", 16));
}

// Opens a blocking connection to a simulator on the loopback address. The caller owns the
// descriptor and closes it; -1 means that nothing accepted the connection.
int Connect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  // A safety net so that a simulator that never answers fails the test instead of hanging.
  timeval limit{30, 0};
  // After 30 seconds without data recv fails instead of blocking on, and ReadUntilClosed then
  // returns false, which its callers see as a connection that was not closed.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

// MSG_NOSIGNAL turns a write to a connection the simulator has already dropped into an error
// return; without it SIGPIPE would end the whole test program. A partial send counts as failure
// too.
bool SendAll(int fd, const std::string& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// Reads until the peer closes (returns true) or count bytes arrived (returns false).
bool ReadUntilClosed(int fd, std::string& received, std::size_t count) {
  char buffer[4096];
  // The count is checked between reads, so received can end up longer than count when more bytes
  // arrive in the same read. Callers that expect an exact size compare it afterwards and so notice
  // surplus bytes.
  while (received.size() < count) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // A reset counts as a close: TCP sends one instead of an orderly end when the peer closes
    // while bytes it has not read are still waiting, as can happen after a malformed packet.
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0) return false;
    received.append(buffer, std::size_t(n));
  }
  return false;
}

// One simulator serves all the cases. Each bad connection is followed by a good handshake on a new
// one, so a case that brought the simulator down or left it stuck is caught right there, under
// that case's name.
TEST(DeviceSim, DropsMalformedConnectionsAndKeepsServing) {
  TemporaryFolder temp;
  DeviceSimulator simulator(temp.Path() / "storage", temp.Path() / "sim.log");
  ASSERT_NE(simulator.Port(), 0) << "the simulator did not print its port";

  struct Case {
    const char* name;
    std::string bytes;
    bool closeWriting;  // the test ends its side after the bytes
  };
  const std::string connect = HostConnect();
  // The first three are wrong as soon as the header is read, so the simulator must close by
  // itself. 262145 is one more than the 262144 it announces as its limit. The last two are merely
  // incomplete, 10 of 24 header bytes and 6 of 100 payload bytes, and can be judged only once the
  // sender stops.
  const std::vector<Case> cases = {
      {"wrong magic", Packet(Command("CNXN"), 0x01000001, 4096, "host::", {}, 0x12345678), false},
      {"length over maxdata", Packet(Command("WRTE"), 1, 1, "", 262145), false},
      {"unknown command", Packet(Command("XXXX"), 0, 0, ""), false},
      {"truncated header", connect.substr(0, 10), true},
      {"payload cut short", Packet(Command("OPEN"), 1, 0, "shell:", 100), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = Connect(simulator.Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, c.bytes));
    // Ends the writing direction alone. The socket must stay readable, or the test could not see
    // the simulator close its side.
    if (c.closeWriting) ::shutdown(fd, SHUT_WR);
    std::string received;
    EXPECT_TRUE(ReadUntilClosed(fd, received, 1 << 20)) << "connection was not dropped";
    // The drop must be silent: no reply may go out before the close.
    EXPECT_EQ(received, "");
    ::close(fd);

    // A fresh, correct handshake is still answered.
    const int fresh = Connect(simulator.Port());
    ASSERT_GE(fresh, 0);
    ASSERT_TRUE(SendAll(fresh, connect));
    std::string reply;
    // The return value is of no use here because the simulator keeps a good connection open; the
    // read ends when the 24 header bytes and the banner are in, and the size is checked below.
    ReadUntilClosed(fresh, reply, 24 + kBanner.size());
    ::close(fresh);
    // Must be fatal, since Get32 and substr below read at fixed offsets and a short reply would
    // take them past the end.
    ASSERT_EQ(reply.size(), 24 + kBanner.size());
    EXPECT_EQ(Get32(reply, 0), Command("CNXN"));
    EXPECT_EQ(Get32(reply, 4), 0x01000001u);
    // The simulator answers with its own limit of 256 KiB, not with the 1 MiB the host offered.
    EXPECT_EQ(Get32(reply, 8), 262144u);
    EXPECT_EQ(Get32(reply, 12), kBanner.size());
    EXPECT_EQ(Get32(reply, 20), Command("CNXN") ^ 0xffffffffu);
    EXPECT_EQ(reply.substr(24), kBanner);
  }
  EXPECT_FALSE(simulator.Ended());
}

// Stops the private adb server when the test ends, pass or fail.
struct AdbServerGuard {
  // Finds the server through ANDROID_ADB_SERVER_PORT, so the guard has to be declared after the
  // EnvironmentGuard that sets it. Locals are destroyed in reverse order, and kill-server thus
  // runs while the private port is still in force and leaves a developer's own server alone.
  ~AdbServerGuard() { RunTool({kAdb, "kill-server"}); }
};

// Returns what adb printed on standard output and drops the exit status, so a failing command
// shows up as text that differs from the expected one. Use AdbSucceeds where the status is what
// counts.
std::string Adb(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kAdb};
  argv.insert(argv.end(), args.begin(), args.end());
  Vorda::Platform::RunOptions options;
  options.captureOutput = true;
  return RunTool(argv, options).output;
}

// Whether adb did what it was asked; on failure the assertion shows what it said.
testing::AssertionResult AdbSucceeds(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kAdb};
  argv.insert(argv.end(), args.begin(), args.end());
  const Vorda::Platform::ToolResult result = RunTool(argv);
  if (result.Succeeded()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "exit " << result.exitStatus << ", signal "
                                     << result.signal << ": " << result.errorTail;
}

TEST(DeviceSim, RealAdbShellPushPull) {
  if (kAdb.empty()) GTEST_SKIP() << "adb is not installed";
  for (const DeviceKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TemporaryFolder temp;
    const fs::path storage = temp.Path() / "storage";
    const fs::path home = temp.Path() / "home";
    fs::create_directories(home);

    EnvironmentGuard environment;
    environment.Set("ANDROID_ADB_SERVER_PORT", std::to_string(FreeLoopbackPort()));
    environment.Set("HOME", home.string());
    environment.Set("TMPDIR", home.string());
    DeviceSimulator simulator(storage, temp.Path() / "sim.log", kind.arguments);
    ASSERT_NE(simulator.Port(), 0);
    AdbServerGuard server;
    ASSERT_TRUE(AdbSucceeds({"start-server"}));

    const std::string serial = "127.0.0.1:" + std::to_string(simulator.Port());
    EXPECT_EQ(Adb({"connect", serial}), "connected to " + serial + "\n");
    EXPECT_NE(Adb({"devices"}).find(serial + "\tdevice\n"), std::string::npos);

    EXPECT_EQ(Adb({"-s", serial, "shell", "echo $EXTERNAL_STORAGE"}), "/sdcard\n");

    // Push and pull back a file larger than one packet and one sync chunk.
    std::string content(300000, '\0');
    std::mt19937 random(7);
    for (auto& c : content) c = char(random());
    const fs::path local = temp.Path() / "local.bin";
    std::ofstream(local, std::ios::binary) << content;
    const fs::path back = temp.Path() / "back.bin";
    EXPECT_TRUE(AdbSucceeds({"-s", serial, "push", local.string(), "/sdcard/VordaARApp/a.log"}));
    EXPECT_TRUE(AdbSucceeds({"-s", serial, "push", local.string(), "/sdcard/VordaARApp/x y.log"}));
    EXPECT_TRUE(AdbSucceeds({"-s", serial, "push", local.string(), "/sdcard/VordaARApp/b.txt"}));
    EXPECT_EQ(ReadWholeFile(storage / "VordaARApp" / "a.log"), content);
    EXPECT_TRUE(AdbSucceeds({"-s", serial, "pull", "/sdcard/VordaARApp/a.log", back.string()}));
    EXPECT_EQ(ReadWholeFile(back), content);

    // What a command prints on each stream and its exit status, as the shell protocol carries
    // them; the legacy shell service mixes the two streams and tells no status (adb exits 0).
    struct ShellCase {
      std::string command;
      std::string output;
      std::string error = {};
      int status = 0;
    };
    const std::vector<ShellCase> cases = {
        // The program's own question for the sizes of a record's files: a line a path, in turn.
        {Vorda::FileSizesCommand({"/sdcard/VordaARApp/a.log", "/sdcard/VordaARApp/x y.log",
                                  "/sdcard/VordaARApp/none.log", "/sdcard/VordaARApp",
                                  "/sdcard/../etc/passwd"}),
         "300000\n300000\n-\n-\n-\n"},
        {"ls /sdcard/VordaARApp/*.log", "/sdcard/VordaARApp/a.log\n/sdcard/VordaARApp/x y.log\n"},
        {"ls /sdcard/VordaARApp/*.mp4", "",
         "ls: /sdcard/VordaARApp/*.mp4: No such file or directory\n", 1},
        {"ls /sdcard/../etc", "", "ls: /sdcard/../etc: No such file or directory\n", 1},
        {"ls /sdcard/VordaARApp/a.log /sdcard/none", "/sdcard/VordaARApp/a.log\n",
         "ls: /sdcard/none: No such file or directory\n", 1},
        {"rm \"/sdcard/VordaARApp/x y.log\"", ""},
        {"rm -f /sdcard/VordaARApp/none.log", ""},
        {"rm /sdcard/VordaARApp/none.log", "",
         "rm: /sdcard/VordaARApp/none.log: No such file or directory\n", 1},
        {"ls '/sdcard/VordaARApp/'*.log </dev/null", "/sdcard/VordaARApp/a.log\n"},
        {"rm /sdcard/VordaARApp", "", "rm: /sdcard/VordaARApp: Is a directory\n", 1},
        {"mkdir /sdcard/new", "", "/system/bin/sh: mkdir: not found\n", 127},
        {"echo 'open", "", "/system/bin/sh: syntax error: unterminated quoted string\n", 1},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.command);
      Vorda::Platform::RunOptions options;
      options.captureOutput = true;
      const Vorda::Platform::ToolResult result =
          RunTool({kAdb, "-s", serial, "shell", c.command}, options);
      if (kind.legacy) {
        EXPECT_EQ(result.output, c.output + c.error);
        EXPECT_EQ(result.exitStatus, 0);
      } else {
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.errorTail, c.error);
        EXPECT_EQ(result.exitStatus, c.status);
      }
    }
    EXPECT_FALSE(fs::exists(storage / "VordaARApp" / "x y.log"));

    // A path that climbs out of the storage folder never reaches the host.
    EXPECT_FALSE(AdbSucceeds({"-s", serial, "push", local.string(), "/sdcard/../escaped.bin"}));
    EXPECT_FALSE(fs::exists(temp.Path() / "escaped.bin"));

    EXPECT_EQ(Adb({"-s", serial, "shell", "rm -r \"/sdcard/VordaARApp\""}), "");
    EXPECT_FALSE(fs::exists(storage / "VordaARApp"));
  }
}

// What the program has to read a refused uninstall from: adb passes the package manager's
// "Failure [...]" on on standard output; with a legacy device it ends with exit status 0, with
// one that speaks the shell protocol adb ends with the command's status, 1.
TEST(DeviceSim, RealAdbEndsWellWhenThePackageManagerRefuses) {
  if (kAdb.empty()) GTEST_SKIP() << "adb is not installed";
  for (const DeviceKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TemporaryFolder temp;
    const fs::path home = temp.Path() / "home";
    fs::create_directories(home);
    EnvironmentGuard environment;
    environment.Set("ANDROID_ADB_SERVER_PORT", std::to_string(FreeLoopbackPort()));
    environment.Set("HOME", home.string());
    environment.Set("TMPDIR", home.string());
    DeviceSimulator simulator(temp.Path() / "storage", temp.Path() / "sim.log", kind.arguments);
    ASSERT_NE(simulator.Port(), 0);
    AdbServerGuard server;
    ASSERT_TRUE(AdbSucceeds({"start-server"}));
    const std::string serial = "127.0.0.1:" + std::to_string(simulator.Port());
    EXPECT_EQ(Adb({"connect", serial}), "connected to " + serial + "\n");

    Vorda::Platform::RunOptions options;
    options.captureOutput = true;
    const Vorda::Platform::ToolResult refused =
        RunTool({kAdb, "-s", serial, "uninstall", "com.VordaARApp"}, options);
    EXPECT_EQ(refused.exitStatus, kind.legacy ? 0 : 1);
    EXPECT_EQ(refused.output, "Failure [DELETE_FAILED_INTERNAL_ERROR]\n");
    EXPECT_EQ(refused.errorTail, "");
  }
}

TEST(DeviceSim, LongestFileNamesGoBothWaysAndFailuresTellTheirCause) {
  if (kAdb.empty()) GTEST_SKIP() << "adb is not installed";
  for (const DeviceKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TemporaryFolder temp;
    SimulatedDevice device(temp.Path() / "device",
                           {.simulatorArguments = {}, .legacy = kind.legacy});
    WriteWholeFile(device.HostPath("/sdcard/VordaARApp/plain.txt"), "plain");

    // Names of 243 to 255 bytes (the longest a file system takes) went past that limit once a
    // temporary prefix and suffix were added to them while they arrived.
    std::string content(70000, '\0');  // more than one DATA chunk
    std::mt19937 random(3);
    for (auto& c : content) c = char(random());
    for (const std::size_t length : {243u, 250u, 255u}) {
      SCOPED_TRACE(length);
      const std::string name = std::string(length - 4, 'n') + ".log";
      const fs::path local = temp.Path() / name;
      WriteWholeFile(local, content);
      const std::string remote = "/sdcard/VordaARApp/" + name;
      EXPECT_TRUE(device.Server().Run({"-s", device.Serial(), "push", local.string(), remote})
                      .Succeeded());
      EXPECT_TRUE(ReadWholeFile(device.HostPath(remote)) == content) << "the device's copy differs";
      const fs::path back = temp.Path() / "back" / name;
      fs::create_directories(back.parent_path());
      EXPECT_TRUE(device.Server().Run({"-s", device.Serial(), "pull", remote, back.string()})
                      .Succeeded());
      EXPECT_TRUE(ReadWholeFile(back) == content) << "the pulled copy differs";
    }

    // A push that the device cannot take says why, in the system's words.
    struct Case {
      std::string remote;
      std::string cause;
    };
    const std::vector<Case> cases = {
        {"/sdcard/VordaARApp/" + std::string(252, 'n') + ".log", "File name too long"},
        {"/sdcard/VordaARApp/plain.txt/inner.txt", "Not a directory"},
        {"/sdcard/VordaARApp/plain.txt/deeper/inner.txt", "Not a directory"},
    };
    const fs::path local = temp.Path() / "local.txt";
    WriteWholeFile(local, "local");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.remote);
      const Vorda::Platform::ToolResult result =
          device.Server().Run({"-s", device.Serial(), "push", local.string(), c.remote});
      EXPECT_EQ(result.exitStatus, 1);
      const std::string said = result.output + result.errorTail;
      // A device with stat_v2 tells adb why it cannot look the name up, and adb stops there;
      // a legacy one fails the file's creation.
      const std::string expected =
          kind.legacy ? "remote couldn't create file: " + c.cause
                      : "stat failed when trying to push to " + c.remote + ": " + c.cause;
      EXPECT_NE(said.find(expected), std::string::npos) << said;
    }
    EXPECT_EQ(ReadWholeFile(device.HostPath("/sdcard/VordaARApp/plain.txt")), "plain");
    // Nothing half-sent stays behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(device.HostPath("/sdcard/VordaARApp")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{std::string(239, 'n') + ".log",
                                               std::string(246, 'n') + ".log",
                                               std::string(251, 'n') + ".log", "plain.txt"}));
  }
}

// One protocol message taken apart. The length, checksum and magic are not kept: Replies uses the
// length to cut out the payload, checks the magic and ignores the checksum.
struct Reply {
  std::uint32_t command = 0;
  std::uint32_t arg0 = 0;
  std::uint32_t arg1 = 0;
  std::string payload;
};

// The messages in bytes, in order; fails the test on a header that is not one.
std::vector<Reply> Replies(const std::string& bytes) {
  std::vector<Reply> replies;
  std::size_t at = 0;
  // The subtraction cannot wrap around, because at moves forward only past messages that were
  // found to be complete.
  while (bytes.size() - at >= 24) {
    Reply reply{Get32(bytes, at), Get32(bytes, at + 4), Get32(bytes, at + 8), {}};
    const std::uint32_t length = Get32(bytes, at + 12);
    EXPECT_EQ(Get32(bytes, at + 20), reply.command ^ 0xffffffffu) << "bad magic at " << at;
    // A payload cut short ends the loop with at still on its header, and the check after the loop
    // then reports the leftover bytes.
    if (bytes.size() - at - 24 < length) break;
    reply.payload = bytes.substr(at + 24, length);
    replies.push_back(reply);
    at += 24 + length;
  }
  // EXPECT and not ASSERT, as googletest's fatal assertions work only in functions that return
  // void. The messages read so far are returned even after a failure, so callers check their
  // number before indexing.
  EXPECT_EQ(at, bytes.size()) << "bytes after the last whole message";
  return replies;
}

// Everything the simulator sends in answer to these bytes, up to its close of the connection
// (the test ends its writing side after them, which makes the simulator close).
std::string Exchange(std::uint16_t port, const std::string& bytes) {
  const int fd = Connect(port);
  // This text is shorter than a 24-byte header, so Replies finds no message in it and fails on the
  // leftover bytes; a refused connection cannot pass for an empty answer.
  if (fd < 0) return "(no connection)";
  std::string received;
  if (SendAll(fd, bytes)) {
    ::shutdown(fd, SHUT_WR);
    ReadUntilClosed(fd, received, 1 << 20);
  }
  ::close(fd);
  return received;
}

TEST(DeviceSim, BannerCarriesTheModel) {
  struct Case {
    std::vector<std::string> options;
    std::string model;
  };
  const std::vector<Case> cases = {
      {{}, "VordaSim"},
      {{"--model", "Pixel 4a (5G)"}, "Pixel 4a (5G)"},
      {{"--model", "SM-G991B"}, "SM-G991B"},
      {{"--model", std::string(91, 'm')}, std::string(91, 'm')},
      {{"--model", "Nexus 5", "--legacy"}, "Nexus 5"},
  };
  TemporaryFolder temp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    DeviceSimulator simulator(temp.Path() / "storage", temp.Path() / "sim.log", c.options);
    ASSERT_NE(simulator.Port(), 0);
    const std::vector<Reply> replies = Replies(Exchange(simulator.Port(), HostConnect()));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].command, Command("CNXN"));
    const bool legacy = !c.options.empty() && c.options.back() == "--legacy";
    EXPECT_EQ(replies[0].payload, "device::ro.product.name=vorda_sim;ro.product.model=" +
                                      c.model + ";ro.product.device=vorda_sim;" +
                                      (legacy ? "" : kFeatures));
  }
}

TEST(DeviceSim, RefusesModelsTheBannerCannotCarry) {
  TemporaryFolder temp;
  // ';' and '=' split the banner's properties, adb cuts the banner at ':'.
  const std::vector<std::string> models = {"", "a;b", "a=b", "a:b", "tab\there",
                                           "caf\xc3\xa9", std::string(92, 'm')};
  for (const auto& model : models) {
    SCOPED_TRACE(model);
    // A simulator that wrongly accepted a model would go on serving, so timeout stops it after 30
    // seconds and its own exit status then differs from the expected 2. Otherwise timeout passes
    // on the status of the command it ran.
    const Vorda::Platform::ToolResult result =
        RunTool({"/usr/bin/timeout", "30", VORDA_DEVICE_SIM, "--storage",
                 (temp.Path() / "storage").string(), "--model", model});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.errorTail.find("usage: vorda-device-sim"), std::string::npos);
  }
}

TEST(DeviceSim, UnauthorizedAnswersOnlyWithTokens) {
  TemporaryFolder temp;
  DeviceSimulator simulator(temp.Path() / "storage", temp.Path() / "sim.log", {"--unauthorized"});
  ASSERT_NE(simulator.Port(), 0);
  // In an AUTH message arg0 tells the kind: 1 is a token to sign, 2 a signature, 3 a public key.
  // These 256 equal letters are no real signature of any token, so the simulator has to offer
  // another one.
  const std::string signature = Packet(Command("AUTH"), 2, 0, std::string(256, 's'));
  // The count of 12 includes the closing NUL, as the 13 in the next packet does.
  const std::string publicKey = Packet(Command("AUTH"), 3, 0, std::string("QAAAA== k@h\0", 12));
  const std::string open = Packet(Command("OPEN"), 1, 0, std::string("shell:echo x\0", 13));
  // Only the handshake and the two signatures are answered: the key, the stream and a second
  // key go unanswered, and the connection is still served after them.
  const std::vector<Reply> replies = Replies(Exchange(
      simulator.Port(), HostConnect() + signature + publicKey + open + publicKey + signature));
  // Three answers to six messages, all sent before any is read: tokens for the first, second and
  // last. The last one shows that the unanswered messages in between did not end the connection.
  ASSERT_EQ(replies.size(), 3u);
  for (const auto& reply : replies) {
    EXPECT_EQ(reply.command, Command("AUTH"));
    EXPECT_EQ(reply.arg0, 1u);  // a token to sign
    EXPECT_EQ(reply.arg1, 0u);
    EXPECT_EQ(reply.payload.size(), 20u);
  }
  EXPECT_NE(replies[0].payload, replies[1].payload) << "a token was offered twice";
  EXPECT_NE(replies[1].payload, replies[2].payload) << "a token was offered twice";
  EXPECT_FALSE(simulator.Ended());
  // The answers alone would not show a stream that was opened in silence, so the log is searched
  // for a trace of one.
  EXPECT_EQ(ReadWholeFile(temp.Path() / "sim.log").find("service"), std::string::npos);
}

// One line of `adb devices -l`: the serial in a column 22 wide, then what adb says of it.
std::string DevicesLine(const std::string& serial, const std::string& rest) {
  std::string line = serial;
  if (line.size() < 22) line.append(22 - line.size(), ' ');
  return line + " " + rest + "\n";
}

// The whole of `adb devices -l`: adb sorts the devices by serial.
std::string DevicesList(std::vector<std::pair<std::string, std::string>> devices) {
  std::sort(devices.begin(), devices.end());
  std::string text = "List of devices attached\n";
  for (const auto& [serial, rest] : devices) text += DevicesLine(serial, rest);
  return text + "\n";
}

// One list of `adb track-devices`, without its length: sorted by serial too.
std::string TrackList(std::vector<std::pair<std::string, std::string>> devices) {
  std::sort(devices.begin(), devices.end());
  std::string text;
  for (const auto& [serial, state] : devices) text += serial + "\t" + state + "\n";
  return text;
}

// A list as track-devices prints it: four lowercase hex digits of length first.
std::string Framed(const std::string& list) {
  char length[8];
  std::snprintf(length, sizeof length, "%04zx", list.size());
  return length + list;
}

// The model is given as adb shows it, with underscores already in place. The transport is the
// number the server gave the connection, counted from 1 on a fresh server, so it depends on the
// order in which a test attaches its devices.
std::string Described(const std::string& model, int transport) {
  return "device product:vorda_sim model:" + model +
         " device:vorda_sim transport_id:" + std::to_string(transport);
}

SimulatedDevice::Options Model(const std::string& model) {
  SimulatedDevice::Options options;
  options.model = model;
  return options;
}

// adb 29 starts what it says about the device with "error: ", adb 34 mostly with "adb: "; the
// words after are the same, and the program reads the cause from them.
testing::AssertionResult SaidByEitherAdb(const std::string& said, const std::string& words,
                                         Vorda::AdbCause cause) {
  if (said != "error: " + words && said != "adb: " + words)
    return testing::AssertionFailure()
           << "adb said \"" << said << "\", not \"error: \" or \"adb: \" and \"" << words << '"';
  if (Vorda::FindAdbCause(said) != cause)
    return testing::AssertionFailure() << "\"" << said << "\" is not read as its cause";
  return testing::AssertionSuccess();
}

// The major version of the adb on the path ("Version 34.0.5-debian" → 34); 0 when it says none.
int AdbMajorVersion(const AdbServer& server) {
  const std::string said = server.Adb({"version"});
  const std::size_t at = said.find("\nVersion ");
  if (at == std::string::npos) return 0;
  return std::atoi(said.c_str() + at + 9);
}

TEST(DeviceSim, TwoDevicesOnOneServerEachWithItsOwnStorage) {
  if (kAdb.empty()) GTEST_SKIP() << "adb is not installed";
  TemporaryFolder temp;
  SimulatedDevice first(temp.Path() / "first", Model("Pixel 4a (5G)"));
  const std::unique_ptr<SimulatedDevice> second =
      first.AttachAnother(temp.Path() / "second", Model("SM-G991B"));
  ASSERT_NE(first.Serial(), second->Serial());
  EXPECT_EQ(first.ConnectOutput(), "connected to " + first.Serial() + "\n");
  EXPECT_EQ(second->ConnectOutput(), "connected to " + second->Serial() + "\n");
  EXPECT_EQ(first.Adb({"devices", "-l"}),
            DevicesList({{first.Serial(), Described("Pixel_4a__5G_", 1)},
                         {second->Serial(), Described("SM_G991B", 2)}}));

  const std::string file = "/sdcard/VordaARApp/who.txt";
  const std::vector<std::pair<const SimulatedDevice*, std::string>> devices = {
      {&first, "first\n"}, {second.get(), "second\n"}};
  for (const auto& [device, content] : devices) {
    const fs::path local = temp.Path() / "local.txt";
    WriteWholeFile(local, content);
    EXPECT_TRUE(device->Server().Run({"-s", device->Serial(), "push", local.string(), file})
                    .Succeeded());
  }
  for (const auto& [device, content] : devices) {
    SCOPED_TRACE(device->Serial());
    EXPECT_EQ(ReadWholeFile(device->HostPath(file)), content);
    const fs::path back = temp.Path() / "back.txt";
    EXPECT_TRUE(
        device->Server().Run({"-s", device->Serial(), "pull", file, back.string()}).Succeeded());
    EXPECT_EQ(ReadWholeFile(back), content);
  }
  WriteWholeFile(first.HostPath("/sdcard/only-first.txt"), "x");
  EXPECT_EQ(first.Adb({"-s", first.Serial(), "shell", "ls /sdcard/*.txt"}),
            "/sdcard/only-first.txt\n");
  const Vorda::Platform::ToolResult elsewhere =
      first.Server().Run({"-s", second->Serial(), "shell", "ls /sdcard/*.txt"});
  EXPECT_EQ(elsewhere.output + elsewhere.errorTail,
            "ls: /sdcard/*.txt: No such file or directory\n");

  const Vorda::Platform::ToolResult unnamed = first.Server().Run({"shell", "echo x"});
  EXPECT_EQ(unnamed.exitStatus, 1);
  EXPECT_TRUE(SaidByEitherAdb(unnamed.errorTail, "more than one device/emulator\n",
                              Vorda::AdbCause::SeveralDevices));
}

TEST(DeviceSim, ModelsAsAdbDevicesShowsThem) {
  if (kAdb.empty()) GTEST_SKIP() << "adb is not installed";
  struct Case {
    std::string model;  // empty: the simulator's own
    std::string shown;
  };
  // Every character but letters and digits comes out as '_'.
  const std::vector<Case> cases = {
      {"", "VordaSim"},
      {"Pixel 4a (5G)", "Pixel_4a__5G_"},
      {"SM-G991B", "SM_G991B"},
      {"  a.b/c+d,e@f~g  ", "__a_b_c_d_e_f_g__"},
  };
  TemporaryFolder temp;
  // The first device brings up the server and the others attach to it, so the index in this vector
  // plus one is the transport number expected below.
  std::vector<std::unique_ptr<SimulatedDevice>> devices;
  for (const auto& c : cases) {
    const fs::path folder = temp.Path() / std::to_string(devices.size());
    devices.push_back(devices.empty() ? std::make_unique<SimulatedDevice>(folder, Model(c.model))
                                      : devices.front()->AttachAnother(folder, Model(c.model)));
  }
  const std::string listed = devices.front()->Adb({"devices", "-l"});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].model);
    // Each line is searched for by itself, since the order of the lines follows the serials and
    // not the order of the cases.
    EXPECT_NE(listed.find(DevicesLine(devices[i]->Serial(),
                                      Described(cases[i].shown, int(i) + 1))),
              std::string::npos)
        << listed;
  }
}

TEST(DeviceSim, UnauthorizedDeviceIsListedAndRefused) {
  if (kAdb.empty()) GTEST_SKIP() << "adb is not installed";
  TemporaryFolder temp;
  SimulatedDevice allowed(temp.Path() / "allowed");
  SimulatedDevice::Options options;
  options.unauthorized = true;
  const std::unique_ptr<SimulatedDevice> refused =
      allowed.AttachAnother(temp.Path() / "refused", options);
  const std::string serial = refused->Serial();

  EXPECT_EQ(refused->ConnectOutput(), "failed to authenticate to " + serial + "\n");
  EXPECT_EQ(allowed.Adb({"devices", "-l"}),
            DevicesList({{allowed.Serial(), Described("VordaSim", 1)},
                         {serial, "unauthorized transport_id:2"}}));

  const std::string refusal =
      "device unauthorized.\n"
      "This adb server's $ADB_VENDOR_KEYS is not set\n"
      "Try 'adb kill-server' if that seems wrong.\n"
      "Otherwise check for a confirmation dialog on your device.\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
    std::string error;  // after "error: " (adb 29) or "adb: " (adb 34 for shell)
  };
  // pull and push tell it on standard output, the others on standard error.
  WriteWholeFile(refused->HostPath("/sdcard/a.txt"), "a");
  const std::vector<Case> cases = {
      {{"-s", serial, "shell", "echo x"}, "", refusal},
      {{"-s", serial, "get-state"}, "", refusal},
      {{"-s", serial, "pull", "/sdcard/a.txt", (temp.Path() / "a.txt").string()},
       "adb: error: failed to get feature set: " + refusal, ""},
      {{"-s", serial, "push", (temp.Path() / "refused" / "sim.log").string(), "/sdcard/b.txt"},
       "adb: error: failed to get feature set: " + refusal, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[2]);
    const Vorda::Platform::ToolResult result = allowed.Server().Run(c.arguments);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, c.output);
    if (c.error.empty())
      EXPECT_EQ(result.errorTail, "");
    else
      EXPECT_TRUE(SaidByEitherAdb(result.errorTail, c.error, Vorda::AdbCause::Unauthorized));
    EXPECT_EQ(Vorda::FindAdbCause(result.errorTail + "\n" + result.output),
              Vorda::AdbCause::Unauthorized);
  }
  EXPECT_FALSE(fs::exists(temp.Path() / "a.txt"));
  EXPECT_FALSE(fs::exists(refused->HostPath("/sdcard/b.txt")));
  EXPECT_EQ(allowed.Adb({"-s", allowed.Serial(), "shell", "echo x"}), "x\n");

  // It served nothing, and still answers a new handshake with a token.
  for (const auto& line : refused->Log()) EXPECT_EQ(line.find("service"), std::string::npos);
  const std::uint16_t port = std::uint16_t(std::stoi(serial.substr(serial.find(':') + 1)));
  const std::vector<Reply> replies = Replies(Exchange(port, HostConnect()));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].command, Command("AUTH"));
  EXPECT_EQ(replies[0].arg0, 1u);
}

// A recording's frames listed through the real adb: many packets of output, made as adb takes
// them, arrive whole and in order.
TEST(DeviceSim, RealAdbGetsALargeListingWhole) {
  if (kAdb.empty()) GTEST_SKIP() << "adb is not installed";
  TemporaryFolder temp;
  SimulatedDevice device(temp.Path());
  // Listing the folder prints bare names, while a pattern prints each match with its full path, so
  // two expected texts are built side by side.
  std::string names, paths;
  for (int i = 0; i < 603; ++i) {
    char name[64];
    // Zero padding to six digits makes the order by name the same as the order by number, which is
    // the order the listing is expected in.
    std::snprintf(name, sizeof name, "frame_%06d_of_a_recording.jpg", i);
    WriteWholeFile(device.Storage() / "VordaARApp" / "rec1" / name, "");
    names += std::string(name) + "\n";
    paths += "/sdcard/VordaARApp/rec1/" + std::string(name) + "\n";
  }
  EXPECT_EQ(device.Adb({"-s", device.Serial(), "shell", "ls /sdcard/VordaARApp/rec1"}), names);
  std::string command = "ls";
  std::string expected;
  // Repeating the pattern makes a large output from a short command. A line is 56 bytes, so one
  // pattern gives 603 * 56 = 33768 bytes and forty give 1350720.
  for (int i = 0; i < 40; ++i) {
    command += " /sdcard/VordaARApp/rec1/*.jpg";
    expected += paths;
  }
  // Guards the purpose of the test: should the names or counts be reduced, it fails here instead
  // of passing with an output that fits in a few packets.
  ASSERT_GT(expected.size(), 4u * 262144);
  const std::string output = device.Adb({"-s", device.Serial(), "shell", command});
  // The sizes come first because they tell lost output from altered output in one short line.
  EXPECT_EQ(output.size(), expected.size());
  EXPECT_TRUE(output == expected) << "the listing differs";
}

// A throttled device waits before each packet for as long as the packet would take on a slow
// cable (at 1 KiB a second, minutes for one packet); SIGTERM ends that wait, and the device,
// at once. A did-it-stop test: the bound is generous.
TEST(DeviceSim, AThrottledDeviceStopsAtOnceMidPull) {
  if (kAdb.empty()) GTEST_SKIP() << "adb is not installed";
  constexpr auto kLimit = std::chrono::seconds(5);
  TemporaryFolder temp;
  {
    SCOPED_TRACE("idle, nothing connected");
    DeviceSimulator idle(temp.Path() / "idle", temp.Path() / "idle.log", {"--throttle", "1"});
    ASSERT_NE(idle.Port(), 0);
    EXPECT_TRUE(idle.StopWithin(kLimit)) << "still running " << kLimit.count() << " s after SIGTERM";
  }

  const fs::path storage = temp.Path() / "storage";
  const fs::path log = temp.Path() / "sim.log";
  // 4 MiB at 1 KiB a second would take over an hour, so the pull cannot finish by itself while the
  // test runs.
  WriteWholeFile(storage / "VordaARApp" / "big.bin", std::string(4 << 20, 'x'));
  AdbServer server(temp.Path() / "adb-home");
  // Two devices, because each can be stopped once: this one while it is attached and idle, the
  // other in the middle of a pull.
  DeviceSimulator attached(temp.Path() / "attached", temp.Path() / "attached.log",
                           {"--throttle", "1"});
  DeviceSimulator simulator(storage, log, {"--throttle", "1"});
  ASSERT_NE(attached.Port(), 0);
  ASSERT_NE(simulator.Port(), 0);
  const std::string attachedSerial = "127.0.0.1:" + std::to_string(attached.Port());
  const std::string serial = "127.0.0.1:" + std::to_string(simulator.Port());
  server.Run({"connect", attachedSerial});
  server.Run({"connect", serial});
  // The output of connect is not looked at; what counts is that the server reports both devices as
  // ready.
  ASSERT_TRUE(server.WaitForState(attachedSerial, "device"));
  ASSERT_TRUE(server.WaitForState(serial, "device"));
  {
    SCOPED_TRACE("idle, attached to adb");
    EXPECT_TRUE(attached.StopWithin(kLimit))
        << "still running " << kLimit.count() << " s after SIGTERM";
  }

  Vorda::Platform::CancelToken cancel;
  // The lambda holds references to cancel, server, serial and temp. They are declared before the
  // thread and must stay alive until the join at the end.
  std::thread pull([&] {
    Vorda::Platform::RunOptions options;
    options.cancel = &cancel;
    RunTool({server.AdbPath().string(), "-s", serial, "pull", "/sdcard/VordaARApp/big.bin",
             (temp.Path() / "big.bin").string()},
            options);
  });
  // Once the device has the request, it is on its first packet: minutes of waiting at this
  // speed.
  bool pulling = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pulling && std::chrono::steady_clock::now() < deadline) {
    // The simulator's log is the sign that the request has arrived; the start of the adb client
    // would prove nothing about the device.
    pulling = ReadWholeFile(log).find("sync RECV /sdcard/VordaARApp/big.bin") != std::string::npos;
    if (!pulling) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Not fatal on purpose: returning from here would destroy a thread that has not been joined, and
  // that ends the program through std::terminate.
  EXPECT_TRUE(pulling) << "the pull did not reach the device";
  // The log line comes before the first packet, so this leaves the device time to get from one to
  // the wait that the test wants to interrupt.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    SCOPED_TRACE("mid-pull");
    EXPECT_TRUE(simulator.StopWithin(kLimit))
        << "still running " << kLimit.count() << " s after SIGTERM";
  }
  // The adb client may still be running after the device has gone, so it is cancelled first; the
  // join would otherwise last as long as the client does.
  cancel.Cancel();
  pull.join();
}

TEST(DeviceSim, StoppedDeviceGoesOffline) {
  if (kAdb.empty()) GTEST_SKIP() << "adb is not installed";
  TemporaryFolder temp;
  SimulatedDevice staying(temp.Path() / "staying", Model("Staying"));
  const std::unique_ptr<SimulatedDevice> going =
      staying.AttachAnother(temp.Path() / "going", Model("Going"));
  going->Disappear();
  ASSERT_TRUE(staying.Server().WaitForState(going->Serial(), "offline"));

  // The server keeps what the device said of itself while it tries to reach it again.
  EXPECT_EQ(staying.Adb({"devices", "-l"}),
            DevicesList({{staying.Serial(), Described("Staying", 1)},
                         {going->Serial(), "offline product:vorda_sim model:Going "
                                           "device:vorda_sim transport_id:2"}}));
  const Vorda::Platform::ToolResult shell =
      staying.Server().Run({"-s", going->Serial(), "shell", "echo x"});
  EXPECT_EQ(shell.exitStatus, 1);
  EXPECT_TRUE(SaidByEitherAdb(shell.errorTail, "device offline\n", Vorda::AdbCause::Offline));
  EXPECT_EQ(staying.Adb({"-s", staying.Serial(), "shell", "echo x"}), "x\n");

  const DeviceTracker tracker(staying.Server());
  ASSERT_TRUE(tracker.WaitForLists(1));
  EXPECT_EQ(tracker.Lists().front(),
            TrackList({{staying.Serial(), "device"}, {going->Serial(), "offline"}}));
}

// Waits until track-devices prints `list` as its list number `from` or a later one, and gives
// that list's index; nothing when it did not before it ended or went quiet for 30 seconds.
std::optional<std::size_t> WaitForList(const DeviceTracker& tracker, std::size_t from,
                                       const std::string& list) {
  for (std::size_t count = from + 1; tracker.WaitForLists(count); ++count)
    if (tracker.Lists()[count - 1] == list) return count - 1;
  return std::nullopt;
}

TEST(DeviceSim, TrackDevicesPrintsEachListAsItChanges) {
  if (kAdb.empty()) GTEST_SKIP() << "adb is not installed";
  TemporaryFolder temp;
  const auto server = std::make_shared<AdbServer>(temp.Path() / "adb-home");
  // adb 34 tells how a connecting device's key prompt goes; adb 29 does not.
  const bool tellsAuthorizing = AdbMajorVersion(*server) >= 34;
  const DeviceTracker tracker(*server);
  ASSERT_TRUE(tracker.WaitForLists(1));
  EXPECT_EQ(server->Adb({"devices", "-l"}), "List of devices attached\n\n");

  SimulatedDevice first(server, temp.Path() / "first");
  ASSERT_TRUE(tracker.WaitForLists(3));
  SimulatedDevice::Options options;
  options.unauthorized = true;
  auto refused = std::make_unique<SimulatedDevice>(server, temp.Path() / "refused", options);
  const std::string refusedSerial = refused->Serial();
  const auto withRefused = [&](const std::string& state) {
    return TrackList({{first.Serial(), "device"}, {refusedSerial, state}});
  };
  // Whether a device will allow the computer is not known while it connects: the list says
  // offline then. adb 29 tells no list when the device turns out unauthorized; adb 34 tells
  // that it is authorizing and then that it is unauthorized.
  const std::optional<std::size_t> settled =
      WaitForList(tracker, 3, withRefused(tellsAuthorizing ? "unauthorized" : "offline"));
  ASSERT_TRUE(settled.has_value()) << "the refused device was not listed as expected";
  refused.reset();  // detached with `adb disconnect`
  ASSERT_TRUE(WaitForList(tracker, *settled + 1, TrackList({{first.Serial(), "device"}})));

  std::vector<std::string> expected = {
      "",
      TrackList({{first.Serial(), "offline"}}),
      TrackList({{first.Serial(), "device"}}),
      withRefused("offline"),
  };
  if (tellsAuthorizing) {
    expected.push_back(withRefused("authorizing"));
    expected.push_back(withRefused("unauthorized"));
  }
  const std::vector<std::string> lists = tracker.Lists();
  // Being detached, adb 34's unauthorized device goes offline before it goes.
  if (tellsAuthorizing && lists.size() == expected.size() + 2)
    expected.push_back(withRefused("offline"));
  expected.push_back(TrackList({{first.Serial(), "device"}}));
  EXPECT_EQ(lists, expected);
  std::string bytes;
  for (const auto& list : lists) bytes += Framed(list);
  EXPECT_EQ(tracker.Bytes(), bytes);
}

}  // namespace

// adb names a device on the network by its port, which is new at every start; what the device
// tells of itself is what stays. The same storage folder is the same device, however it is
// reached; another folder is another device.
TEST(DeviceSim, TellsItsOwnSerialNumberWhateverPortItIsOn) {
  if (kAdb.empty()) GTEST_SKIP() << "adb is not installed";
  TemporaryFolder temp;
  const auto serialNumber = [](const SimulatedDevice& device) {
    return device.Adb({"-s", device.Serial(), "shell", "getprop ro.serialno"});
  };
  SimulatedDevice first(temp.Path() / "first");
  const std::string told = serialNumber(first);
  ASSERT_EQ(told.size(), 19u) << told;
  EXPECT_EQ(told.substr(0, 2), "VS");
  EXPECT_EQ(told.find_first_not_of("0123456789ABCDEF", 2), told.size() - 1) << told;
  EXPECT_EQ(told.back(), '\n');

  const std::string firstSerial = first.Serial();
  ASSERT_NO_THROW(first.ComeBackOnAnotherPort());
  EXPECT_NE(first.Serial(), firstSerial);
  EXPECT_EQ(serialNumber(first), told);

  fs::create_directory_symlink(temp.Path() / "first", temp.Path() / "alias");
  EXPECT_EQ(serialNumber(*first.AttachAnother(temp.Path() / "alias")), told)
      << "the same folder by another name";
  const std::unique_ptr<SimulatedDevice> second = first.AttachAnother(temp.Path() / "second");
  EXPECT_NE(serialNumber(*second), told);
  EXPECT_EQ(serialNumber(*second).size(), 19u);

  SimulatedDevice::Options options;
  options.serialNumber = "R58M12345";
  options.model = "Pixel 7";
  const std::unique_ptr<SimulatedDevice> named =
      first.AttachAnother(temp.Path() / "named", options);
  struct Case {
    std::string command;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"getprop ro.serialno", "R58M12345\n"},
      {"getprop 'ro.serialno'", "R58M12345\n"},
      {"getprop ro.product.model", "Pixel 7\n"},
      // A property the device does not have: an empty line, or the default given.
      {"getprop ro.boot.nothing", "\n"},
      {"getprop ro.boot.nothing unknown", "unknown\n"},
      {"getprop ro.serialno unknown", "R58M12345\n"},
      {"getprop", "[ro.product.model]: [Pixel 7]\n[ro.serialno]: [R58M12345]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(named->Adb({"-s", named->Serial(), "shell", c.command}), c.output);
  }
}

TEST(DeviceSim, RefusesSerialNumbersGetpropCannotTellAsOneLine) {
  TemporaryFolder temp;
  const std::vector<std::string> numbers = {"", "a\nb", "a\rb", "tab\there", "del\x7f",
                                            std::string(92, 'n')};
  for (const auto& number : numbers) {
    SCOPED_TRACE(number);
    const Vorda::Platform::ToolResult result =
        RunTool({"/usr/bin/timeout", "30", VORDA_DEVICE_SIM, "--storage",
                 (temp.Path() / "storage").string(), "--serial-number", number});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.errorTail.find("usage: vorda-device-sim"), std::string::npos);
  }
}
