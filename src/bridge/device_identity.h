#pragma once

#include <string>

// A device as the program knows it. adb names a connection, not a device: a phone on Wi-Fi or
// TCP gets a new serial ("IP:PORT") every time it connects. The device's own serial number
// (`getprop ro.serialno`) stays, so files fetched from it are known as its own whatever
// connection brought them.

namespace Vorda {

struct DeviceIdentity {
  std::string serialNumber;  // the device's own; empty when it did not tell (or no device)
  std::string connection;    // adb's serial for today's connection, as `adb -s` takes it

  bool Known() const { return !serialNumber.empty() || !connection.empty(); }

  // What the origin book writes for the device: its own serial number when it told one.
  const std::string& BookName() const { return serialNumber.empty() ? connection : serialNumber; }

  // Whether a device the book names (by serial number, or by an adb serial in books written
  // before the serial number was asked) is this one.
  bool Names(const std::string& bookDevice) const {
    return !bookDevice.empty() && (bookDevice == serialNumber || bookDevice == connection);
  }
};

}  // namespace Vorda
