/*
 * Routes a command line to the device bridge or to the local tools, judged by its tool alone. The
 * two shell helpers wrap their text with Adb::Shell and go through the same routing, handing the
 * job control on unchanged.
 */
#include "bridge/adb_commands.h"
#include "bridge/local_tools.h"
#include "sections/configurator.h"

namespace Vorda {

// Only adb's commands go to the device bridge; the other tools work on this computer.
Platform::ToolResult vrcConfiguratorBase::RunCommand(const CommandLine& command,
                                                     const JobControl& job) const {
  if (command.tool != Tool::Adb) return LocalTools::Run(command, job);
  return m_device.Run(command, job);
}

CapturedOutput vrcConfiguratorBase::CaptureCommandOutput(const CommandLine& command,
                                                         const JobControl& job,
                                                         Platform::ToolResult* result) const {
  // The same test as in RunCommand: the two must stay in step, or a tool would run in one place
  // and have its output captured in another.
  if (command.tool != Tool::Adb) return LocalTools::Capture(command, job, result);
  return m_device.Capture(command, job, result);
}

Platform::ToolResult vrcConfiguratorBase::AdbShell(const std::string& shellCommand,
                                                   const JobControl& job) const {
  return RunCommand(Adb::Shell(shellCommand), job);
}

CapturedOutput vrcConfiguratorBase::AdbShellCapture(const std::string& shellCommand,
                                                    const JobControl& job,
                                                    Platform::ToolResult* result) const {
  return CaptureCommandOutput(Adb::Shell(shellCommand), job, result);
}

}  // namespace Vorda
