#pragma once

#include <string>
#include <vector>

#include "device.h"

// The package manager: the installed packages, one a line in the storage's package list,
// and its answers as `pm` and `cmd package` print them.

namespace VordaSim {

// pm's answer to its arguments ("install [-r] [-g] PATH", "uninstall PKG", "list packages"):
// "Success\n", "Failure [REASON]\n" or the listing.
std::string PackageManager(Device& device, const std::vector<std::string>& args);

// Installs the package whose bytes are in the file open at apk, as a streamed install hands
// them over: there is no file name, so the package must name itself. "Success\n" or
// "Failure [REASON]\n".
std::string InstallStreamed(Device& device, int apk);

// Whether an answer of the package manager is a refusal, which `cmd package` ends with exit
// status 1.
bool IsRefusal(const std::string& answer);

}  // namespace VordaSim
