#include "platform/chooser_accessibility.h"

#include <wx/access.h>
#include <wx/odcombo.h>

// Windows asks a window what it is through Active Accessibility, which wx answers from the
// window's wxAccessible object. The generic combo box would answer as a plain window holding a
// text field and a button; this one answers as a combo box with its name, its chosen record as
// its value, and the records as its items (read whenever asked, so they follow the list).

namespace Vorda::Platform {
namespace {

class ChooserAccessible : public wxWindowAccessible {
public:
  ChooserAccessible(wxOwnerDrawnComboBox* chooser, const std::string& name)
      : wxWindowAccessible(chooser), m_chooser(chooser), m_name(wxString::FromUTF8(name)) {}

  wxAccStatus GetRole(int childId, wxAccRole* role) override {
    if (!IsElement(childId)) return wxACC_INVALID_ARG;
    *role = childId == wxACC_SELF ? wxROLE_SYSTEM_COMBOBOX : wxROLE_SYSTEM_LISTITEM;
    return wxACC_OK;
  }

  wxAccStatus GetName(int childId, wxString* name) override {
    if (!IsElement(childId)) return wxACC_INVALID_ARG;
    *name = childId == wxACC_SELF ? m_name : m_chooser->GetString(static_cast<unsigned>(childId - 1));
    return wxACC_OK;
  }

  wxAccStatus GetValue(int childId, wxString* value) override {
    if (childId != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
    *value = m_chooser->GetValue();
    return wxACC_OK;
  }

  wxAccStatus GetChildCount(int* count) override {
    *count = static_cast<int>(m_chooser->GetCount());
    return wxACC_OK;
  }

  // The items are simple elements of the chooser, named by their number, not objects.
  wxAccStatus GetChild(int childId, wxAccessible** child) override {
    if (!IsElement(childId)) return wxACC_INVALID_ARG;
    *child = childId == wxACC_SELF ? this : nullptr;
    return wxACC_OK;
  }

private:
  bool IsElement(int childId) const {
    return childId >= 0 && static_cast<unsigned>(childId) <= m_chooser->GetCount();
  }

  wxOwnerDrawnComboBox* m_chooser;
  wxString m_name;
};

}  // namespace

void DescribeAsComboBox(wxOwnerDrawnComboBox* chooser, const std::string& name) {
  chooser->SetAccessible(new ChooserAccessible(chooser, name));
}

}  // namespace Vorda::Platform
