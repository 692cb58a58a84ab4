/*
 * Hands paths to and from std::filesystem as wide strings, their native form on Windows.
 */
#include "platform/path_text.h"

#include "platform/windows_text.h"

namespace Vorda::Platform {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(WideFromUtf8(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) { return Utf8FromWide(path.native()); }

}  // namespace Vorda::Platform
