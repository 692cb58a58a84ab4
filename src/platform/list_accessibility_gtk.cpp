#include "platform/list_accessibility.h"

#include <gtk/gtk.h>
#include <wx/listctrl.h>

// wx draws its list itself inside a widget of its own class: the widget's accessibility object
// is told it is a table and by which name, the way the picture is told what it is.

namespace Vorda::Platform {

void DescribeList(wxListCtrl* list, const std::string& name) {
  GtkWidget* widget = list == nullptr ? nullptr : list->GetHandle();
  if (widget == nullptr) return;
  if (AtkObject* accessible = gtk_widget_get_accessible(widget)) {
    atk_object_set_role(accessible, ATK_ROLE_TABLE);
    atk_object_set_name(accessible, name.c_str());
  }
}

}  // namespace Vorda::Platform
