#pragma once

#include <string_view>

// What the file system takes as one plain file name inside a folder, for names that come from
// a device: a name that could lead elsewhere (a folder part, a drive, a device) is refused.

namespace Vorda::Platform {

// Not "", "." or "..", and no "/" or NUL anywhere. On Windows also no "\", ":" (a drive or a
// stream), none of < > " | ? * or a control character, not ending in "." or " " (Windows drops
// them, so the file would land under another name), valid UTF-8, and not a device name (CON,
// PRN, AUX, NUL, COM0-9, LPT0-9, with or without an extension).
bool IsPlainFileName(std::string_view name);

}  // namespace Vorda::Platform
