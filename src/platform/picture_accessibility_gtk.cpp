#include "platform/picture_accessibility.h"

#include <gtk/gtk.h>
#include <wx/window.h>

// wx gives its widgets GTK's accessibility objects; their name and description are set on them
// directly (an image role, so a screen reader says what kind of thing it is).

namespace Vorda::Platform {
namespace {

AtkObject* Accessible(wxWindow* picture) {
  GtkWidget* widget = picture == nullptr ? nullptr : picture->GetHandle();
  return widget == nullptr ? nullptr : gtk_widget_get_accessible(widget);
}

}  // namespace

void DescribePicture(wxWindow* picture, const std::string& name) {
  if (AtkObject* accessible = Accessible(picture)) {
    atk_object_set_role(accessible, ATK_ROLE_IMAGE);
    atk_object_set_name(accessible, name.c_str());
  }
}

void SetPictureDescription(wxWindow* picture, const std::string& description) {
  if (AtkObject* accessible = Accessible(picture))
    atk_object_set_description(accessible, description.c_str());
}

}  // namespace Vorda::Platform
