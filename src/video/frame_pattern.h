#pragma once

#include <string>

// The file-name pattern of the BMP frames ("./imgs/imgs17/img_%05d.bmp") is text the operator
// typed: it is checked, never handed to printf as it is.

namespace Vorda {

// A valid pattern holds exactly one integer conversion and otherwise only text and "%%".
// The conversion is '%', any of the flags "-+ #0", an optional decimal width of at most
// 255 (no file name is longer), then 'd', 'i' or 'u'. Refused: a precision, a '*' width,
// positional "%n$", length modifiers (l, ll, h, z, j, t, L, q), every other conversion
// (%s, %n, %x, %p, %c, %f, ...), a '%' at the very end, and NUL characters.
// On failure, `error` says what is wrong in one line.
bool IsValidFramePattern(const std::string& pattern, std::string& error);

// The pattern with the number put in place of its conversion and "%%" turned into "%",
// as printf would write it for that conversion with a long long ('#' changes nothing for
// decimal numbers; %u shows a negative number as its 64-bit two's complement value).
// The pattern must be valid.
std::string FormatFrameName(const std::string& pattern, long long number);

}  // namespace Vorda
