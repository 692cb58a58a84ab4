#pragma once

#include <filesystem>
#include <string>

// process_child.exe, beside the test program (see process_child.cpp's opening comment).

namespace VordaTest {

std::filesystem::path ChildProgramPath();
// The same path in UTF-8, as a run's argv[0].
const std::string& ChildProgram();

}  // namespace VordaTest
