#pragma once

#include <functional>
#include <string>

namespace Vorda::Platform {

// Hands a document (its path as given, relative to the working folder) to the program the
// desktop opens documents of its type with. When the desktop has none, or cannot start it,
// `failed` is called on the GUI thread with the reason in an operator's words; that may come
// after this returns, once the desktop's helper has ended, so `failed` holds what it needs.
void OpenWithDesktop(const std::string& document,
                     std::function<void(const std::string& reason)> failed);

}  // namespace Vorda::Platform
