#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "sections/record_plan.h"

// The one holder of the record the operator chose, with the lines of its description. What
// shows or follows the record hears of every change from here, always in the same order, so
// that the last to hear (the configurator's own fields) sees everything else settled; a job
// takes a copy when it starts and never looks here again.

namespace Vorda {

// Who hears of a change, in the order they are told.
enum class RecordListener : std::size_t { Desk, Records, Recordings, Configurator };
inline constexpr std::size_t kRecordListenerCount = 4;

struct RecordChange {
  const ChosenRecord& record;
  const std::vector<std::string>& lines;
  // Another description than before; false when the same one was read or planned again.
  bool otherRecord = false;
};

class ChosenRecordHolder {
public:
  using Listener = std::function<void(const RecordChange&)>;

  // One listener for each place; a later one for the same place replaces it.
  void Listen(RecordListener who, Listener listener);

  // Makes `record`, read from `lines`, the chosen one. The listeners hear of it only when
  // something differs from what is held; none of them may choose again while being told.
  void Choose(ChosenRecord record, std::vector<std::string> lines);
  // The held description planned anew (the video keys became known); nothing when no record
  // is chosen.
  void Replan(RecordPlan plan);

  // Stays at one address for the holder's life: a section may keep a reference to it.
  const ChosenRecord& Record() const { return m_record; }
  const std::vector<std::string>& Lines() const { return m_lines; }
  bool Empty() const { return m_record.file.empty(); }

private:
  void Tell(bool otherRecord) const;

  ChosenRecord m_record;
  std::vector<std::string> m_lines;
  std::array<Listener, kRecordListenerCount> m_listeners;
};

}  // namespace Vorda
