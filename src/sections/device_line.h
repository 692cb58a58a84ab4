#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/device_identity.h"
#include "bridge/device_list.h"
#include "bridge/device_watcher.h"

class wxBoxSizer;
class wxChoice;
class wxCommandEvent;
class wxWindow;

namespace Vorda {

// The device line: a chooser of the devices adb knows, kept up to date by a watcher, and the
// device every job started now names.
class DeviceLine {
public:
  DeviceLine() = default;
  ~DeviceLine() { StopWatching(); }
  DeviceLine(const DeviceLine&) = delete;
  DeviceLine& operator=(const DeviceLine&) = delete;

  // The caller places the returned row (at the top of the application section).
  wxBoxSizer* Build(wxWindow* parent);
  // Starts following the devices (again, with the adb and environment of this moment, and
  // with no device chosen); stops.
  void Watch();
  void StopWatching();
  // Gives the device chooser the keyboard focus (it can always take it).
  void Focus();
  // Window's thread: shows what the watcher found and keeps the choice (or makes one while
  // none has been made).
  void ShowDevices(const DeviceSnapshot& snapshot);
  // The device every job started now works with: its own serial number, when it told one, and
  // the adb serial every adb call names, also while it is not attached (the serial it last
  // had then); nothing when no device has been chosen yet.
  DeviceIdentity ChosenIdentity() const;
  const std::string& ChosenDevice() const { return m_chosen.connection; }
  // The chosen device is listed and ready for work.
  bool ChosenDeviceReady() const;
  // The model of every device listed since the window opened, by its own serial number and
  // by adb's serial: the origin book names a device either way.
  const std::map<std::string, std::string>& Models() const { return m_models; }
  // Told on the window's thread when a device's model became known.
  void SetModelsListener(std::function<void()> listener) { m_modelsListener = std::move(listener); }

private:
  void OnChoice(wxCommandEvent& event);
  void ShowChosenDevice();

  wxChoice* m_chooser = nullptr;
  std::vector<AttachedDevice> m_devices;  // as listed in the chooser, after any lead item
  // The chooser's first item is no listed device: it asks for a choice, says that none is
  // attached or names the chosen one as not attached.
  bool m_leadItem = true;
  DeviceIdentity m_chosen;            // kept while the device is away
  AttachedDevice m_chosenDeviceSeen;  // as last listed, to name it while it is away
  std::unique_ptr<DeviceWatcher> m_watcher;
  std::map<std::string, std::string> m_models;
  std::function<void()> m_modelsListener;
  unsigned m_watch = 0;  // counts the watchers started; only the last one is shown
};

}  // namespace Vorda
