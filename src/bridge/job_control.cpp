#include "bridge/job_control.h"

#include <utility>

namespace Vorda {

void JobControl::ReportProgress(JobProgress progress) const {
  if (progress.recording.empty()) progress.recording = m_recording;
  if (!progress.place) progress.place = m_place;
  if (!progress.job && m_job && *m_job != progress.step) progress.job = m_job;
  if (m_whole != nullptr)
    m_whole->ReportProgress(std::move(progress));
  else if (m_progress)
    m_progress(progress);
}

const JobControl& JobControl::Unattended() {
  static const JobControl unattended;
  return unattended;
}

}  // namespace Vorda
