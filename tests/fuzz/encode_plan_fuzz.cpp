// The two ffmpeg option fields are whatever the operator typed: the frames they make of a run
// of images must be counted exactly or not at all, never by arithmetic that wraps or divides
// by nothing, and every rate read must be one ffmpeg holds as it is.

#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "bridge/ffmpeg_frames.h"
#include "fuzz_input.h"

namespace {

// Words at blanks, as the field splitter gives them for text without quotes.
std::vector<std::string> Words(const std::string& field) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : field + ' ') {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

void CheckRate(const Vorda::FrameRate& rate) {
  if (!rate.Exact() || std::gcd(rate.num, rate.den) != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  VordaFuzz::Input input(data, size);
  // A frame folder holds thousands of images, not billions: the count is a walk over them.
  const std::uint64_t images = input.Number() % 5000;
  const std::vector<std::string> inputWords = Words(input.Piece());
  const std::vector<std::string> outputWords = Words(input.Rest());

  for (const std::vector<std::string>* words : {&inputWords, &outputWords})
    for (const std::string& word : *words)
      if (const std::optional<Vorda::FrameRate> rate = Vorda::ParseFrameRate(word))
        CheckRate(*rate);

  const std::optional<Vorda::EncodePlan> plan =
      Vorda::PlanFfmpegEncode(inputWords, outputWords, images);
  if (!plan) return 0;
  CheckRate(plan->outputRate);
  if (images == 0 && plan->frames != 0) std::abort();
  // A film at the images' own rate has one frame for each image.
  const std::optional<std::uint64_t> same =
      Vorda::ConvertedFrameCount(images, plan->outputRate, plan->outputRate);
  if (!same || *same != images) std::abort();
  return 0;
}
