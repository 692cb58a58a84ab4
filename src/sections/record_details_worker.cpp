#include "sections/record_details_worker.h"

#include <exception>
#include <utility>

namespace Vorda {

RecordDetailsWorker::RecordDetailsWorker(std::function<void(const RecordSummary&)> show)
    : m_show(std::move(show)), m_worker(std::make_unique<LatestTaskWorker>()) {}

void RecordDetailsWorker::Request(RecordSummaryInput input) {
  if (!m_worker) return;
  const std::uint64_t request = ++m_latestRequest;
  m_worker->Post([this, request, input = std::move(input)] {
    RecordSummary summary;
    try {
      summary = SummariseRecord(input);
    } catch (const std::exception& error) {
      // Said in the line: the last record's details must not stay there as this one's.
      summary = RecordSummary();
      summary.unreadable = error.what();
    }
    m_handoff.CallAfter([this, request, summary = std::move(summary)] {
      if (request == m_latestRequest) m_show(summary);
    });
  });
}

void RecordDetailsWorker::Forget() {
  ++m_latestRequest;
  // An empty task takes the waiting one's place and is never run.
  if (m_worker) m_worker->Post(nullptr);
}

void RecordDetailsWorker::Stop() {
  m_worker.reset();
  ++m_latestRequest;
}

}  // namespace Vorda
