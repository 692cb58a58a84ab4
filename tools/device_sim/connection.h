#pragma once

#include "device.h"

// One adb connection: the handshake and the OPEN/OKAY/WRTE/CLSE streams on it.

namespace VordaSim {

// Serves the socket until it closes or sends something malformed; does not close fd.
void ServeConnection(int fd, Device& device);

}  // namespace VordaSim
