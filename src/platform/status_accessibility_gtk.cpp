#include "platform/status_accessibility.h"

#include <gtk/gtk.h>
#include <wx/statusbr.h>

// On GTK wx draws the status bar itself on a plain widget, whose accessible object (ATK) has no
// role and no text: a screen reader passes it by in silence. Its role and name are set on it
// directly, the name being the line, so a change of the line is announced as a change of name.

namespace Vorda::Platform {
namespace {

AtkObject* Accessible(wxStatusBar* bar) {
  GtkWidget* widget = bar == nullptr ? nullptr : bar->GetHandle();
  return widget == nullptr ? nullptr : gtk_widget_get_accessible(widget);
}

}  // namespace

void DescribeStatusBar(wxStatusBar* bar) {
  if (AtkObject* accessible = Accessible(bar)) {
    atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
    atk_object_set_name(accessible, bar->GetStatusText().utf8_str());
  }
}

void SetStatusBarLine(wxStatusBar* bar, const std::string& line) {
  if (AtkObject* accessible = Accessible(bar)) atk_object_set_name(accessible, line.c_str());
}

}  // namespace Vorda::Platform
