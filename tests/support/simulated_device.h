#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

// The simulated device (tools/device_sim) with a private adb server connected to it, for tests
// that drive the real adb. Nothing here touches the user's own adb server: the server runs on a
// port of its own, with HOME and TMPDIR in a folder of the test's.

namespace VordaTest {

// Sets environment variables for this process and the tools it starts; restores them after.
class EnvironmentGuard {
public:
  EnvironmentGuard() = default;
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
  ~EnvironmentGuard();

  void Set(const std::string& name, const std::string& value);

private:
  std::map<std::string, std::optional<std::string>> m_saved;
};

// A program found on PATH; empty when there is none.
std::filesystem::path FindOnPath(const std::string& program);

// A loopback port nobody listens on right now.
std::uint16_t FreeLoopbackPort();

// vorda-device-sim serving a storage folder, running until Stop() or destruction.
class DeviceSimulator {
public:
  // extraArguments go to the simulator after --storage, --port 0 and --log.
  DeviceSimulator(const std::filesystem::path& storage, const std::filesystem::path& log,
                  const std::vector<std::string>& extraArguments = {});
  ~DeviceSimulator();
  DeviceSimulator(const DeviceSimulator&) = delete;
  DeviceSimulator& operator=(const DeviceSimulator&) = delete;

  // The port it listens on; 0 when it did not start.
  std::uint16_t Port() const { return m_port; }
  // Whether the process has ended (on its own or after Stop()).
  bool Ended();
  // Ends it (SIGTERM) and waits for it.
  void Stop();
  // Ends it (SIGTERM) and waits at most limit for it: false when it was still running then,
  // and was killed (SIGKILL) so that the test goes on.
  bool StopWithin(std::chrono::milliseconds limit);
  // Its process id while it runs (for what /proc tells of it); 0 once stopped.
  int Pid() const { return m_pid; }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_output;
  bool m_ended = false;
  std::uint16_t m_port = 0;
  int m_pid = 0;
  std::thread m_thread;
};

// A private adb server: its own port, with HOME and TMPDIR (its key, its logs) in a folder of
// the test's. While it lives, this process's ANDROID_ADB_SERVER_PORT, HOME and TMPDIR point at
// it, so whatever the test starts (the configurator included) reaches this server and no other;
// the variables come back when it ends, and the server is killed. The environment is the
// process's, so only one may live at a time. Throws std::runtime_error when it cannot start.
class AdbServer {
public:
  explicit AdbServer(const std::filesystem::path& home);
  ~AdbServer();
  AdbServer(const AdbServer&) = delete;
  AdbServer& operator=(const AdbServer&) = delete;

  std::uint16_t Port() const { return m_port; }
  const std::filesystem::path& AdbPath() const { return m_adb; }
  // The variables that lead a tool to this server (ANDROID_ADB_SERVER_PORT, HOME, TMPDIR), for
  // a tool started with an environment of its own.
  const std::map<std::string, std::string>& Environment() const { return m_variables; }

  // Runs the real adb against this server: its standard output.
  std::string Adb(const std::vector<std::string>& arguments) const;
  // The same with its exit status and the end of its standard error.
  Vorda::Platform::ToolResult Run(const std::vector<std::string>& arguments) const;

  // Waits until `adb devices` lists serial in state ("device", "offline", "unauthorized"), or
  // no longer lists it when state is empty. False when that has not come within 30 seconds.
  bool WaitForState(const std::string& serial, const std::string& state) const;

private:
  std::filesystem::path m_adb;
  std::uint16_t m_port = 0;
  std::map<std::string, std::string> m_variables;
  EnvironmentGuard m_environment;
};

struct SimulatedDeviceOptions {
  std::string externalStorage = "/sdcard";
  std::vector<std::string> simulatorArguments;  // e.g. {"--seed"}
  std::string model = {};  // `adb devices -l` shows it as model:; empty: the simulator's own
  bool unauthorized = false;  // never accepts the computer's key: listed as unauthorized
  // What `getprop ro.serialno` tells; empty: the simulator's own, made from the storage folder
  std::string serialNumber = {};
  // A phone from before Android 7 (--legacy): no features, so adb uses the old services
  bool legacy = false;
};

// A simulated device attached to a private adb server: what the program's adb calls reach while
// this lives. Several may share one server (AttachAnother), each with its storage, port, serial
// and model. Throws std::runtime_error when the server or the connection cannot be set up.
class SimulatedDevice {
public:
  using Options = SimulatedDeviceOptions;

  // Everything lives under folder: storage/, sim.log, and (for the server of its own)
  // adb-home/.
  explicit SimulatedDevice(const std::filesystem::path& folder);
  SimulatedDevice(const std::filesystem::path& folder, const Options& options);
  // A device on a server that already runs (shared with other devices).
  SimulatedDevice(std::shared_ptr<AdbServer> server, const std::filesystem::path& folder,
                  const Options& options = {});
  // Ends the simulator; when other devices still use the server, detaches it first
  // (`adb disconnect`) so that it does not linger in their lists as offline; the last device
  // on a server kills it.
  ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  // One more device on this device's server, its files under folder; of this device's kind
  // (legacy or not) whatever the options say.
  std::unique_ptr<SimulatedDevice> AttachAnother(const std::filesystem::path& folder,
                                                 const Options& options = {}) const;

  AdbServer& Server() const { return *m_server; }
  // The host folder behind $EXTERNAL_STORAGE.
  const std::filesystem::path& Storage() const { return m_storage; }
  // Where the device keeps a path under $EXTERNAL_STORAGE ("/sdcard/a/b" → Storage()/a/b).
  std::filesystem::path HostPath(const std::string& devicePath) const;
  // "127.0.0.1:PORT", as adb names it in its lists and wants it after -s.
  const std::string& Serial() const { return m_serial; }
  // What the device tells as its own serial number (`getprop ro.serialno`, asked now), by
  // which the program's origin book names it.
  std::string SerialNumber() const;
  // What `adb connect` printed ("connected to …", "failed to authenticate to …").
  const std::string& ConnectOutput() const { return m_connectOutput; }

  // The simulator's log so far, one entry a line ("service shell:…", "sync RECV /sdcard/…").
  std::vector<std::string> Log() const;
  // The packages installed on the device, sorted.
  std::vector<std::string> Packages() const;

  // Runs the real adb against the private server; its standard output.
  std::string Adb(const std::vector<std::string>& arguments) const;

  // The device goes away as a cable pulled out would: the simulator ends, the server stays
  // (and lists the device as offline).
  void Disappear();
  // The device comes back as a phone on Wi-Fi does: the same device (its storage, its serial
  // number) on a new port, so adb names it by a new serial; the old one stays in adb's list
  // as offline. Throws std::runtime_error when it does not attach.
  void ComeBackOnAnotherPort();

private:
  void Start();

  std::shared_ptr<AdbServer> m_server;
  std::filesystem::path m_storage;
  std::filesystem::path m_log;
  std::string m_externalStorage;
  Options m_options;
  std::optional<DeviceSimulator> m_simulator;
  std::string m_serial;
  std::string m_connectOutput;
};

// `adb track-devices` against the current private server, running until destruction (it never
// ends by itself). Its output is kept byte for byte: each list of devices comes as four hex
// digits (the list's length) and `serial<TAB>state<LF>` lines.
class DeviceTracker {
public:
  explicit DeviceTracker(const AdbServer& server);
  ~DeviceTracker();
  DeviceTracker(const DeviceTracker&) = delete;
  DeviceTracker& operator=(const DeviceTracker&) = delete;

  // Everything it printed so far.
  std::string Bytes() const;
  // The lists it printed so far, without their lengths.
  std::vector<std::string> Lists() const;
  // Waits until it has printed at least count lists; false when it ended first or 30 seconds
  // passed.
  bool WaitForLists(std::size_t count) const;

private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::string m_bytes;
  bool m_ended = false;
  Vorda::Platform::CancelToken m_cancel;
  std::thread m_thread;
};

// Splits track-devices output into its lists; a list not yet complete is left out.
std::vector<std::string> TrackedLists(const std::string& bytes);

}  // namespace VordaTest
