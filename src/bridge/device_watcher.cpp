#include "bridge/device_watcher.h"

#include <chrono>
#include <optional>

#include "bridge/step_outcome.h"
#include "platform/tool_paths.h"

namespace Vorda {

namespace {

// How long the watcher waits before it tries adb again after adb's tracking ended.
constexpr auto kRetryPause = std::chrono::milliseconds(1000);
constexpr auto kPauseStep = std::chrono::milliseconds(50);

void Pause(const Platform::CancelToken& stop) {
  for (auto waited = std::chrono::milliseconds(0); waited < kRetryPause && !stop.IsCancelled();
       waited += kPauseStep)
    std::this_thread::sleep_for(kPauseStep);
}

}  // namespace

std::vector<AttachedDevice> WithModels(std::vector<AttachedDevice> devices,
                                       const std::vector<AttachedDevice>& withModels) {
  for (AttachedDevice& device : devices)
    for (const AttachedDevice& known : withModels)
      if (known.serial == device.serial) device.model = known.model;
  return devices;
}

void DeviceWatcher::Start() {
  Stop();
  m_stop = std::make_unique<Platform::CancelToken>();
  m_thread = std::thread(&DeviceWatcher::Run, this, std::cref(*m_stop));
}

void DeviceWatcher::Stop() {
  if (m_stop) m_stop->Cancel();
  if (m_thread.joinable()) m_thread.join();
  m_stop.reset();
}

void DeviceWatcher::Tell(const DeviceSnapshot& snapshot) {
  if (m_toldAnything && snapshot == m_told) return;
  m_told = snapshot;
  m_toldAnything = true;
  m_listener(snapshot);
}

void DeviceWatcher::Run(const Platform::CancelToken& stop) {
  while (!stop.IsCancelled()) {
    TrackDevicesReader reader;
    // Its own token: a stream that no longer makes sense ends this run only.
    Platform::CancelToken endRun;
    Platform::RunOptions options;
    options.cancel = &endRun;
    options.onTick = [&] {
      if (stop.IsCancelled()) endRun.Cancel();
    };
    options.onOutput = [&](Platform::OutputStream stream, std::string_view bytes) {
      if (stream != Platform::OutputStream::Output) return;
      reader.Append(bytes);
      if (reader.Broken()) endRun.Cancel();
      std::optional<std::vector<AttachedDevice>> devices = reader.Take();
      if (!devices) return;
      // track-devices names serials and states only; the models come from the long list.
      Platform::RunOptions listOptions;
      listOptions.cancel = &stop;
      listOptions.captureOutput = true;
      const Platform::ToolResult list =
          Platform::RunTool({Platform::kAdbPath, "devices", "-l"}, listOptions);
      Tell({list.Succeeded() ? WithModels(std::move(*devices), ParseDeviceList(list.output))
                             : std::move(*devices),
            {}});
    };
    const CommandLine command{Platform::kAdbPath, "track-devices"};
    const Platform::ToolResult result = Platform::RunTool(command, options);
    if (stop.IsCancelled()) break;
    if (!result.started)
      Tell({{}, CannotRunText(command, result)});
    else if (!reader.Broken() && !result.Succeeded())
      Tell({{}, "adb does not list the devices: " + LastLines(result.errorTail, 1)});
    Pause(stop);
  }
}

}  // namespace Vorda
