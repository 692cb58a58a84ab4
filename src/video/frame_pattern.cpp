#include "video/frame_pattern.h"

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Vorda {

namespace {

// A file-name component cannot be longer, so a wider field can only be a typing mistake;
// refusing it also keeps a width like 999999999 from building a gigabyte-long name.
constexpr int kMaxWidth = 255;

struct Conversion {
  bool leftAlign = false;
  bool plusSign = false;
  bool spaceSign = false;
  bool zeroPad = false;
  bool alternate = false;
  int width = 0;
  char type = 'd';
  std::size_t begin = 0;  // the '%'
  std::size_t end = 0;    // one past the conversion character
};

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLengthModifier(char c) {
  return c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't';
}

// Reads the conversion whose '%' is at `begin` ("%%" is handled by the caller).
bool ParseConversion(const std::string& pattern, std::size_t begin, Conversion& conversion,
                     std::string& error) {
  conversion = Conversion{};
  conversion.begin = begin;
  std::size_t i = begin + 1;
  const auto where = [&] { return " at position " + std::to_string(begin + 1); };

  for (; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '-') conversion.leftAlign = true;
    else if (c == '+') conversion.plusSign = true;
    else if (c == ' ') conversion.spaceSign = true;
    else if (c == '0') conversion.zeroPad = true;
    else if (c == '#') conversion.alternate = true;
    else break;
  }
  for (; i < pattern.size() && IsDigit(pattern[i]); ++i) {
    conversion.width = conversion.width * 10 + (pattern[i] - '0');
    if (conversion.width > kMaxWidth) {
      error = "the field width" + where() + " is larger than " + std::to_string(kMaxWidth);
      return false;
    }
  }

  if (i >= pattern.size()) {
    error = "the conversion " + Quoted(pattern.substr(begin)) + where() +
            " is incomplete (a percent sign is written %%)";
    return false;
  }
  const char c = pattern[i];
  const std::string text = pattern.substr(begin, i + 1 - begin);
  if (c == 'd' || c == 'i' || c == 'u') {
    conversion.type = c;
    conversion.end = i + 1;
    return true;
  }
  if (c == '$')
    error = "a positional conversion (" + Quoted(text) + where() + ") is not accepted";
  else if (c == '*')
    error = "a width taken from an argument (" + Quoted(text) + where() + ") is not accepted";
  else if (c == '.')
    error = "a precision (" + Quoted(text) + where() + ") is not accepted";
  else if (IsLengthModifier(c))
    error = "a length modifier (" + Quoted(text) + where() + ") is not accepted";
  else
    error = Quoted(text) + where() + " is not an integer conversion (%d, %i or %u)";
  return false;
}

// Finds the first conversion; the pattern is expected to be valid.
bool FindConversion(const std::string& pattern, Conversion& conversion) {
  std::string ignored;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
    // A malformed conversion also returns false, and FormatFrameName then treats the whole pattern
    // as text.
    return ParseConversion(pattern, i, conversion, ignored);
  }
  return false;
}

// Copies the text with each "%%" pair reduced to one '%'; a lone '%' stays. The pieces passed in
// are cut at a conversion found by skipping pairs, so no cut splits a pair.
void AppendText(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
}

std::string FormatNumber(const Conversion& conversion, long long number) {
  const bool isSigned = conversion.type != 'u';
  const bool negative = isSigned && number < 0;
  // Unsigned arithmetic: the magnitude of LLONG_MIN does not fit a long long, and %u shows
  // a negative number the way printf does, as its unsigned value.
  unsigned long long magnitude = static_cast<unsigned long long>(number);
  // Wraps modulo 2^64: for -5 the cast gives 2^64 - 5, and subtracting that from 0 gives 5.
  if (negative) magnitude = 0 - magnitude;

  std::string digits;
  // The body runs at least once, so zero gives "0" rather than no digits.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);

  std::string sign;
  if (negative) sign = "-";
  else if (isSigned && conversion.plusSign) sign = "+";
  else if (isSigned && conversion.spaceSign) sign = " ";

  const std::size_t length = sign.size() + digits.size();
  const std::size_t width = static_cast<std::size_t>(conversion.width);
  // The width is a minimum: a longer number is never cut.
  if (length >= width) return sign + digits;
  const std::size_t fill = width - length;
  // Tested before zeroPad because '-' overrides '0', as in printf. Zeros go between sign and
  // digits, spaces before the sign: -42 gives "-0042" for "%05d" and "  -42" for "%5d".
  if (conversion.leftAlign) return sign + digits + std::string(fill, ' ');
  if (conversion.zeroPad) return sign + std::string(fill, '0') + digits;
  return std::string(fill, ' ') + sign + digits;
}

// ffmpeg's image sequence knows "%d" with digits between, and always pads with zeros: for a
// plain "%5d" it reads other names than printf writes. With any flag it reads no sequence.
bool EncoderReadsAsSequence(const Conversion& conversion) {
  return conversion.type == 'd' && !conversion.leftAlign && !conversion.plusSign &&
         !conversion.spaceSign && !conversion.alternate;
}

// The number in the middle of a name: its digits, read in full; nullopt when there are none
// or they do not fit. Whatever else the middle holds is for the formatting to give back.
std::optional<long long> DigitsOf(std::string_view middle) {
  unsigned long long value = 0;
  bool any = false;
  for (const char c : middle) {
    if (!IsDigit(c)) continue;
    any = true;
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (static_cast<unsigned long long>(LLONG_MAX) - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (!any) return std::nullopt;
  return static_cast<long long>(value);
}

}  // namespace

bool IsValidFramePattern(const std::string& pattern, std::string& error) {
  error.clear();
  if (pattern.find('\0') != std::string::npos) {
    error = "a NUL character";
    return false;
  }

  int conversions = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
    Conversion conversion;
    if (!ParseConversion(pattern, i, conversion, error)) return false;
    if (++conversions > 1) {
      error = "a second conversion " + Quoted(pattern.substr(i, conversion.end - i)) +
              " at position " + std::to_string(i + 1);
      return false;
    }
    // The loop's own increment then lands on `end`, the first character after the conversion.
    i = conversion.end - 1;
  }
  if (conversions == 0) {
    error = "no integer conversion";
    return false;
  }
  return true;
}

std::string FormatFrameName(const std::string& pattern, long long number) {
  std::string name;
  // 20 characters hold any 64-bit number with its sign; a wider field just makes the string grow.
  name.reserve(pattern.size() + 20);
  Conversion conversion;
  // Without a conversion (a caller that skipped the check) there is no place for the number.
  if (!FindConversion(pattern, conversion)) {
    AppendText(name, pattern);
    return name;
  }
  AppendText(name, std::string_view(pattern).substr(0, conversion.begin));
  name += FormatNumber(conversion, number);
  AppendText(name, std::string_view(pattern).substr(conversion.end));
  return name;
}

bool IsFrameName(const std::string& pattern, std::string_view name) {
  std::string error;
  Conversion conversion;
  if (!IsValidFramePattern(pattern, error) || !FindConversion(pattern, conversion)) return false;
  std::string prefix;
  std::string suffix;
  AppendText(prefix, std::string_view(pattern).substr(0, conversion.begin));
  AppendText(suffix, std::string_view(pattern).substr(conversion.end));
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix))
    return false;
  const std::string_view middle =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const std::optional<long long> number = DigitsOf(middle);
  if (!number) return false;
  if (FormatNumber(conversion, *number) == middle) return true;
  if (!EncoderReadsAsSequence(conversion)) return false;
  Conversion zeroPadded = conversion;
  zeroPadded.zeroPad = true;
  return FormatNumber(zeroPadded, *number) == middle;
}

}  // namespace Vorda
