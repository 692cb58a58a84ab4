#pragma once

#include <filesystem>
#include <string>

#include "platform/process.h"

namespace VordaTest {

// What a command-line tool did: its exit status (-1: did not start or did not exit) and what
// it wrote to its standard output and error.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs argv through the program's own process starter and collects both outputs. The starter
// lets the tool inherit this process's standard output and error, so for the length of the run
// they point at files in scratch (removed again afterwards).
ToolRun RunTool(const Vorda::Platform::ArgumentVector& argv, const std::filesystem::path& scratch);

}  // namespace VordaTest
