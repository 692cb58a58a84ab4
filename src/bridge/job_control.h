#pragma once

#include <functional>
#include <string>
#include <utility>

#include "bridge/device_identity.h"
#include "platform/process.h"

// What a job hands to every step it runs: the operator's cancel, and a place to say how far
// the work is. Shared by the window's thread (which cancels) and the worker (which runs).

namespace Vorda {

class JobControl {
public:
  using ProgressSink = std::function<void(const std::string&)>;

  JobControl() = default;
  explicit JobControl(ProgressSink progress, DeviceIdentity device = {})
      : m_progress(std::move(progress)), m_device(std::move(device)) {}
  // One step of `whole`: cancelled with it, on its device, saying how far it is through
  // `progress` (which may add where in the whole the step stands).
  JobControl(const JobControl& whole, ProgressSink progress)
      : m_progress(std::move(progress)), m_device(whole.m_device), m_whole(&whole) {}
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

  void Cancel() noexcept { m_cancel.Cancel(); }
  bool Cancelled() const noexcept { return Token().IsCancelled(); }
  const Platform::CancelToken& Token() const noexcept {
    return m_whole != nullptr ? m_whole->Token() : m_cancel;
  }

  // Worker thread: the text the pressed button should show now.
  void ReportProgress(const std::string& text) const {
    if (m_progress) m_progress(text);
  }

  // The adb serial of the device the whole job works with, as chosen when it started; empty
  // when none was chosen (adb then picks the only one there is).
  const std::string& Device() const noexcept { return m_device.connection; }
  // That device as the job knows it: also its own serial number, which names it in the
  // origin book whatever connection the job reached it by.
  const DeviceIdentity& Identity() const noexcept { return m_device; }

  // For work that nobody watches and nobody cancels (a direct call outside a job).
  static const JobControl& Unattended();

private:
  Platform::CancelToken m_cancel;
  ProgressSink m_progress;
  DeviceIdentity m_device;
  const JobControl* m_whole = nullptr;
};

}  // namespace Vorda
