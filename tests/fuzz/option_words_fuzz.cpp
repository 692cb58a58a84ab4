// The option fields' POSIX rule against the real /bin/sh: the fuzz input chooses a text of the
// plain alphabet (support/option_texts, one byte a choice), sh splits it, and the splitter must
// make the same words, or refuse exactly the texts sh refuses. One sh per input: slow, but
// the runs are bounded by run-fuzz-target.sh.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/option_texts.h"
#include "support/shell_words.h"
#include "video/option_words.h"

namespace {

// Each choice takes the next byte; once they are used up, the first piece is chosen.
class InputChoices {
public:
  InputChoices(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::size_t operator()(std::size_t count) {
    return m_next < m_size ? m_data[m_next++] % count : 0;
  }

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_next = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64) return 0;  // long texts add nothing a short one does not show
  VordaTest::OptionTextMaker maker{InputChoices(data, size)};
  const std::string text = maker.Posix(size);
  const VordaTest::ShellWords shell = VordaTest::SplitByShell(text);
  const Vorda::OptionWords ours = Vorda::SplitOptionWords(text, Vorda::Platform::WordRule::Posix);
  const bool same = ours.quoteLeftOpen == shell.refused &&
                    (shell.refused || (ours.words == shell.words && shell.error.empty()));
  if (!same) {
    std::fprintf(stderr, "split unlike /bin/sh: %s\n%s\n", VordaTest::Shown(text).c_str(),
                 shell.error.c_str());
    std::abort();
  }
  return 0;
}
