#include "video/option_words.h"

#include <cstddef>

namespace Vorda {

namespace {

// Builds the words: a word exists once any of its bytes or quotes was seen, so '' and ""
// give an empty word where a run of blanks gives none.
class WordsBuilder {
public:
  void Add(char c) {
    m_word += c;
    m_started = true;
  }
  void Add(std::size_t count, char c) {
    m_word.append(count, c);
    m_started = true;
  }
  void Start() { m_started = true; }
  void End() {
    if (m_started) m_result.words.push_back(std::move(m_word));
    m_word.clear();
    m_started = false;
  }
  OptionWords Finish(bool quoteLeftOpen) {
    End();
    m_result.quoteLeftOpen = quoteLeftOpen;
    return std::move(m_result);
  }

private:
  OptionWords m_result;
  std::string m_word;
  bool m_started = false;
};

bool IsPosixBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// In "...", the bytes a backslash escapes; before any other the backslash stays.
bool EscapedInDoubleQuotes(char c) {
  return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

OptionWords SplitPosix(std::string_view text) {
  enum class Quote { None, Single, Double };
  WordsBuilder words;
  Quote quote = Quote::None;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool last = i + 1 == text.size();
    switch (quote) {
      case Quote::Single:
        if (c == '\'') quote = Quote::None;
        else words.Add(c);
        break;
      case Quote::Double:
        if (c == '"') {
          quote = Quote::None;
        } else if (c == '\\' && !last && EscapedInDoubleQuotes(text[i + 1])) {
          if (text[++i] != '\n') words.Add(text[i]);
        } else {
          words.Add(c);
        }
        break;
      case Quote::None:
        if (IsPosixBlank(c)) {
          words.End();
        } else if (c == '\'') {
          quote = Quote::Single;
          words.Start();
        } else if (c == '"') {
          quote = Quote::Double;
          words.Start();
        } else if (c == '\\' && !last) {
          // A backslash and a line feed join the lines: neither is part of a word, and the
          // word goes on after them.
          if (text[++i] != '\n') words.Add(text[i]);
        } else {
          words.Add(c);
        }
        break;
    }
  }
  return words.Finish(quote != Quote::None);
}

OptionWords SplitWindows(std::string_view text) {
  WordsBuilder words;
  bool quoted = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      std::size_t end = i;
      while (end < text.size() && text[end] == '\\') ++end;
      const std::size_t count = end - i;
      if (end < text.size() && text[end] == '"') {
        words.Add(count / 2, '\\');
        if (count % 2 == 1) {
          words.Add('"');
          i = end + 1;
        } else {
          i = end;  // the quote is read next, as a quote
        }
      } else {
        words.Add(count, '\\');
        i = end;
      }
    } else if (c == '"') {
      words.Start();
      if (!quoted) {
        quoted = true;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        // CommandLineToArgvW: "" inside a quoted part is a literal quote, and it ends the part.
        words.Add('"');
        quoted = false;
        ++i;
      } else {
        quoted = false;
      }
      ++i;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      words.End();
      ++i;
    } else {
      words.Add(c);
      ++i;
    }
  }
  return words.Finish(quoted);
}

}  // namespace

OptionWords SplitOptionWords(std::string_view text, Platform::WordRule rule) {
  return rule == Platform::WordRule::Windows ? SplitWindows(text) : SplitPosix(text);
}

std::string OpenQuoteRefusal(const std::string& caption, std::string_view text,
                             Platform::WordRule rule) {
  if (!SplitOptionWords(text, rule).quoteLeftOpen) return {};
  return "The field \"" + caption + "\" leaves a quote open: " + std::string(text) +
         "\n\nClose the quote, or write the quote character with a backslash before it, and "
         "press the button again.";
}

}  // namespace Vorda
