#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace VordaTest {

// What a command-line tool did: its exit status (-1: did not start or did not exit) and what
// it wrote to its standard output and error.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs argv through the program's own process starter and collects both outputs, byte for
// byte: standard output whole, standard error as the starter keeps it, its last
// Vorda::Platform::kErrorTailBytes (plenty for a tool's messages).
ToolRun RunTool(const Vorda::Platform::ArgumentVector& argv);

// A tool's output line by line, without the line feeds.
std::vector<std::string> Lines(const std::string& text);

// The lines of a tool's standard error that are its messages, "blob2bmp: …" for blob2bmp.
std::vector<std::string> MessagesOf(const std::string& tool, const std::string& text);

// "exit N" and the standard error, for a failed expectation's message.
std::string DescribeExit(const ToolRun& run);

}  // namespace VordaTest
