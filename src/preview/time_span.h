#pragma once

#include <cstdint>

// How far apart two of a recording's timestamps are. The tables may hold any two 64-bit times,
// and their distance needs 64 bits without a sign: it is kept as a sign and a magnitude, never
// as one signed difference that would wrap ("2 frames, -0.0 s" for a recording 584 million
// years long).

namespace Vorda {

struct TimeSpan {
  bool backwards = false;  // `to` lies before `from`
  std::uint64_t ms = 0;    // exact for any two int64 times

  double Seconds() const {
    const double seconds = static_cast<double>(ms) / 1000.0;
    return backwards ? -seconds : seconds;
  }
};

// From `from` to `to`, both in ms. Unsigned arithmetic wraps modulo 2^64, and the true
// distance is below 2^64, so the unsigned difference of the larger and the smaller is it.
inline TimeSpan SpanBetween(std::int64_t from, std::int64_t to) {
  const auto a = static_cast<std::uint64_t>(from);
  const auto b = static_cast<std::uint64_t>(to);
  return to >= from ? TimeSpan{false, b - a} : TimeSpan{true, a - b};
}

}  // namespace Vorda
