#pragma once

#include <string>
#include <vector>

namespace Vorda {

// A tool's command line: the tool's path, then its arguments, one element each.
using CommandLine = std::vector<std::string>;

// What a tool wrote to its standard output, one entry a line, without the line ends.
using CapturedOutput = std::vector<std::string>;

}  // namespace Vorda
