#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <wx/listctrl.h>

#include "sections/recording_catalogue.h"

// The rows of the box "Recordings": a virtual list, so that thousands of recordings cost only
// the rows in sight, in the order of the column last clicked. It keeps which recordings are
// selected, by their descriptions, while the rows are replaced or sorted anew, and the words of
// the job that works on one of them.

namespace Vorda {

class RecordingsList : public wxListCtrl {
public:
  explicit RecordingsList(wxWindow* parent);

  void SetRows(std::vector<RecordingRow> rows);
  // By `column`; the column that orders the rows already is reversed.
  void SortBy(RecordingColumn column);
  void SetOrder(RecordingColumn column, bool ascending);
  std::size_t RowCount() const { return m_rows.size(); }
  // The row shown at `item`; nullptr past the end.
  const RecordingRow* RowAt(long item) const;
  // Where the recording of `description` is shown; -1 when it is not listed.
  long ItemOf(const std::string& description) const;
  std::vector<std::string> SelectedDescriptions() const;
  // Selects these rows and no others; the first becomes the focused row, in sight.
  void SelectOnly(const std::vector<std::string>& descriptions);
  void SelectAll();
  // While a job works on the recording of `description`, its State says `words` instead of
  // the row's own state; an empty description gives every row its own state back.
  void ShowWork(const std::string& description, const std::string& words);
  // While the list itself selects (rows replaced, sorted, the chooser followed), its selection
  // events tell of nothing the operator did.
  bool Settling() const { return m_settling > 0; }

protected:
  wxString OnGetItemText(long item, long column) const override;

private:
  void FitColumns();
  void Reorder();
  void Reselect(const std::vector<std::string>& selected, const std::string& focus,
                bool showFocus);

  std::vector<RecordingRow> m_rows;
  std::vector<std::size_t> m_order;  // item -> row
  RecordingColumn m_column = RecordingColumn::Description;
  bool m_ascending = true;
  int m_settling = 0;
  std::string m_workOn;  // the description the running job works on; empty: none
  std::string m_workWords;
};

}  // namespace Vorda
