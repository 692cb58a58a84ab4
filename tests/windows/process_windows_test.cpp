// What RunTool does on Windows only: program paths, command lines, handles. What every system
// shares is in tests/unit/process_shared_test.cpp; both run process_child.exe (see its opening
// comment), which lies beside this test program.

#include "platform/process.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bridge/argument_batches.h"
#include "child_program.h"
#include "platform/command_line_limit.h"
#include "platform/windows_text.h"
#include "support/process_children.h"
#include "support/run_options.h"
#include "support/temporary_folder.h"

namespace Vorda::Platform {
namespace {

namespace fs = std::filesystem;
using VordaTest::Capturing;
using VordaTest::ChildProgram;
using VordaTest::ChildProgramPath;

std::string Utf8(const fs::path& path) { return Utf8FromWide(path.native()); }

ArgumentVector ChildWith(std::initializer_list<std::string> arguments) {
  ArgumentVector argv{ChildProgram()};
  argv.insert(argv.end(), arguments);
  return argv;
}

class ProcessWindowsTest : public testing::Test {
protected:
  const fs::path& Folder() const { return m_folder.Path(); }

private:
  VordaTest::TemporaryFolder m_folder;
};

// --- Program paths and command lines -------------------------------------------------------

// The program echoes the arguments after its mode word; both ways it reads them must give back
// exactly what was sent.
void ExpectEchoed(const std::string& program, const ArgumentVector& arguments) {
  ArgumentVector argv{program, "echo-args"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ToolResult result = RunTool(argv, Capturing());
  EXPECT_TRUE(result.Succeeded()) << StartFailureText(result);
  EXPECT_EQ(result.errorTail, "");
  for (const ArgumentVector& reading : VordaTest::EchoedArguments(result.output))
    EXPECT_EQ(reading, arguments);
}

// A program path with blanks and letters beyond ASCII, as an installation folder may have.
TEST_F(ProcessWindowsTest, ProgramPathMayHoldBlanksAndAnyLetters) {
  const fs::path folder = Folder() / L"Vorda Tools \u00fc \u65e5\u672c";
  fs::create_directories(folder);
  const fs::path copy = folder / L"child \u00e9.exe";
  fs::copy_file(ChildProgramPath(), copy);
  ExpectEchoed(Utf8(copy), {"a\\", "b c"});
}
// A pull's batches of long device paths, each started as a real process: CreateProcessW takes
// every command line the batcher lets through, the longest one it allows included, and the
// tool reads back every argument whole. A path that no line can carry is left out of the runs.
TEST_F(ProcessWindowsTest, EveryPullBatchStartsWithEveryArgumentWhole) {
  // The child stands in for adb; its mode word is one more argument of the measured run.
  const ArgumentVector fixed{ChildProgram(), "echo-args", "-s", "R58M12345", "pull", ".\\data"};
  const std::size_t room = MaxCommandLineLength() - CommandLineLength(fixed);
  const std::string folder = "/sdcard/VordaARApp/Aufnahmen M\xc3\xa4rz/";
  std::deque<std::string> remaining;
  for (int i = 0; i < 300; ++i)
    remaining.push_back(folder + std::string(250, 'x') + " \xc3\x9f " + std::to_string(i) + ".blob");
  // Exactly as long as a line may be, and a unit more: each letter added is one unit.
  const std::size_t fill = room - ArgumentLength(folder);
  remaining.push_back(folder + std::string(fill, 'e'));
  remaining.push_back(folder + std::string(fill + 1, 'o'));
  ASSERT_EQ(ArgumentLength(remaining[300]), room);

  std::size_t runs = 0;
  std::vector<std::string> tooLong;
  while (!remaining.empty()) {
    const ArgumentBatch batch = TakeBatch(remaining, fixed);
    tooLong.insert(tooLong.end(), batch.tooLong.begin(), batch.tooLong.end());
    if (batch.arguments.empty()) continue;
    ArgumentVector arguments(fixed.begin() + 2, fixed.end());
    arguments.insert(arguments.end(), batch.arguments.begin(), batch.arguments.end());
    SCOPED_TRACE("run " + std::to_string(runs));
    ExpectEchoed(ChildProgram(), arguments);
    ++runs;
  }
  EXPECT_GT(runs, 2u);
  ASSERT_EQ(tooLong.size(), 1u);
  EXPECT_EQ(tooLong.front().back(), 'o');
}

// --- Standard handles --------------------------------------------------------------------
// The child reads to the end of its input; anything but the null device would keep it waiting
// (the cancel only keeps a failure from hanging the test).
TEST_F(ProcessWindowsTest, StandardInputEndsAtOnce) {
  CancelToken cancel;
  std::atomic<bool> returned{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 1000 && !returned; ++i) ::Sleep(10);
    cancel.Cancel();
  });
  RunOptions options = Capturing();
  options.cancel = &cancel;
  const ToolResult result = RunTool(ChildWith({"read-stdin"}), options);
  returned = true;
  watchdog.join();
  EXPECT_FALSE(result.cancelled);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output, "0\n");
}

// --- What the tool inherits and leaves behind ------------------------------------------------

// A handle this process made inheritable (as other code in the program or a library might)
// must not reach the tool: a server outliving the tool would keep it open.
TEST_F(ProcessWindowsTest, OnlyTheStandardHandlesAreInherited) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(writeEnd, "leaked", 6, &written, nullptr));
  const ToolResult result = RunTool(
      ChildWith({"probe-handle", std::to_string(reinterpret_cast<std::uintptr_t>(readEnd))}),
      Capturing());
  ::CloseHandle(readEnd);
  ::CloseHandle(writeEnd);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output, "nothing\n");
}

// Neither tool of a pipeline gets a handle this process made inheritable; each gets only its
// three standard handles.
TEST_F(ProcessWindowsTest, PipelineToolsInheritOnlyTheirStandardHandles) {
  const auto probed = [&](bool byFirst) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return std::string("no pipe");
    DWORD written = 0;
    ::WriteFile(writeEnd, "leaked", 6, &written, nullptr);
    const ArgumentVector probe =
        ChildWith({"probe-handle", std::to_string(reinterpret_cast<std::uintptr_t>(readEnd))});
    // The first's finding goes through the pipe; the second copies it on.
    const ArgumentVector copies = VordaTest::TakesInput(Folder(), VordaTest::kAllInput, true, {});
    const PipelineResult result =
        byFirst ? RunPipeline(probe, {}, copies, Capturing())
                : RunPipeline(VordaTest::WritesPieces(Folder(), {}), {}, probe, Capturing());
    ::CloseHandle(readEnd);
    ::CloseHandle(writeEnd);
    EXPECT_TRUE(result.first.Succeeded());
    EXPECT_TRUE(result.second.Succeeded());
    return result.second.output;
  };
  EXPECT_EQ(probed(true), "nothing\n");
  EXPECT_EQ(probed(false), "nothing\n");
}

}  // namespace
}  // namespace Vorda::Platform
