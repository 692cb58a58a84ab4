#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/command_line.h"
#include "bridge/device_list.h"

// The devices' own serial numbers, asked once for each connection. adb's serial names the
// connection (a phone on Wi-Fi gets a new "IP:PORT" each time), so a number is kept only while
// that connection lasts: once adb no longer lists the serial as ready, the next device under
// it may be another one, and it is asked again.

namespace Vorda {

class SerialNumbers {
public:
  // Puts the question to the device adb reaches by the serial given (Adb::SerialNumberOf):
  // the lines it answered, or nullopt when adb failed or the answer did not come in time.
  using Ask = std::function<std::optional<CapturedOutput>(const std::string& serial)>;

  // A device that cannot be asked (adb fails every time) is not asked for ever: after this
  // many failures it stays without a number until it leaves.
  static constexpr int kMaxAsks = 3;

  // Sets each device's serialNumber, asking the ready ones that have not told theirs on this
  // connection yet; a device that is not ready, or whose serial cannot be used, is not asked
  // and has none. Numbers of serials not listed as ready are forgotten.
  void Fill(std::vector<AttachedDevice>& devices, const Ask& ask);

private:
  struct Connection {
    std::string number;  // empty: not told
    bool answered = false;
    int failures = 0;
  };
  std::map<std::string, Connection> m_connections;
};

}  // namespace Vorda
