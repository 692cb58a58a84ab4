#pragma once

#include <string>
#include <string_view>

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

// Whether `name` is a frame file of the pattern: what the pattern gives for a number from 0
// up, as blob2bmp writes it (FormatFrameName) or as ffmpeg's image sequence reads it, which
// pads a plain width with zeros ("%5d": "img_00001.bmp" besides "img_    1.bmp"). Nothing
// else matches: for "img_%05d.bmp" neither "img_1.bmp" nor "img_000001.bmp" is a frame,
// "img_123456.bmp" is. False for a pattern that is not valid.
bool IsFrameName(const std::string& pattern, std::string_view name);

}  // namespace Vorda
