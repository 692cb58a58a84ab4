#include "bridge/adb_commands.h"
#include "sections/configurator.h"

namespace Vorda {

Platform::ToolResult vrcConfiguratorBase::RunCommand(const CommandLine& command,
                                                     const JobControl& job) const {
  return m_device.Run(command, job);
}

CapturedOutput vrcConfiguratorBase::CaptureCommandOutput(const CommandLine& command,
                                                         const JobControl& job,
                                                         Platform::ToolResult* result) const {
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
