// Each command-line tool tells the version the project is built as, the one CMake's project()
// sets, and names the option in its usage.

#include <gtest/gtest.h>

#include <string>

#include "support/tool_run.h"

#if !defined(VORDA_BLOB2BMP) || !defined(VORDA_BLOBMERGE) || !defined(VORDA_EXPECTED_VERSION)
#error "VORDA_BLOB2BMP, VORDA_BLOBMERGE and VORDA_EXPECTED_VERSION must be defined"
#endif

namespace Vorda {
namespace {

using VordaTest::RunTool;
using VordaTest::ToolRun;

struct Tool {
  const char* name;
  const char* path;
};

const Tool kTools[] = {{"blob2bmp", VORDA_BLOB2BMP}, {"blobmerge", VORDA_BLOBMERGE}};

TEST(ToolVersionTest, EachToolPrintsItsNameAndTheProjectVersion) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    const ToolRun run = RunTool({tool.path, "--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string(tool.name) + " " + VORDA_EXPECTED_VERSION + "\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST(ToolVersionTest, EachToolsUsageNamesTheVersionOption) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    const ToolRun run = RunTool({tool.path, "--help"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string(tool.name) + " --help | --version\n"), std::string::npos)
        << run.out;
  }
}

}  // namespace
}  // namespace Vorda
