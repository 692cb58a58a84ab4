#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "bridge/device_list.h"
#include "sections/device_line.h"
#include "sections/message_box.h"
#include "sections/section_layout.h"

namespace Vorda {

namespace {

const char kNoDevice[] = "No device attached";
const char kChooseDevice[] = "Choose the device to prepare";

// The device chosen by itself: the only one there is, or else the only one ready.
const AttachedDevice* ChosenByItself(const std::vector<AttachedDevice>& devices) {
  if (devices.size() == 1 && devices.front().Usable()) return &devices.front();
  const AttachedDevice* ready = nullptr;
  for (const AttachedDevice& device : devices) {
    if (device.state != DeviceState::Ready || !device.Usable()) continue;
    if (ready != nullptr) return nullptr;
    ready = &device;
  }
  return ready;
}

DeviceIdentity IdentityOf(const AttachedDevice& device) {
  return {device.serialNumber, device.serial};
}

// The listed device that is the chosen one. A device that told its serial number is known by
// it under whatever adb serial it comes back (a phone on Wi-Fi gets a new one at every
// connection, and its old one may linger as offline); among several connections of it, a ready
// one, and of those the one it had. A connection whose device has not told a number (it is
// not ready) is taken for the chosen device when it is the chosen connection; one that told
// another number is another device.
const AttachedDevice* FindChosen(const std::vector<AttachedDevice>& devices,
                                 const DeviceIdentity& chosen) {
  const AttachedDevice* found = nullptr;
  int foundRank = 0;
  for (const AttachedDevice& device : devices) {
    if (!device.Usable()) continue;
    const bool sameConnection = device.serial == chosen.connection && !chosen.connection.empty();
    int rank = 0;
    if (!chosen.serialNumber.empty() && device.serialNumber == chosen.serialNumber)
      rank = 2 + (device.state == DeviceState::Ready ? 2 : 0) + (sameConnection ? 1 : 0);
    else if (sameConnection && (device.serialNumber.empty() || chosen.serialNumber.empty()))
      rank = 1;
    if (rank > foundRank) {
      found = &device;
      foundRank = rank;
    }
  }
  return found;
}

}  // namespace

wxBoxSizer* DeviceLine::Build(wxWindow* parent) {
  auto* caption = new wxStaticText(parent, wxID_ANY, "Device", wxDefaultPosition, wxDefaultSize, 0);
  // Always enabled, even with nothing to choose, so that the keyboard can start on the device
  // line and a screen reader reads what it says.
  m_chooser = new wxChoice(parent, wxID_ANY);
  m_chooser->Bind(wxEVT_CHOICE, &DeviceLine::OnChoice, this);
  WheelScrollsWindow(m_chooser);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(caption, RowItemFlags());
  row->AddSpacer(wxSizerFlags::GetDefaultBorder());
  row->Add(m_chooser, wxSizerFlags(1).Align(wxALIGN_CENTER_VERTICAL));
  ShowDevices({});
  return row;
}

void DeviceLine::Focus() { m_chooser->SetFocus(); }

// The watcher reports on its own thread; the chooser is the window's, so the list is handed
// over. Queued on the chooser, it is dropped with the chooser when the window goes.
void DeviceLine::Watch() {
  if (m_chooser == nullptr) return;
  StopWatching();
  // What is watched now may be another adb server: a device chosen among the old one's is not
  // looked for there.
  m_chosen = {};
  m_chosenDeviceSeen = {};
  ShowDevices({});
  wxChoice* chooser = m_chooser;
  // A report the last watcher queued before it stopped is of the old server: it is dropped.
  const unsigned watch = ++m_watch;
  m_watcher =
      std::make_unique<DeviceWatcher>([this, chooser, watch](const DeviceSnapshot& found) {
        chooser->CallAfter([this, found, watch] {
          if (watch == m_watch) ShowDevices(found);
        });
      });
  m_watcher->Start();
}

void DeviceLine::StopWatching() {
  if (m_watcher) m_watcher->Stop();
  m_watcher.reset();
}

// A device chosen once, by the operator or by itself, stays chosen: when it leaves, the line
// names it as not attached and nothing else is chosen in its place, so a job started
// meanwhile goes to no other device (it names the chosen serial, which adb refuses while it
// is away); when it comes back, under its serial or another one, it is taken again. Only while
// nothing has been chosen yet does a device get chosen by itself.
void DeviceLine::ShowDevices(const DeviceSnapshot& snapshot) {
  m_devices = snapshot.devices;
  bool newModel = false;
  for (const AttachedDevice& device : m_devices) {
    if (device.model.empty()) continue;
    for (const std::string* name : {&device.serialNumber, &device.serial}) {
      if (name->empty()) continue;
      std::string& model = m_models[*name];
      newModel = newModel || model != device.model;
      model = device.model;
    }
  }
  if (newModel && m_modelsListener) m_modelsListener();
  if (!m_chosen.Known())
    if (const AttachedDevice* own = ChosenByItself(m_devices)) m_chosen = IdentityOf(*own);
  const AttachedDevice* chosen = FindChosen(m_devices, m_chosen);
  if (chosen != nullptr) {
    // A job started now names the connection it is on now.
    m_chosen.connection = chosen->serial;
    if (!chosen->serialNumber.empty()) m_chosen.serialNumber = chosen->serialNumber;
    // Kept for naming it while it is away, with the model it last had.
    m_chosenDeviceSeen = *chosen;
  }

  m_chooser->Clear();
  m_leadItem = true;
  if (!snapshot.problem.empty()) {
    m_chooser->Append(ToDisplayText(snapshot.problem));
  } else if (m_chosen.Known() && chosen == nullptr) {
    m_chooser->Append(ToDisplayText(NotAttachedLabel(m_chosenDeviceSeen)));
  } else if (m_devices.empty()) {
    m_chooser->Append(kNoDevice);
  } else if (!m_chosen.Known()) {
    m_chooser->Append(kChooseDevice);
  } else {
    m_leadItem = false;
  }
  // With a problem the list of devices is unknown; otherwise every device is listed, so that
  // the operator can pick one.
  if (snapshot.problem.empty())
    for (const AttachedDevice& device : m_devices)
      m_chooser->Append(ToDisplayText(DeviceLabel(device)));
  ShowChosenDevice();
}

// While the chosen device is away, another device may answer at the address it had (a second
// phone on the same IP:5555). A job must not reach that one: it names the chosen device's own
// serial number instead, which adb refuses unless the device itself is attached under it, so
// the job says the chosen device is not attached.
DeviceIdentity DeviceLine::ChosenIdentity() const {
  if (m_chosen.serialNumber.empty() || FindChosen(m_devices, m_chosen) != nullptr) return m_chosen;
  for (const AttachedDevice& device : m_devices)
    if (device.serial == m_chosen.connection && !device.serialNumber.empty() &&
        device.serialNumber != m_chosen.serialNumber)
      return {m_chosen.serialNumber, m_chosen.serialNumber};
  return m_chosen;
}

bool DeviceLine::ChosenDeviceReady() const {
  const AttachedDevice* chosen = FindChosen(m_devices, m_chosen);
  return chosen != nullptr && chosen->state == DeviceState::Ready;
}

void DeviceLine::ShowChosenDevice() {
  int selection = m_leadItem ? 0 : wxNOT_FOUND;
  if (const AttachedDevice* chosen = FindChosen(m_devices, m_chosen); !m_leadItem && chosen)
    selection = static_cast<int>(chosen - m_devices.data());
  m_chooser->SetSelection(selection);
}

void DeviceLine::OnChoice(wxCommandEvent&) {
  const int selection = m_chooser->GetSelection() - (m_leadItem ? 1 : 0);
  if (selection < 0 || static_cast<std::size_t>(selection) >= m_devices.size()) {
    ShowChosenDevice();
    return;
  }
  const AttachedDevice& device = m_devices[static_cast<std::size_t>(selection)];
  if (!device.Usable()) {
    ShowChosenDevice();
    ShowError("The device " + device.serial + " cannot be used: " + device.refusal);
    return;
  }
  // A job that runs keeps the device it started with.
  m_chosen = IdentityOf(device);
  m_chosenDeviceSeen = device;
  if (m_leadItem) ShowDevices({m_devices, {}});
}

}  // namespace Vorda
