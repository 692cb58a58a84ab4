#include "bridge/device_watcher.h"

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/adb_commands.h"
#include "bridge/captured_output.h"
#include "bridge/step_outcome.h"

namespace Vorda {

namespace {

// How long the watcher waits before it tries adb again after adb's tracking ended.
constexpr auto kRetryPause = std::chrono::milliseconds(1000);
constexpr auto kPauseStep = std::chrono::milliseconds(50);
// How often the long list is asked for between the changes track-devices reports.
constexpr auto kListInterval = std::chrono::milliseconds(1500);
// How long a device may take to tell its serial number; one that does not answer in this time
// is asked again at the next list.
constexpr auto kSerialNumberWait = std::chrono::seconds(5);

void Pause(const Platform::CancelToken& stop) {
  for (auto waited = std::chrono::milliseconds(0); waited < kRetryPause && !stop.IsCancelled();
       waited += kPauseStep)
    std::this_thread::sleep_for(kPauseStep);
}

// `adb -s SERIAL shell getprop ro.serialno`, its lines; nothing when adb failed, the device did
// not answer in time or the watcher stops.
std::optional<CapturedOutput> AskSerialNumber(const std::string& serial,
                                              const Platform::CancelToken& stop) {
  Platform::CancelToken giveUp;
  const auto until = std::chrono::steady_clock::now() + kSerialNumberWait;
  Platform::ToolResult result;
  const CapturedOutput lines = CaptureLines(
      [&](Platform::RunOptions options) {
        options.cancel = &giveUp;
        options.onTick = [&] {
          if (stop.IsCancelled() || std::chrono::steady_clock::now() > until) giveUp.Cancel();
        };
        return Platform::RunTool(Adb::SerialNumberOf(serial).argv, options);
      },
      &result);
  if (!result.Succeeded() || result.outputTruncated || result.outputCut) return std::nullopt;
  return lines;
}

}  // namespace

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
  // The long list is the truth: it has the models, and it alone shows a device that went
  // offline (track-devices says nothing then, only when adb drops it a minute later). Each
  // change track-devices reports asks for it at once; between changes it is asked now and then.
  // Its serials are checked against track-devices' list, whose serials are exact.
  std::vector<AttachedDevice> tracked;
  const auto askForList = [&] {
    Platform::RunOptions options;
    options.cancel = &stop;
    options.captureOutput = true;
    const Platform::ToolResult list =
        Platform::RunTool(Adb::ListDevices().argv, options);
    if (!list.Succeeded()) return;
    std::vector<AttachedDevice> devices = ParseDeviceList(list.output);
    TakeExactSerials(devices, tracked);
    m_serialNumbers.Fill(devices,
                         [&](const std::string& serial) { return AskSerialNumber(serial, stop); });
    if (stop.IsCancelled()) return;
    Tell({std::move(devices), {}});
  };
  while (!stop.IsCancelled()) {
    TrackDevicesReader reader;
    tracked.clear();
    // Its own token: a stream that no longer makes sense ends this run only.
    Platform::CancelToken endRun;
    auto nextAsk = std::chrono::steady_clock::now() + kListInterval;
    Platform::RunOptions options;
    options.cancel = &endRun;
    options.onTick = [&] {
      if (stop.IsCancelled()) endRun.Cancel();
      if (std::chrono::steady_clock::now() < nextAsk) return;
      askForList();
      nextAsk = std::chrono::steady_clock::now() + kListInterval;
    };
    options.onOutput = [&](Platform::OutputStream stream, std::string_view bytes) {
      if (stream != Platform::OutputStream::Output) return;
      reader.Append(bytes);
      if (reader.Broken()) endRun.Cancel();
      std::optional<std::vector<AttachedDevice>> list = reader.Take();
      if (!list) return;
      tracked = std::move(*list);
      askForList();
      nextAsk = std::chrono::steady_clock::now() + kListInterval;
    };
    const CommandLine command = Adb::TrackDevices();
    const Platform::ToolResult result = Platform::RunTool(command.argv, options);
    if (stop.IsCancelled()) break;
    if (!result.started)
      Tell({{}, CannotRunText(command, result)});
    else if (!reader.Broken() && !result.Succeeded())
      Tell({{}, "adb does not list the devices: " + LastLines(result.errorTail, 1)});
    Pause(stop);
  }
}

}  // namespace Vorda
