#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/option_words.h"

// The ffmpeg option fields become separate arguments of the tool; no command interpreter
// sees them, so nothing is expanded or redirected: `$HOME`, `*.bmp`, `a;b` or `>x` are words
// as they are written.

namespace Vorda {

// A field's words, and whether its text left a quote open. An open quote runs to the end of
// the text, as the rule reads it, but what the operator meant is not clear: such a field is
// refused before any tool starts (OpenQuoteRefusal).
struct OptionWords {
  std::vector<std::string> words;
  bool quoteLeftOpen = false;
};

// The words of `text` (UTF-8) under `rule`, each UTF-8.
//  Posix: as /bin/sh splits a command's words and removes the quotes, for a text it would not
//    expand: space, tab and line feed separate; '...' keeps every byte as it is (a backslash
//    too); in "..." a backslash is dropped only before $ ` " \ and a line feed; outside quotes
//    a backslash takes the next byte as it is, and a backslash with a line feed after it is
//    removed with it (a continued line); a backslash at the very end stays.
//  Windows: as CommandLineToArgvW splits the words after the program's name: space and tab
//    separate; 2N backslashes and a double quote give N backslashes and start or end a quoted
//    part; 2N+1 backslashes and a double quote give N backslashes and a literal quote;
//    backslashes elsewhere are literal; inside a quoted part, "" gives a literal quote and ends
//    the part (CommandLineToArgvW's own rule, which ffmpeg.exe reads its arguments with; the C
//    runtime since 2008 would go on with the part). Single quotes and line feeds are ordinary
//    bytes.
OptionWords SplitOptionWords(std::string_view text,
                             Platform::WordRule rule = Platform::kOptionWordRule);

// What the operator is told when the field captioned `caption` leaves a quote open; empty when
// it does not.
std::string OpenQuoteRefusal(const std::string& caption, std::string_view text,
                             Platform::WordRule rule = Platform::kOptionWordRule);

}  // namespace Vorda
