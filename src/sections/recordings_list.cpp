#include "sections/recordings_list.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sections/section_layout.h"
#include "sections/wx_text.h"

namespace Vorda {

namespace {

struct ColumnHeading {
  const char* title;
  int width;
  wxListColumnFormat format;
};

constexpr ColumnHeading kHeadings[kRecordingColumnCount] = {
    {"Recording", 90, wxLIST_FORMAT_LEFT},
    // A serial number of 18 characters and a model's name.
    {"Device", 248, wxLIST_FORMAT_LEFT},
    {"Frames", 88, wxLIST_FORMAT_RIGHT},
    {"Length", 60, wxLIST_FORMAT_RIGHT},
    // "freed on the device", and a job's words: "filming: fetching 12 / 40 files".
    {"State", 210, wxLIST_FORMAT_LEFT},
};

constexpr int kLeastDeviceWidth = 120;

class Settle {
public:
  explicit Settle(int& depth) : m_depth(depth) { ++m_depth; }
  ~Settle() { --m_depth; }
  Settle(const Settle&) = delete;
  Settle& operator=(const Settle&) = delete;

private:
  int& m_depth;
};

}  // namespace

RecordingsList::RecordingsList(wxWindow* parent)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES) {
  for (std::size_t i = 0; i < kRecordingColumnCount; ++i)
    AppendColumn(kHeadings[i].title, kHeadings[i].format, FromDIP(kHeadings[i].width));
  ShowSortIndicator(static_cast<int>(m_column), m_ascending);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    FitColumns();
  });
}

// The State column, last, takes the width the list has beyond its columns (a job's progress
// is told there). A list narrower than its columns (a small screen, a larger system font)
// would scroll sideways for a few pixels of it: the device's name gives way first.
void RecordingsList::FitColumns() {
  const int device = static_cast<int>(RecordingColumn::Device);
  const int stage = static_cast<int>(RecordingColumn::Stage);
  int fixed = 0;
  for (int column = 0; column < GetColumnCount(); ++column)
    if (column != device && column != stage) fixed += GetColumnWidth(column);
  const int room = GetClientSize().GetWidth() - fixed;
  if (room <= 0) return;
  const int deviceWidth = FromDIP(kHeadings[device].width);
  const int stageWidth = FromDIP(kHeadings[stage].width);
  const int newDevice = std::clamp(room - stageWidth, FromDIP(kLeastDeviceWidth), deviceWidth);
  const int newStage = std::max(room - newDevice, stageWidth);
  if (newDevice != GetColumnWidth(device)) SetColumnWidth(device, newDevice);
  if (newStage != GetColumnWidth(stage)) SetColumnWidth(stage, newStage);
}

void RecordingsList::SetRows(std::vector<RecordingRow> rows) {
  Settle settling(m_settling);
  const std::vector<std::string> selected = SelectedDescriptions();
  const RecordingRow* focused = RowAt(GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
  const std::string focus = focused != nullptr ? focused->description : std::string();
  m_rows = std::move(rows);
  m_order = SortedRecordings(m_rows, m_column, m_ascending);
  SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  SetItemCount(static_cast<long>(m_rows.size()));
  Reselect(selected, focus, false);
}

void RecordingsList::SortBy(RecordingColumn column) {
  SetOrder(column, column == m_column ? !m_ascending : true);
}

void RecordingsList::SetOrder(RecordingColumn column, bool ascending) {
  m_ascending = ascending;
  m_column = column;
  ShowSortIndicator(static_cast<int>(m_column), m_ascending);
  Reorder();
}

void RecordingsList::Reorder() {
  Settle settling(m_settling);
  const std::vector<std::string> selected = SelectedDescriptions();
  const RecordingRow* focused = RowAt(GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
  const std::string focus = focused != nullptr ? focused->description : std::string();
  m_order = SortedRecordings(m_rows, m_column, m_ascending);
  SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  Reselect(selected, focus, true);
}

// One pass over the rows: every row may be selected (Ctrl+A), and thousands of look-ups by
// name would hold up the window.
void RecordingsList::Reselect(const std::vector<std::string>& selected, const std::string& focus,
                              bool showFocus) {
  const std::unordered_set<std::string> names(selected.begin(), selected.end());
  for (std::size_t item = 0; item < m_order.size() && !names.empty(); ++item)
    if (names.contains(m_rows[m_order[item]].description))
      SetItemState(static_cast<long>(item), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  if (const long item = ItemOf(focus); item >= 0) {
    SetItemState(item, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    if (showFocus) EnsureVisible(item);
  }
  Refresh();
}

const RecordingRow* RecordingsList::RowAt(long item) const {
  if (item < 0 || static_cast<std::size_t>(item) >= m_order.size()) return nullptr;
  return &m_rows[m_order[static_cast<std::size_t>(item)]];
}

long RecordingsList::ItemOf(const std::string& description) const {
  if (description.empty()) return -1;
  for (std::size_t item = 0; item < m_order.size(); ++item)
    if (m_rows[m_order[item]].description == description) return static_cast<long>(item);
  return -1;
}

std::vector<std::string> RecordingsList::SelectedDescriptions() const {
  std::vector<std::string> descriptions;
  for (long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
       item = GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    if (const RecordingRow* row = RowAt(item)) descriptions.push_back(row->description);
  return descriptions;
}

void RecordingsList::SelectOnly(const std::vector<std::string>& descriptions) {
  Settle settling(m_settling);
  SetItemState(-1, 0, wxLIST_STATE_SELECTED);
  bool first = true;
  for (const std::string& description : descriptions) {
    const long item = ItemOf(description);
    if (item < 0) continue;
    SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    if (first) {
      SetItemState(item, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
      EnsureVisible(item);
      first = false;
    }
  }
}

void RecordingsList::SelectAll() {
  Settle settling(m_settling);
  SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void RecordingsList::ShowWork(const std::string& description, const std::string& words) {
  if (description == m_workOn && words == m_workWords) return;
  const long before = ItemOf(m_workOn);
  m_workOn = description;
  m_workWords = words;
  const long now = ItemOf(m_workOn);
  if (before >= 0 && before != now) RefreshItem(before);
  if (now >= 0) RefreshItem(now);
}

wxString RecordingsList::OnGetItemText(long item, long column) const {
  const RecordingRow* row = RowAt(item);
  if (row == nullptr) return wxString();
  switch (static_cast<RecordingColumn>(column)) {
    case RecordingColumn::Description:
      return ToDisplayText(row->description);
    case RecordingColumn::Device:
      return ToDisplayText(DeviceText(*row));
    case RecordingColumn::Frames:
      return ToWx(FramesText(*row));
    case RecordingColumn::Length:
      return ToWx(LengthText(*row));
    case RecordingColumn::Stage:
      if (!m_workOn.empty() && row->description == m_workOn) return ToWx(m_workWords);
      return ToWx(StageText(*row));
  }
  return wxString();
}

}  // namespace Vorda
