#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Starting tools. Programs are started directly from an argument vector, never through a
// command interpreter, so no character of an argument is interpreted on this machine.

namespace Vorda::Platform {

using ArgumentVector = std::vector<std::string>;

// Runs argv[0] (a path; the search path is not consulted) with the remaining arguments,
// standard input from the null device, standard output and error inherited, and waits.
// Returns the exit status, or -1 when it could not be started or did not exit normally.
int RunProcess(const ArgumentVector& argv);

// Like RunProcess, with standard output read through a pipe: every piece that arrives is
// handed to onOutput, until the output ends; then the process is waited for.
// Returns false, having called nothing, when the program could not be started.
bool RunProcessReadingOutput(const ArgumentVector& argv,
                             const std::function<void(std::string_view)>& onOutput);

}  // namespace Vorda::Platform
