#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "platform/process.h"

// Many files handed to one tool run (adb pull SRC... FOLDER) as few runs as the system allows.

namespace Vorda {

// A run that fails part-way should not have to be repeated for thousands of files.
inline constexpr std::size_t kMaxBatchArguments = 500;

struct ArgumentBatch {
  // The arguments of one run, in the order they were given.
  std::vector<std::string> arguments;
  // Arguments that do not fit a command line even alone with the run's others: no run can
  // carry them.
  std::vector<std::string> tooLong;
};

// Takes from the front of `remaining` the arguments of the next run whose other arguments
// (the program first) are `fixed`: at most kMaxBatchArguments, and as many as keep the whole
// command line within this system's limit (Platform::MaxCommandLineLength), wherever among
// `fixed` they go. An argument that cannot fit even alone is taken into `tooLong`. Empty
// only when `remaining` is.
ArgumentBatch TakeBatch(std::deque<std::string>& remaining, const Platform::ArgumentVector& fixed);

}  // namespace Vorda
