#pragma once

#include <string>

class wxWindow;

namespace Vorda::Platform {

// A window that paints a picture itself says nothing to assistive technology. This gives it a
// name (what it is) and a description (what it shows now), kept current by the second call.
void DescribePicture(wxWindow* picture, const std::string& name);
void SetPictureDescription(wxWindow* picture, const std::string& description);

}  // namespace Vorda::Platform
