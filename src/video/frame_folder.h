#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The folder of the BMP frames, as named by the "BMP Output" pattern.

namespace Vorda {

// The text before the pattern's last "/", or, without one, before its last backslash; none
// when the pattern names no folder. A "/" anywhere wins over a later backslash.
std::optional<std::string> PatternFolder(const std::string& pattern);

// The pattern's file name: the text after its folder, the whole pattern when it names none.
std::string PatternFileName(const std::string& pattern);

// Whether the frame folder may be deleted with everything in it: never a filesystem root, the
// working folder or a folder above it, the data folder or a folder above it.
bool IsDeletableFrameFolder(const std::filesystem::path& folder,
                            const std::filesystem::path& workingFolder,
                            const std::filesystem::path& dataFolder);

}  // namespace Vorda
