#include <string>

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
  m_chosenDevice.clear();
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
// is away); when it comes back it is taken again. Only while nothing has been chosen yet does
// a device get chosen by itself.
void DeviceLine::ShowDevices(const DeviceSnapshot& snapshot) {
  m_devices = snapshot.devices;
  if (m_chosenDevice.empty()) m_chosenDevice = ChosenByItself(m_devices);
  const AttachedDevice* chosen = nullptr;
  for (const AttachedDevice& device : m_devices)
    if (device.serial == m_chosenDevice && device.Usable()) chosen = &device;
  // Kept for naming it while it is away, with the model it last had.
  if (chosen != nullptr) m_chosenDeviceSeen = *chosen;

  m_chooser->Clear();
  m_leadItem = true;
  if (!snapshot.problem.empty()) {
    m_chooser->Append(ToDisplayText(snapshot.problem));
  } else if (!m_chosenDevice.empty() && chosen == nullptr) {
    m_chooser->Append(ToDisplayText(NotAttachedLabel(m_chosenDeviceSeen)));
  } else if (m_devices.empty()) {
    m_chooser->Append(kNoDevice);
  } else if (m_chosenDevice.empty()) {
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

bool DeviceLine::ChosenDeviceReady() const {
  for (const AttachedDevice& device : m_devices)
    if (device.serial == m_chosenDevice && !m_chosenDevice.empty())
      return device.state == DeviceState::Ready && device.Usable();
  return false;
}

void DeviceLine::ShowChosenDevice() {
  int selection = m_leadItem ? 0 : wxNOT_FOUND;
  if (!m_leadItem)
    for (std::size_t i = 0; i < m_devices.size(); ++i)
      if (m_devices[i].serial == m_chosenDevice) selection = static_cast<int>(i);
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
  m_chosenDevice = device.serial;
  m_chosenDeviceSeen = device;
  if (m_leadItem) ShowDevices({m_devices, {}});
}

}  // namespace Vorda
