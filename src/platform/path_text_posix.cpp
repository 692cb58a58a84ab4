#include "platform/path_text.h"

namespace Vorda::Platform {

// The bytes are the name: a name that is not UTF-8 (a device may hand one) still names its file.
std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::string(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) { return path.native(); }

}  // namespace Vorda::Platform
