#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <utility>

// Texts for the option fields' differential tests and their fuzz target. The choices come
// from `Choices` (a call with a count gives a number below it): a fixed seed, so a failure
// comes back on every run, or the bytes of a fuzz input.

namespace VordaTest {

// std::mt19937's sequence is fixed by the standard; the choices are plain remainders, since
// the standard distributions differ between libraries.
class SeededChoices {
public:
  explicit SeededChoices(std::uint32_t seed) : m_engine(seed) {}
  std::size_t operator()(std::size_t count) { return m_engine() % count; }

private:
  std::mt19937 m_engine;
};

template <typename Choices>
class OptionTextMaker {
public:
  explicit OptionTextMaker(Choices choices) : m_choices(std::move(choices)) {}

  // A text /bin/sh reads as plain words: quotes, backslashes, blanks, letters (some not ASCII)
  // and the punctuation of ffmpeg's options; $ ` ; * # ~ and the like only where a quote or a
  // backslash makes them plain, and a line feed only where it cannot end a command. It may
  // end inside a quote or after a backslash.
  std::string Posix(std::size_t length) {
    enum class Quote { None, Single, Double };
    Quote quote = Quote::None;
    std::string text;
    while (text.size() < length) {
      switch (quote) {
        case Quote::None: {
          const std::string_view piece = Choose({"a", "b", "é", "-", "=", ":", ",", "%", "/", ".",
                                                 " ", " ", "\t", "'", "'", "\"", "\"", "\\",
                                                 "\\"});
          text += piece;
          if (piece == "'") quote = Quote::Single;
          else if (piece == "\"") quote = Quote::Double;
          else if (piece == "\\" && text.size() < length) text += Any();
          break;
        }
        case Quote::Single: {
          const std::string piece = Pick(3) == 0 ? std::string("'") : Any();
          text += piece;
          if (piece == "'") quote = Quote::None;
          break;
        }
        case Quote::Double: {
          const std::string_view piece = Choose({"a", "é", ":", " ", "\t", "\n", "'", "\"", "\\",
                                                 "\\", "\\"});
          text += piece;
          if (piece == "\"") quote = Quote::None;
          else if (piece == "\\" && text.size() < length) text += Any();
          break;
        }
      }
    }
    return text;
  }

  // A text for CommandLineToArgvW's rule: runs of backslashes and double quotes, blanks, and
  // the bytes that are ordinary there (single quotes, a line feed, letters).
  std::string Windows(std::size_t pieces) {
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i)
      text += Choose({"a", "b", "é", "'", "\n", ":", " ", " ", "\t", "\"", "\"", "\"", "\\",
                      "\\", "\\", "\\\\\\\""});
    return text;
  }

private:
  std::size_t Pick(std::size_t count) { return m_choices(count) % count; }

  std::string_view Choose(std::initializer_list<std::string_view> pieces) {
    return pieces.begin()[Pick(pieces.size())];
  }

  // Any byte of the alphabet, shell syntax included: for places where the shell takes it as
  // it is.
  std::string Any() {
    return std::string(Choose({"a", "é", " ", "\t", "\n", "'", "\"", "\\", "$", "`", "*", "?",
                               "[", "~", "#", ";", "|", "&", "<", ">", "(", ")", "{", "!"}));
  }

  Choices m_choices;
};

// The text with its unprintable bytes written as C escapes, for a failure message.
inline std::string Shown(std::string_view text) {
  std::string shown = "\"";
  for (const char c : text) {
    if (c == '\n') shown += "\\n";
    else if (c == '\t') shown += "\\t";
    else if (c == '\\') shown += "\\\\";
    else if (c == '"') shown += "\\\"";
    else shown += c;
  }
  return shown + "\"";
}

}  // namespace VordaTest
