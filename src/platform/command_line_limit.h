#pragma once

#include <cstddef>
#include <string_view>

#include "platform/process.h"

// How long a command line this system lets RunTool hand to a tool, for work that passes many
// arguments to one run (a pull of many files) and must keep each run within it. Lengths add
// up: a command line's is its program's plus each further argument's.

namespace Vorda::Platform {

// The longest command line a tool may get, in the units the two functions below count.
std::size_t MaxCommandLineLength();
// How much of that argv takes.
std::size_t CommandLineLength(const ArgumentVector& argv);
// How much one further argument after the program adds.
std::size_t ArgumentLength(std::string_view argument);

}  // namespace Vorda::Platform
