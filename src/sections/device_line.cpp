#include <string>

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "bridge/device_list.h"
#include "sections/configurator.h"
#include "sections/message_box.h"
#include "sections/section_layout.h"

namespace Vorda {

namespace {

const char kNoDevice[] = "No device attached";
const char kChooseDevice[] = "Choose the device to prepare";

// The device chosen by itself: the only one there is, or else the only one ready.
std::string ChosenByItself(const std::vector<AttachedDevice>& devices) {
  if (devices.size() == 1 && devices.front().Usable()) return devices.front().serial;
  std::string ready;
  for (const AttachedDevice& device : devices) {
    if (device.state != DeviceState::Ready || !device.Usable()) continue;
    if (!ready.empty()) return {};
    ready = device.serial;
  }
  return ready;
}

}  // namespace

wxBoxSizer* vrcConfiguratorBase::BuildDeviceLine(wxWindow* parent) {
  auto* caption = new wxStaticText(parent, wxID_ANY, "Device", wxDefaultPosition, wxDefaultSize, 0);
  m_deviceChooser = new wxChoice(parent, wxID_ANY);
  m_deviceChooser->Bind(wxEVT_CHOICE, &vrcConfiguratorBase::OnDeviceChoice, this);
  m_deviceRow = new wxBoxSizer(wxHORIZONTAL);
  m_deviceRow->Add(caption, RowItemFlags());
  m_deviceRow->AddSpacer(wxSizerFlags::GetDefaultBorder());
  m_deviceRow->Add(m_deviceChooser, wxSizerFlags(1).Align(wxALIGN_CENTER_VERTICAL));
  ShowDevices({});
  return m_deviceRow;
}

// The watcher reports on its own thread; the chooser is the window's, so the list is handed
// over. Queued on the chooser, it is dropped with the chooser when the window goes.
void vrcConfiguratorBase::WatchDevices() {
  if (m_deviceChooser == nullptr) return;
  StopWatchingDevices();
  wxChoice* chooser = m_deviceChooser;
  m_deviceWatcher = std::make_unique<DeviceWatcher>([this, chooser](const DeviceSnapshot& found) {
    chooser->CallAfter([this, found] { ShowDevices(found); });
  });
  m_deviceWatcher->Start();
}

void vrcConfiguratorBase::StopWatchingDevices() {
  if (m_deviceWatcher) m_deviceWatcher->Stop();
  m_deviceWatcher.reset();
}

void vrcConfiguratorBase::ShowDevices(const DeviceSnapshot& snapshot) {
  m_devices = snapshot.devices;
  bool stillThere = false;
  for (const AttachedDevice& device : m_devices)
    stillThere = stillThere || (device.serial == m_chosenDevice && device.Usable());
  if (!stillThere) m_chosenDevice = ChosenByItself(m_devices);
  m_devicePlaceholder = m_chosenDevice.empty() && !m_devices.empty();

  m_deviceChooser->Clear();
  if (!snapshot.problem.empty()) {
    m_deviceChooser->Append(ToDisplayText(snapshot.problem));
  } else if (m_devices.empty()) {
    m_deviceChooser->Append(kNoDevice);
  } else {
    if (m_devicePlaceholder) m_deviceChooser->Append(kChooseDevice);
    for (const AttachedDevice& device : m_devices)
      m_deviceChooser->Append(ToDisplayText(DeviceLabel(device)));
  }
  m_deviceChooser->Enable(!m_devices.empty());
  ShowChosenDevice();
}

void vrcConfiguratorBase::ShowChosenDevice() {
  int selection = m_devices.empty() || m_devicePlaceholder ? 0 : wxNOT_FOUND;
  for (std::size_t i = 0; i < m_devices.size(); ++i)
    if (m_devices[i].serial == m_chosenDevice)
      selection = static_cast<int>(i) + (m_devicePlaceholder ? 1 : 0);
  m_deviceChooser->SetSelection(selection);
}

void vrcConfiguratorBase::OnDeviceChoice(wxCommandEvent&) {
  const int selection = m_deviceChooser->GetSelection() - (m_devicePlaceholder ? 1 : 0);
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
  m_chosenDevice = device.serial;
  if (m_devicePlaceholder) ShowDevices({m_devices, {}});
}

}  // namespace Vorda
