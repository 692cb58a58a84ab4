#include "support/simulated_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "platform/process.h"

#ifndef VORDA_DEVICE_SIM
#error "VORDA_DEVICE_SIM must name the simulator program"
#endif

namespace fs = std::filesystem;
using Vorda::Platform::OutputStream;
using Vorda::Platform::RunTool;

namespace VordaTest {

EnvironmentGuard::~EnvironmentGuard() {
  for (const auto& [name, value] : m_saved) {
    // A name saved without a value did not exist before, so it is removed rather than left as an
    // empty string.
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
}

void EnvironmentGuard::Set(const std::string& name, const std::string& value) {
  // Only the first Set of a name saves the old value: after setting A to 1 and then to 2, the map
  // still holds what A was before both.
  if (!m_saved.contains(name)) {
    const char* old = std::getenv(name.c_str());
    // The value is copied before setenv below, which may invalidate the pointer getenv returned.
    m_saved.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  ::setenv(name.c_str(), value.c_str(), 1);
}

fs::path FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty entry, as between the colons of "/bin::/usr/bin", means the current folder.
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::uint16_t FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  std::uint16_t port = 0;
  // The port in address is still 0, which makes the system pick a free one; getsockname then tells
  // which. If either call fails, the result is 0.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

DeviceSimulator::DeviceSimulator(const fs::path& storage, const fs::path& log,
                                 const std::vector<std::string>& extraArguments) {
  std::vector<std::string> argv = {VORDA_DEVICE_SIM,     "--storage", storage.string(),
                                   "--port",             "0",         "--log",
                                   log.string(),         "--exit-with-parent"};
  argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
  // The simulator prints its port and pid, then keeps running: its output is read on a thread
  // of its own until it ends. What it says on standard error is passed on to ours, where a
  // failing test shows it.
  m_thread = std::thread([this, argv] {
    // argv is captured by copy because this thread outlives the constructor's local variables.
    Vorda::Platform::RunOptions options;
    options.onLine = [this](OutputStream stream, std::string_view line) {
      if (stream == OutputStream::Error) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        return;
      }
      std::lock_guard lock(m_mutex);
      m_output.append(line);
      // The line arrives without its ending; the newline put back here is what the constructor
      // counts to know that a line is complete.
      m_output += '\n';
      m_changed.notify_all();
    };
    RunTool(argv, options);
    std::lock_guard lock(m_mutex);
    // Set once RunTool returns for whatever reason, so a simulator that fails at once ends the
    // constructor's wait early.
    m_ended = true;
    m_changed.notify_all();
  });
  std::unique_lock lock(m_mutex);
  // Seeding many recordings comes before the port is printed; a minute is plenty.
  m_changed.wait_for(lock, std::chrono::seconds(60), [this] {
    // Two newlines mean that both the port and the pid line are whole, so no number is parsed
    // half-written.
    return m_ended || std::count(m_output.begin(), m_output.end(), '\n') >= 2;
  });
  unsigned port = 0;
  int pid = 0;
  if (std::sscanf(m_output.c_str(), "port %u\npid %d", &port, &pid) == 2) {
    m_port = static_cast<std::uint16_t>(port);
    m_pid = pid;
  }
}

DeviceSimulator::~DeviceSimulator() { Stop(); }

bool DeviceSimulator::Ended() {
  std::lock_guard lock(m_mutex);
  return m_ended;
}

void DeviceSimulator::Stop() {
  // The check matters: kill with pid 0 would signal this process's whole group. Clearing m_pid
  // below makes a second Stop send nothing.
  if (m_pid > 0) ::kill(m_pid, SIGTERM);
  m_pid = 0;
  if (m_thread.joinable()) m_thread.join();
}

bool DeviceSimulator::StopWithin(std::chrono::milliseconds limit) {
  bool ended = true;
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    // The lock ends with this block, before the join: the thread needs m_mutex to set m_ended and
    // could not finish otherwise.
    std::unique_lock lock(m_mutex);
    ended = m_changed.wait_for(lock, limit, [this] { return m_ended; });
    if (!ended) ::kill(m_pid, SIGKILL);
  }
  m_pid = 0;
  if (m_thread.joinable()) m_thread.join();
  return ended;
}

namespace {

// A file that cannot be opened gives an empty list.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

AdbServer::AdbServer(const fs::path& home) : m_adb(FindOnPath("adb")) {
  if (m_adb.empty()) throw std::runtime_error("adb is not installed");
  fs::create_directories(home);
  m_port = FreeLoopbackPort();
  m_variables = {{"ANDROID_ADB_SERVER_PORT", std::to_string(m_port)},
                 {"HOME", home.string()},
                 {"TMPDIR", home.string()}};
  // This comes before start-server, because the adb started next inherits these variables and
  // finds its port and folders through them.
  for (const auto& [name, value] : m_variables) m_environment.Set(name, value);
  if (!RunTool({m_adb.string(), "start-server"}).Succeeded()) {
    // A constructor that throws never reaches ~AdbServer, so the kill is done here. m_environment
    // is already built and still restores the variables.
    RunTool({m_adb.string(), "kill-server"});
    throw std::runtime_error("the private adb server did not start");
  }
}

// The body runs before the members are destroyed, so the variables still lead kill-server to the
// private server.
AdbServer::~AdbServer() { RunTool({m_adb.string(), "kill-server"}); }

Vorda::Platform::ToolResult AdbServer::Run(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {m_adb.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Vorda::Platform::RunOptions options;
  options.captureOutput = true;
  return RunTool(argv, options);
}

std::string AdbServer::Adb(const std::vector<std::string>& arguments) const {
  return Run(arguments).output;
}

bool AdbServer::WaitForState(const std::string& serial, const std::string& state) const {
  const auto reached = [&] {
    // The added newline lets an entry match even at the very start of the output, and the tab
    // after the serial keeps port 4000 from matching 40001.
    const std::string list = "\n" + Adb({"devices"});
    if (state.empty()) return list.find("\n" + serial + "\t") == std::string::npos;
    return list.find("\n" + serial + "\t" + state + "\n") != std::string::npos;
  };
  // The server changes a device's state a few milliseconds after the event; the limit only
  // keeps a broken setup from hanging the test.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!reached()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

SimulatedDevice::SimulatedDevice(const fs::path& folder) : SimulatedDevice(folder, Options{}) {}

SimulatedDevice::SimulatedDevice(const fs::path& folder, const Options& options)
    : SimulatedDevice(std::make_shared<AdbServer>(folder / "adb-home"), folder, options) {}

SimulatedDevice::SimulatedDevice(std::shared_ptr<AdbServer> server, const fs::path& folder,
                                 const Options& options)
    : m_server(std::move(server)),
      m_storage(folder / "storage"),
      m_log(folder / "sim.log"),
      m_externalStorage(options.externalStorage),
      m_options(options) {
  fs::create_directories(m_storage);
  Start();
}

void SimulatedDevice::Start() {
  std::vector<std::string> arguments = {"--external-storage", m_externalStorage};
  if (!m_options.model.empty()) arguments.insert(arguments.end(), {"--model", m_options.model});
  if (m_options.unauthorized) arguments.push_back("--unauthorized");
  if (m_options.legacy) arguments.push_back("--legacy");
  if (!m_options.serialNumber.empty())
    arguments.insert(arguments.end(), {"--serial-number", m_options.serialNumber});
  arguments.insert(arguments.end(), m_options.simulatorArguments.begin(),
                   m_options.simulatorArguments.end());
  m_simulator.reset();
  m_simulator.emplace(m_storage, m_log, arguments);
  if (m_simulator->Port() == 0) throw std::runtime_error("the device simulator did not start");
  m_serial = "127.0.0.1:" + std::to_string(m_simulator->Port());

  const Vorda::Platform::ToolResult connected = m_server->Run({"connect", m_serial});
  m_connectOutput = connected.output;
  if (!m_server->WaitForState(m_serial, m_options.unauthorized ? "unauthorized" : "device"))
    throw std::runtime_error("adb did not attach the simulated device: " + connected.output +
                             connected.errorTail);
}

void SimulatedDevice::ComeBackOnAnotherPort() {
  const std::string before = m_serial;
  if (m_simulator) m_simulator->Stop();
  // Started as before: a seeding simulator writes its samples anew, as ./run.sh's does.
  Start();
  if (m_serial == before) throw std::runtime_error("the simulator came back on the same port");
}

SimulatedDevice::~SimulatedDevice() {
  // Left offline, it would stay in the other devices' lists for a minute.
  if (m_server.use_count() > 1) m_server->Run({"disconnect", m_serial});
  m_simulator.reset();
  m_server.reset();
}

std::unique_ptr<SimulatedDevice> SimulatedDevice::AttachAnother(const fs::path& folder,
                                                                const Options& options) const {
  Options same = options;
  same.legacy = m_options.legacy;
  return std::make_unique<SimulatedDevice>(m_server, folder, same);
}

fs::path SimulatedDevice::HostPath(const std::string& devicePath) const {
  std::string_view rest = devicePath;
  if (rest.substr(0, m_externalStorage.size()) == m_externalStorage)
    rest.remove_prefix(m_externalStorage.size());
  // relative_path drops the leading slash, since joining an absolute path would replace m_storage.
  // With "/sdcard" as prefix, "/sdcard/a/b" becomes "/a/b", then "a/b" under the storage folder.
  return m_storage / fs::path(rest).relative_path();
}

std::vector<std::string> SimulatedDevice::Log() const { return ReadLines(m_log); }

std::vector<std::string> SimulatedDevice::Packages() const {
  std::vector<std::string> packages = ReadLines(m_storage / ".vorda-sim-packages");
  std::erase(packages, "");
  std::sort(packages.begin(), packages.end());
  return packages;
}

std::string SimulatedDevice::SerialNumber() const {
  std::string number = Adb({"-s", m_serial, "shell", "getprop ro.serialno"});
  if (number.ends_with('\n')) number.pop_back();
  return number;
}

std::string SimulatedDevice::Adb(const std::vector<std::string>& arguments) const {
  return m_server->Adb(arguments);
}

void SimulatedDevice::Disappear() {
  // The stopped simulator stays in m_simulator; its destructor calls Stop again, which then finds
  // no pid and no thread to join.
  if (m_simulator) m_simulator->Stop();
}

// Walks the lists by their length prefix: in "0009X", a tab, "device" and a newline, the length is
// 9, so the next list starts at 13. A prefix of "0000" yields an empty string, the list with no
// devices.
std::vector<std::string> TrackedLists(const std::string& bytes) {
  std::vector<std::string> lists;
  std::size_t at = 0;
  while (bytes.size() - at >= 4) {
    std::size_t length = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      const char c = bytes[i];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      // Without a valid length there is no telling where the next list starts, so only those found
      // so far are returned.
      if (digit < 0) return lists;
      length = length * 16 + std::size_t(digit);
    }
    // The loop condition guarantees four bytes here, so the subtraction cannot wrap; at moves only
    // past complete lists.
    if (bytes.size() - at - 4 < length) break;
    lists.push_back(bytes.substr(at + 4, length));
    at += 4 + length;
  }
  return lists;
}

DeviceTracker::DeviceTracker(const AdbServer& server) {
  const std::vector<std::string> argv = {server.AdbPath().string(), "track-devices"};
  m_thread = std::thread([this, argv] {
    Vorda::Platform::RunOptions options;
    options.cancel = &m_cancel;
    // The bytes are kept raw and cut into lists on reading, so a list may arrive in several
    // pieces.
    options.onOutput = [this](OutputStream stream, std::string_view bytes) {
      if (stream != OutputStream::Output) return;
      std::lock_guard lock(m_mutex);
      m_bytes.append(bytes);
      m_changed.notify_all();
    };
    RunTool(argv, options);
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
  });
}

DeviceTracker::~DeviceTracker() {
  // The cancel must precede the join, which waits for RunTool to return, and track-devices does
  // not end by itself.
  m_cancel.Cancel();
  m_thread.join();
}

std::string DeviceTracker::Bytes() const {
  std::lock_guard lock(m_mutex);
  return m_bytes;
}

std::vector<std::string> DeviceTracker::Lists() const { return TrackedLists(Bytes()); }

bool DeviceTracker::WaitForLists(std::size_t count) const {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
    // An ended tracker also stops the wait, hence the second count after it: one list printed when
    // two were asked for gives false. The lock is held again by then.
    return m_ended || TrackedLists(m_bytes).size() >= count;
  }) && TrackedLists(m_bytes).size() >= count;
}

}  // namespace VordaTest
