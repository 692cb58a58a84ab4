#pragma once

#include <string>
#include <string_view>

#include "device.h"

// The little shell behind the legacy "shell:" service: echo, ls, rm, rm -r, pm.

namespace VordaSim {

// Runs one command line and returns its output (stdout and stderr mixed, lines end in \n).
std::string RunShell(Device& device, std::string_view commandLine);

}  // namespace VordaSim
