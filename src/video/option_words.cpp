/*
 * Splits an option line into separate words with wxWidgets' own command line parser, converting
 * from UTF-8 on the way in and back on the way out.
 */
#include "video/option_words.h"

#include <wx/cmdline.h>

#include "sections/wx_text.h"

namespace Vorda {

std::vector<std::string> SplitOptionWords(std::string_view text, Platform::WordRule rule) {
  const wxCmdLineSplitType split =
      rule == Platform::WordRule::Windows ? wxCMD_LINE_SPLIT_DOS : wxCMD_LINE_SPLIT_UNIX;
  std::vector<std::string> words;
  for (const wxString& word : wxCmdLineParser::ConvertStringToArgs(ToWx(text), split))
    words.push_back(FromWx(word));
  return words;
}

}  // namespace Vorda
