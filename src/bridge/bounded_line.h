#pragma once

#include <cstddef>
#include <istream>
#include <string>

// One line of a text file the program wrote itself (a frame table, the origin book), read
// without ever holding more of it than the longest line such a file can have: a damaged file
// (zeros, a huge file without a line end) must not take the memory while one line is read.

namespace Vorda {

enum class BoundedLine { Read, End, TooLong };

// The next line without its line end, and without the CR of a CR LF (files saved again on
// Windows). A line longer than `maxBytes` is not kept, nor read further: TooLong, and the
// file is damaged from there on. End only when nothing is left.
BoundedLine ReadBoundedLine(std::istream& in, std::string& line, std::size_t maxBytes);

}  // namespace Vorda
