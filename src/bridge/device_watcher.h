#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/device_list.h"
#include "bridge/serial_numbers.h"
#include "platform/process.h"

// Follows the devices the adb server knows, on a thread of its own, so the window can list
// them without ever waiting for adb: `adb devices -l` tells the devices with their states and
// models, asked at once whenever `adb track-devices` reports a change and every moment or so
// besides; each device, once ready, is asked for its own serial number, once a connection.
// When adb cannot be run, or its server goes away, the watcher says so and tries again a
// moment later.

namespace Vorda {

struct DeviceSnapshot {
  std::vector<AttachedDevice> devices;
  // Why there is no list (adb cannot be run); empty when the list is adb's answer.
  std::string problem;
  bool operator==(const DeviceSnapshot&) const = default;
};

class DeviceWatcher {
public:
  // Called on the watcher's thread whenever what it knows changes.
  using Listener = std::function<void(const DeviceSnapshot&)>;

  explicit DeviceWatcher(Listener listener) : m_listener(std::move(listener)) {}
  ~DeviceWatcher() { Stop(); }
  DeviceWatcher(const DeviceWatcher&) = delete;
  DeviceWatcher& operator=(const DeviceWatcher&) = delete;

  // Starts watching with the adb and the environment of this moment (a running watcher is
  // stopped first).
  void Start();
  // Ends adb's tracking and waits for the thread.
  void Stop();

private:
  void Run(const Platform::CancelToken& stop);
  void Tell(const DeviceSnapshot& snapshot);

  Listener m_listener;
  std::unique_ptr<Platform::CancelToken> m_stop;
  std::thread m_thread;
  SerialNumbers m_serialNumbers;  // the watcher's thread's own
  DeviceSnapshot m_told;
  bool m_toldAnything = false;
};


}  // namespace Vorda
