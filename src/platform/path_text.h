#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The program keeps paths as UTF-8 narrow strings. std::filesystem reads a narrow string in the
// system's narrow encoding, which on Windows is the ANSI code page, not UTF-8: every narrow path
// becomes a path object, and a path object a narrow string, through these two.

namespace Vorda::Platform {

std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace Vorda::Platform
