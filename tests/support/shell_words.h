#pragma once

#include <string>
#include <vector>

// What /bin/sh makes of a text as a command's arguments: it runs `printf '%s\0' x TEXT`, so
// the shell itself splits the text and removes the quotes, and prints each word it made.

namespace VordaTest {

struct ShellWords {
  bool refused = false;  // sh did not run the line (a quote left open)
  std::vector<std::string> words;
  std::string error;  // what sh wrote to its standard error, or what was wrong with its output
};

ShellWords SplitByShell(const std::string& text);

}  // namespace VordaTest
