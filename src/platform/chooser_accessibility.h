#pragma once

#include <string>

class wxOwnerDrawnComboBox;

namespace Vorda::Platform {

// The generic combo box draws itself, so assistive technology would see a plain panel with a
// text field in it. This tells it what the operator sees: a combo box with this name, holding
// the chooser's items (read whenever assistive technology asks, so they follow the list).
// Call it right after creating the chooser, before anything has asked about it.
void DescribeAsComboBox(wxOwnerDrawnComboBox* chooser, const std::string& name);

}  // namespace Vorda::Platform
