#include "bridge/serial_numbers.h"

#include <map>
#include <set>

#include "bridge/device_answers.h"

namespace Vorda {

namespace {

bool CanBeAsked(const AttachedDevice& device) {
  return device.state == DeviceState::Ready && device.Usable();
}

}  // namespace

void SerialNumbers::Fill(std::vector<AttachedDevice>& devices, const Ask& ask) {
  std::set<std::string> ready;
  for (const AttachedDevice& device : devices)
    if (CanBeAsked(device)) ready.insert(device.serial);
  std::erase_if(m_connections, [&](const auto& entry) { return !ready.contains(entry.first); });

  for (AttachedDevice& device : devices) {
    device.serialNumber.clear();
    if (!CanBeAsked(device)) continue;
    Connection& connection = m_connections[device.serial];
    if (!connection.answered && connection.failures < kMaxAsks) {
      if (const std::optional<CapturedOutput> answer = ask(device.serial)) {
        connection.number = ParseSerialNumberAnswer(*answer);
        connection.answered = true;
      } else {
        ++connection.failures;
      }
    }
    device.serialNumber = connection.number;
  }
}

}  // namespace Vorda
