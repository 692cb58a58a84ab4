#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"

// What the process tests of both systems ask of a run: its lines kept apart by stream, its
// output captured, and the tails they must match.

namespace VordaTest {

using Lines = std::vector<std::string>;

// The lines a run delivered, kept apart by stream.
struct SeenLines {
  Lines output;
  Lines error;
};

inline Vorda::Platform::RunOptions CollectLines(SeenLines& seen) {
  Vorda::Platform::RunOptions options;
  options.onLine = [&seen](Vorda::Platform::OutputStream stream, std::string_view line) {
    (stream == Vorda::Platform::OutputStream::Output ? seen.output : seen.error).emplace_back(line);
  };
  return options;
}

inline Vorda::Platform::RunOptions Capturing() {
  Vorda::Platform::RunOptions options;
  options.captureOutput = true;
  return options;
}

inline std::string LastBytes(const std::string& text, std::size_t count) {
  return text.size() <= count ? text : text.substr(text.size() - count);
}

// The lines are whole and in order from the first ("00001" on), as a tool that numbers its lines
// wrote them: one cut short or lost shows as a wrong number.
inline void ExpectNumberedLines(const Lines& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string expected = std::to_string(i + 1);
    if (expected.size() < 5) expected.insert(0, 5 - expected.size(), '0');
    ASSERT_EQ(lines[i], expected) << "line " << i + 1;
  }
}

}  // namespace VordaTest
