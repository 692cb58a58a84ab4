#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sections/record_file_entry.h"

// Reading a record description: text lines of a key, one blank and a value.

namespace Vorda {

// True when line carries key: the line starts with the key, byte for byte, followed by one
// blank. entry then gets everything after that blank, untrimmed, as its device path, and what
// follows the path's last "/" as its file name. entry is left alone when the line does not match.
bool MatchRecordKey(const std::string& key, const std::string& line, RecordFileEntry& entry);

// A description is a few dozen short lines. A file beyond these sizes is not one (or it is a
// device file that never ends), and it is not read into memory.
inline constexpr std::size_t kMaxDescriptionBytes = 1u << 20;
inline constexpr std::size_t kMaxDescriptionLineBytes = 64u << 10;

enum class DescriptionFault { None, CannotRead, TooLarge };

// How reading a description went; true when its lines were read.
struct DescriptionRead {
  DescriptionFault fault = DescriptionFault::None;
  explicit operator bool() const noexcept { return fault == DescriptionFault::None; }
};

// The lines of a description file, without their line ends (a CR right before an LF counts as
// part of the line end), appended to `lines`. Empty lines count; so does a last line without a
// line feed. CannotRead when the file cannot be opened or read; TooLarge when it holds more
// than kMaxDescriptionBytes or a line (without its line end) longer than
// kMaxDescriptionLineBytes, in which case reading stops there. `lines` is left alone unless
// the whole file was read.
DescriptionRead ReadDescriptionLines(const std::string& path, std::vector<std::string>& lines);

// What the operator is told about a description that was not read, naming it by `path`;
// empty when it was read.
std::string DescriptionReadRefusal(const DescriptionRead& read, const std::string& path);

// The record's identifier: the listed name without the prefix's length of leading characters
// and without the trailing "." + extension's length of characters. The prefix itself is not
// compared. A name too short for both keeps everything after the prefix's length.
std::string RecordIdentifier(const std::string& listedName, std::size_t prefixLength,
                             std::size_t extensionLength);

// The order an operator looks for records in: runs of digits compare by their value, so log2
// comes before log10; everything else compares byte by byte, so a sub-folder's records sort
// by their path. Equal values with different spellings (log02, log2) keep a fixed order.
bool NaturalLess(const std::string& a, const std::string& b);

// The file name under which a data file is kept locally, beside the others in the data folder:
// one plain file name on this system (Platform::IsPlainFileName: not "", "." or "..", no "/";
// on Windows no "\", drive, device name...), and no NUL or line break (see
// HoldsNulOrLineBreak). Any other byte is fine: the name only ever reaches the file system and
// adb's argument vector.
bool IsLocalFileName(const std::string& fileName);
// Why a file from the device is not fetched under fileName, for the operator ("not fetched:
// ..."); empty when IsLocalFileName accepts it.
std::string LocalFileNameRefusal(const std::string& fileName);

}  // namespace Vorda
