#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "bridge/device_identity.h"
#include "bridge/job_progress.h"
#include "platform/process.h"

// What a job hands to every step it runs: the operator's cancel, and a place to say how far
// the work is. Shared by the window's thread (which cancels) and the worker (which runs).

namespace Vorda {

class JobControl {
public:
  using ProgressSink = std::function<void(const JobProgress&)>;

  JobControl() = default;
  explicit JobControl(ProgressSink progress, DeviceIdentity device = {})
      : m_progress(std::move(progress)), m_device(std::move(device)) {}
  // A job whose first words are `start`: its step names the job, so a value of another step
  // is told as a stage of it, and its recording is the one every value concerns.
  JobControl(ProgressSink progress, DeviceIdentity device, const JobProgress& start)
      : m_progress(std::move(progress)),
        m_device(std::move(device)),
        m_job(start.step),
        m_recording(start.recording) {}
  // One step of `whole`: cancelled with it, on its device, its progress told as the whole's
  // with where in the whole it stands and the recording it works on.
  JobControl(const JobControl& whole, BatchPlace place, std::string recording)
      : m_device(whole.m_device),
        m_whole(&whole),
        m_recording(std::move(recording)),
        m_place(place) {}
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

  void Cancel() noexcept { m_cancel.Cancel(); }
  bool Cancelled() const noexcept { return Token().IsCancelled(); }
  const Platform::CancelToken& Token() const noexcept {
    return m_whole != nullptr ? m_whole->Token() : m_cancel;
  }

  // Worker thread: how far the work is now. What the job knows and the value leaves out (the
  // recording, the place in a batch, the job's own step) is added to it.
  void ReportProgress(JobProgress progress) const;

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
  std::optional<JobStep> m_job;
  std::string m_recording;
  std::optional<BatchPlace> m_place;
};

}  // namespace Vorda
