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

// The lines of a description file, without their line ends (a CR right before an LF counts as
// part of the line end). Empty lines count; so does a last line without a line feed. False
// when the file cannot be opened.
bool ReadDescriptionLines(const std::string& path, std::vector<std::string>& lines);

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
// not "", "." or ".." (the folder itself or the one above it), no "/", and no NUL or line break
// (see HoldsNulOrLineBreak). Any other byte is fine: the name only ever reaches the file system
// and adb's argument vector.
bool IsLocalFileName(const std::string& fileName);
// Why a file from the device is not fetched under fileName, for the operator ("not fetched:
// ..."); empty when IsLocalFileName accepts it.
std::string LocalFileNameRefusal(const std::string& fileName);

}  // namespace Vorda
