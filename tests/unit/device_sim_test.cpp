// vorda-device-sim: malformed input over TCP, and the real adb against it on a private server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/simulated_device.h"
#include "support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using Vorda::Platform::RunTool;
using VordaTest::DeviceSimulator;
using VordaTest::EnvironmentGuard;
using VordaTest::FreeLoopbackPort;
using VordaTest::ReadWholeFile;
using VordaTest::TemporaryFolder;

const std::string kAdb = VordaTest::FindOnPath("adb").string();
const std::string kBanner =
    "device::ro.product.name=vorda_sim;ro.product.model=VordaSim;ro.product.device=vorda_sim;";

std::uint32_t Command(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) | std::uint32_t(std::uint8_t(name[1])) << 8 |
         std::uint32_t(std::uint8_t(name[2])) << 16 | std::uint32_t(std::uint8_t(name[3])) << 24;
}

void Put32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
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
  Put32(out, length.value_or(std::uint32_t(payload.size())));
  Put32(out, 0);
  Put32(out, magic.value_or(command ^ 0xffffffffu));
  return out + payload;
}

std::string HostConnect() {
  return Packet(Command("CNXN"), 0x01000001, 1024 * 1024, std::string("host::features=\0", 16));
}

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
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// Reads until the peer closes (returns true) or count bytes arrived (returns false).
bool ReadUntilClosed(int fd, std::string& received, std::size_t count) {
  char buffer[4096];
  while (received.size() < count) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0) return false;
    received.append(buffer, std::size_t(n));
  }
  return false;
}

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
    if (c.closeWriting) ::shutdown(fd, SHUT_WR);
    std::string received;
    EXPECT_TRUE(ReadUntilClosed(fd, received, 1 << 20)) << "connection was not dropped";
    EXPECT_EQ(received, "");
    ::close(fd);

    // A fresh, correct handshake is still answered.
    const int fresh = Connect(simulator.Port());
    ASSERT_GE(fresh, 0);
    ASSERT_TRUE(SendAll(fresh, connect));
    std::string reply;
    ReadUntilClosed(fresh, reply, 24 + kBanner.size());
    ::close(fresh);
    ASSERT_EQ(reply.size(), 24 + kBanner.size());
    EXPECT_EQ(Get32(reply, 0), Command("CNXN"));
    EXPECT_EQ(Get32(reply, 4), 0x01000001u);
    EXPECT_EQ(Get32(reply, 8), 262144u);
    EXPECT_EQ(Get32(reply, 12), kBanner.size());
    EXPECT_EQ(Get32(reply, 20), Command("CNXN") ^ 0xffffffffu);
    EXPECT_EQ(reply.substr(24), kBanner);
  }
  EXPECT_FALSE(simulator.Ended());
}

// Stops the private adb server when the test ends, pass or fail.
struct AdbServerGuard {
  ~AdbServerGuard() { RunTool({kAdb, "kill-server"}); }
};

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
  TemporaryFolder temp;
  const fs::path storage = temp.Path() / "storage";
  const fs::path home = temp.Path() / "home";
  fs::create_directories(home);

  EnvironmentGuard environment;
  environment.Set("ANDROID_ADB_SERVER_PORT", std::to_string(FreeLoopbackPort()));
  environment.Set("HOME", home.string());
  environment.Set("TMPDIR", home.string());
  DeviceSimulator simulator(storage, temp.Path() / "sim.log");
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

  struct ShellCase {
    std::string command;
    std::string output;
  };
  const std::vector<ShellCase> cases = {
      {"ls /sdcard/VordaARApp/*.log", "/sdcard/VordaARApp/a.log\n/sdcard/VordaARApp/x y.log\n"},
      {"ls /sdcard/VordaARApp/*.mp4", "ls: /sdcard/VordaARApp/*.mp4: No such file or directory\n"},
      {"ls /sdcard/../etc", "ls: /sdcard/../etc: No such file or directory\n"},
      {"rm \"/sdcard/VordaARApp/x y.log\"", ""},
      {"ls '/sdcard/VordaARApp/'*.log </dev/null", "/sdcard/VordaARApp/a.log\n"},
      {"rm /sdcard/VordaARApp", "rm: /sdcard/VordaARApp: Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(Adb({"-s", serial, "shell", c.command}), c.output);
  }
  EXPECT_FALSE(fs::exists(storage / "VordaARApp" / "x y.log"));

  // A path that climbs out of the storage folder never reaches the host.
  EXPECT_FALSE(AdbSucceeds({"-s", serial, "push", local.string(), "/sdcard/../escaped.bin"}));
  EXPECT_FALSE(fs::exists(temp.Path() / "escaped.bin"));

  EXPECT_EQ(Adb({"-s", serial, "shell", "rm -r \"/sdcard/VordaARApp\""}), "");
  EXPECT_FALSE(fs::exists(storage / "VordaARApp"));
}

}  // namespace
