#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/command_line.h"

// How big a record's files are on the device, asked with one shell run. The answer names no
// file: the device prints one line per path, in the order asked, so a name with blanks, quotes
// or anything else the shell would take apart never has to be read back.

namespace Vorda {

// A shell command that prints, for each path in turn, its size in bytes when it is a regular
// file and "-" otherwise. Every path is quoted; one with a NUL or a line break must have been
// left out before.
std::string FileSizesCommand(const std::vector<std::string>& devicePaths);

// The answer to FileSizesCommand for `count` paths: a size or nothing (not there) for each;
// nullopt when the answer has another number of lines or a line that is neither.
std::optional<std::vector<std::optional<std::uint64_t>>> ParseFileSizes(
    const CapturedOutput& answer, std::size_t count);

// "on the device: 10 files, 205 MB; 2 missing (video1.blob, video1.supp)"; `unasked` paths
// could not be put in a command at all.
std::string DeviceCheckText(const std::vector<std::string>& devicePaths,
                            const std::vector<std::optional<std::uint64_t>>& sizes,
                            std::size_t unasked);

// The same line after a delete of `record`'s files, told from which of the paths it was asked
// to delete (`asked`) the device deleted, without asking it again: "on the device: nothing
// left of log5.log", "on the device: 2 files of log5.log left (video1.blob, video1.supp)". A
// delete that stopped early (cancelled, the device gone) may have left any it did not get to.
std::string DeviceTextAfterDelete(const std::string& record, const std::vector<std::string>& asked,
                                  const std::vector<std::string>& removed, bool finished);

}  // namespace Vorda
