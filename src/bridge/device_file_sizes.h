#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_line.h"

// How big a record's files are on the device, asked with as few shell runs as adb lets a
// command be long. The answer names no
// file: the device prints one line per path, in the order asked, so a name with blanks, quotes
// or anything else the shell would take apart never has to be read back.

namespace Vorda {

// A shell command that prints, for each path in turn, its size in bytes when it is a regular
// file and "-" otherwise. Every path is quoted; one with a NUL or a line break must have been
// left out before.
std::string FileSizesCommand(const std::vector<std::string>& devicePaths);

// A device without the shell protocol (shell_v2) takes "shell:" and the command in one message
// of at most 4,096 bytes, and adb refuses a longer one before it asks ("error: shell command
// too long"). Newer devices take far more, but which one is attached is not known here, and
// a record's files are asked in few runs all the same. Far within any command line a system
// lets adb have, quoted for Windows or not.
inline constexpr std::size_t kMaxShellCommandBytes = 4096 - std::string_view("shell:").size();

struct FileSizesBatch {
  // The paths of one run, in the order they were given.
  std::vector<std::string> paths;
  // Paths whose command would be too long even alone: no run can ask them.
  std::vector<std::string> tooLong;
};

// Takes from the front of `remaining` the paths whose FileSizesCommand stays within
// `maxCommandBytes`, and the too long ones met on the way. Empty only when `remaining` is.
FileSizesBatch TakeFileSizesBatch(std::deque<std::string>& remaining,
                                  std::size_t maxCommandBytes = kMaxShellCommandBytes);

// The answer to FileSizesCommand for `count` paths: a size or nothing (not there) for each;
// nullopt when the answer has another number of lines or a line that is neither.
std::optional<std::vector<std::optional<std::uint64_t>>> ParseFileSizes(
    const CapturedOutput& answer, std::size_t count);

// Paths a check could not put in a command at all, by why.
struct UnaskedPaths {
  std::size_t lineBreaks = 0;  // a NUL or a line break in the name
  std::size_t tooLong = 0;     // longer than a device's shell command may be
};

// "on the device: 10 files, 205 MB; 2 missing (video1.blob, video1.supp)"; `unasked` paths
// could not be put in a command at all.
std::string DeviceCheckText(const std::vector<std::string>& devicePaths,
                            const std::vector<std::optional<std::uint64_t>>& sizes,
                            UnaskedPaths unasked);

// The same line after a delete of `record`'s files, told from which of the paths it was asked
// to delete (`asked`) the device deleted, without asking it again: "on the device: nothing
// left of log5.log", "on the device: 2 files of log5.log left (video1.blob, video1.supp)". A
// delete that stopped early (cancelled, the device gone) may have left any it did not get to.
std::string DeviceTextAfterDelete(const std::string& record, const std::vector<std::string>& asked,
                                  const std::vector<std::string>& removed, bool finished);

}  // namespace Vorda
