#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_output;
  bool m_ended = false;
  std::uint16_t m_port = 0;
  int m_pid = 0;
  std::thread m_thread;
};

// A simulated device attached to a private adb server: what the program's adb calls reach while
// this lives. Throws std::runtime_error when the server or the connection cannot be set up.
class SimulatedDevice {
public:
  struct Options {
    std::string externalStorage = "/sdcard";
    std::vector<std::string> simulatorArguments;  // e.g. {"--seed"}
  };

  // Everything lives under folder: storage/, sim.log, adb-home/.
  explicit SimulatedDevice(const std::filesystem::path& folder);
  SimulatedDevice(const std::filesystem::path& folder, const Options& options);
  ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  // The host folder behind $EXTERNAL_STORAGE.
  const std::filesystem::path& Storage() const { return m_storage; }
  // Where the device keeps a path under $EXTERNAL_STORAGE ("/sdcard/a/b" → Storage()/a/b).
  std::filesystem::path HostPath(const std::string& devicePath) const;
  const std::string& Serial() const { return m_serial; }

  // The simulator's log so far, one entry a line ("service shell:…", "sync RECV /sdcard/…").
  std::vector<std::string> Log() const;
  // The packages installed on the device, sorted.
  std::vector<std::string> Packages() const;

  // Runs the real adb against the private server; its standard output.
  std::string Adb(const std::vector<std::string>& arguments) const;

  // The device goes away as a cable pulled out would: the simulator ends, the server stays.
  void Disappear();

private:
  std::filesystem::path m_storage;
  std::filesystem::path m_log;
  std::string m_externalStorage;
  std::filesystem::path m_adb;
  EnvironmentGuard m_environment;
  std::optional<DeviceSimulator> m_simulator;
  std::string m_serial;
};

}  // namespace VordaTest
