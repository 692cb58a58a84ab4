#pragma once

// Default content of the field application's two configuration documents (Lua source): 7-bit
// ASCII, one tab per indentation level, every line ended by a single line feed, the last line
// empty.

namespace Vorda {

extern const char kDefaultSettingsText[];
extern const char kDefaultCalibrationText[];

}  // namespace Vorda
