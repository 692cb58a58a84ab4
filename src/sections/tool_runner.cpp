#include <string_view>

#include "bridge/adb_commands.h"
#include "bridge/captured_output.h"
#include "platform/process.h"
#include "sections/configurator.h"

namespace Vorda {

int vrcConfiguratorBase::RunCommand(const CommandLine& command) const {
  return Platform::RunProcess(command);
}

CapturedOutput vrcConfiguratorBase::CaptureCommandOutput(const CommandLine& command) const {
  CapturedOutputBuilder output;
  if (!Platform::RunProcessReadingOutput(
          command, [&output](std::string_view bytes) { output.Append(bytes); })) {
    return {};
  }
  return output.Finish();
}

void vrcConfiguratorBase::AdbShell(const std::string& shellCommand) const {
  RunCommand(Adb::Shell(shellCommand));
}

CapturedOutput vrcConfiguratorBase::AdbShellCapture(const std::string& shellCommand) const {
  return CaptureCommandOutput(Adb::Shell(shellCommand));
}

}  // namespace Vorda
