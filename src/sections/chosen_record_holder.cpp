#include "sections/chosen_record_holder.h"

#include <utility>

namespace Vorda {

void ChosenRecordHolder::Listen(RecordListener who, Listener listener) {
  m_listeners[static_cast<std::size_t>(who)] = std::move(listener);
}

void ChosenRecordHolder::Choose(ChosenRecord record, std::vector<std::string> lines) {
  if (record == m_record && lines == m_lines) return;
  const bool otherRecord = record.file != m_record.file;
  m_record = std::move(record);
  m_lines = std::move(lines);
  Tell(otherRecord);
}

void ChosenRecordHolder::Replan(RecordPlan plan) {
  if (Empty() || plan == m_record.plan) return;
  m_record.plan = std::move(plan);
  Tell(false);
}

void ChosenRecordHolder::Tell(bool otherRecord) const {
  const RecordChange change{m_record, m_lines, otherRecord};
  for (const Listener& listener : m_listeners)
    if (listener) listener(change);
}

}  // namespace Vorda
