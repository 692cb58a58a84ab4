/*
 * Gives a self-painted window an accessibility object that answers with a stored name, a stored
 * description and a graphic role. DescribePicture has to come first, since it installs the object
 * that SetPictureDescription looks for and updates. Without wxUSE_ACCESSIBILITY, only the window's
 * name and help text are set.
 */
#include "platform/picture_accessibility.h"

#include <wx/access.h>
#include <wx/window.h>

#include <utility>

// Windows asks a window's wxAccessible (MSAA) for its name, role and description.

namespace Vorda::Platform {
namespace {

#if wxUSE_ACCESSIBILITY
class PictureAccessible : public wxAccessible {
public:
  PictureAccessible(wxWindow* window, std::string name)
      : wxAccessible(window), m_name(std::move(name)) {}

  void SetDescription(const std::string& description) { m_description = description; }

  wxAccStatus GetName(int childId, wxString* name) override {
    // Only questions about the window itself are answered; a picture has no child elements here.
    if (childId != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
    *name = wxString::FromUTF8(m_name);
    return wxACC_OK;
  }
  wxAccStatus GetDescription(int childId, wxString* description) override {
    if (childId != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
    *description = wxString::FromUTF8(m_description);
    return wxACC_OK;
  }
  wxAccStatus GetRole(int childId, wxAccRole* role) override {
    if (childId != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
    *role = wxROLE_SYSTEM_GRAPHIC;
    return wxACC_OK;
  }

private:
  std::string m_name;
  std::string m_description;
};
#endif

}  // namespace

void DescribePicture(wxWindow* picture, const std::string& name) {
  picture->SetName(wxString::FromUTF8(name));
#if wxUSE_ACCESSIBILITY
  // The window owns the object from here on; setting another one deletes the one before.
  picture->SetAccessible(new PictureAccessible(picture, name));
#endif
}

void SetPictureDescription(wxWindow* picture, const std::string& description) {
#if wxUSE_ACCESSIBILITY
  if (auto* accessible = dynamic_cast<PictureAccessible*>(picture->GetAccessible())) {
    accessible->SetDescription(description);
    // Sent after the new text is stored, because a screen reader may ask for it at once.
    wxAccessible::NotifyEvent(wxACC_EVENT_OBJECT_DESCRIPTIONCHANGE, picture, wxOBJID_CLIENT,
                              wxACC_SELF);
  }
#else
  picture->SetHelpText(wxString::FromUTF8(description));
#endif
}

}  // namespace Vorda::Platform
