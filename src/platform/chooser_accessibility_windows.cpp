#include "platform/chooser_accessibility.h"

// On Windows the generic combo box is announced through wx's own accessibility support for
// its text field and button; there is no toolkit object of ours to reshape here.

namespace Vorda::Platform {

void DescribeAsComboBox(wxOwnerDrawnComboBox*, const std::string&) {}

}  // namespace Vorda::Platform
