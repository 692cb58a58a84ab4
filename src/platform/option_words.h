#pragma once

// How a text the operator typed for a tool is split into words: by the rules of the system's
// own command lines, so that what works at the system's prompt works in the field.

namespace Vorda::Platform {

enum class WordRule {
  Posix,   // blanks separate; single and double quotes group; "\" escapes the next character
  Windows  // blanks separate; double quotes group; "\" is literal except before a quote
};

#ifdef _WIN32
inline constexpr WordRule kOptionWordRule = WordRule::Windows;
#else
inline constexpr WordRule kOptionWordRule = WordRule::Posix;
#endif

}  // namespace Vorda::Platform
